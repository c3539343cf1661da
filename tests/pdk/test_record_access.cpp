// The record-access wrappers: version adaptation, the special loads and the
// save route, against the substitute host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdk/record_access.h"
#include "pdk/tag_filter.h"
#include "simhost/document.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

using simhost::OtherKey;

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
constexpr NXTAG kSOSS = MakeTag('S', 'O', 'S', 'S');
constexpr NXTAG kO2SS = MakeTag('O', '\x02', 'S', 'S');
constexpr NXTAG kSDGF = MakeTag('S', 'D', 'G', 'F');
constexpr NXTAG kOtDO = MakeTag('o', 't', 'D', 'O');
constexpr NXTAG kSOSD = MakeTag('S', 'O', 'S', 'D');
constexpr NXTAG kOtSD = MakeTag('o', 't', 'S', 'D');
constexpr NXTAG kPfRP = MakeTag('p', 'f', 'R', 'P');

const char* const kGfhold = "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter";
const char* const kTextBlock = "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter";
const char* const kShape = "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter";

const char* TextArg(const simhost::CallRecord& call, size_t index) {
    return reinterpret_cast<const char*>(static_cast<intptr_t>(call.args.at(index)));
}

class RecordAccess : public ::testing::Test {
protected:
    void SetUp() override { simhost::Reset(); }
    simhost::RecordStore& Store() { return simhost::CurrentDocument().records; }
};

struct AdaptationCase {
    NXTAG tag;
    int32_t size;
    uint32_t version;
    uint32_t atHost;
    const char* alert;
};

std::ostream& operator<<(std::ostream& out, const AdaptationCase& c) {
    return out << std::hex << "tag 0x" << c.tag << std::dec << " size " << c.size << std::hex << " version 0x"
               << c.version;
}

class VersionAdaptation : public RecordAccess, public ::testing::WithParamInterface<AdaptationCase> {};

}  // namespace

// Every adapting operation reaches the host with the adapted version; the
// alert rows warn on every call.
TEST_P(VersionAdaptation, AdaptingOperationsReachTheHostWithTheAdaptedVersion) {
    // Each row runs once per instantiation; the five adapting operations below are each called
    // exactly once on the same key and buffer, so each should leave one host call.
    const AdaptationCase& c = GetParam();
    // 128 bytes covers the largest size any row passes (102), so no operation writes past the
    // buffer.
    uint8_t buffer[128] = {};
    _dataid key = OtherKey(1);
    // Load takes the size by pointer and may change it, so it gets a local copy; the other
    // operations receive c.size directly.
    int32_t size = c.size;
    NX_LoadEData(c.tag, &key, buffer, &size, c.version);
    NX_SaveEData(c.tag, &key, buffer, c.size, c.version);
    NX_CreateEData(c.tag, &key, buffer, c.size, c.version);
    NX_NextEData(c.tag, &key, buffer, static_cast<uint32_t>(c.size), c.version);
    NX_PreviousEData(c.tag, &key, buffer, static_cast<uint32_t>(c.size), c.version);
    // For every operation there must be exactly one host call, carrying the adapted version and
    // the tag unchanged as its first argument.
    for (Callback callback : {Callback::NX_LoadEData, Callback::NX_SaveEData, Callback::NX_CreateEData,
                              Callback::NX_NextEData, Callback::NX_PreviousEData}) {
        const char* name = pdk::CallbackName(callback);
        auto calls = simhost::CallsOf(callback);
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].version(), c.atHost) << name;
        EXPECT_EQ(static_cast<uint32_t>(calls[0].args[0]), c.tag) << name;
    }
    auto alerts = simhost::CallsOf(Callback::NX_AlertMessage);
    // On an alert row each of the five adapting calls raises its own alert, hence five; every
    // other row expects none.
    ASSERT_EQ(alerts.size(), c.alert == nullptr ? 0u : 5u);
    for (const auto& alert : alerts) {
        // Three zeros, then the text pointer (taken from the call itself, since its address is
        // unknown here), then the framework version rather than the caller's version.
        EXPECT_EQ(alert.args, (std::vector<int64_t>{0, 0, 0, alert.args[3], kVersion}));
        // The text must match the row's expected alert exactly.
        EXPECT_STREQ(TextArg(alert, 3), c.alert);
    }
}

// Delete takes no size, so over the same rows it must pass the caller's version through untouched
// and never alert.
TEST_P(VersionAdaptation, DeleteNeverAdapts) {
    const AdaptationCase& c = GetParam();
    _dataid key = OtherKey(1);
    NX_DeleteEData(c.tag, &key, c.version);
    auto calls = simhost::CallsOf(Callback::NX_DeleteEData);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].version(), c.version);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_AlertMessage), 0u);
}

// The same tag can have its version raised, lowered or kept depending on size. For NX_TAG_MEASURE,
// size 26 lifts 0x09FFFFFF to 0x0A000000 but keeps 0x0F000200. Size 24 sets 0x09000000 from both
// 0x0F000200 and 0x01000000.
INSTANTIATE_TEST_SUITE_P(
    Rows, VersionAdaptation,
    ::testing::Values(
        AdaptationCase{NX_TAG_MEASURE, 26, 0x09FFFFFFu, 0x0A000000u, nullptr},
        AdaptationCase{NX_TAG_MEASURE, 26, 0x0F000200u, 0x0F000200u, nullptr},
        AdaptationCase{NX_TAG_MEASURE, 24, 0x0F000200u, 0x09000000u, nullptr},
        AdaptationCase{NX_TAG_MEASURE, 24, 0x01000000u, 0x09000000u, nullptr},
        AdaptationCase{kSOSS, 28, 0x05000000u, 0x0A000000u, nullptr},
        AdaptationCase{kSOSS, 28, 0x0A000000u, 0x0A000000u, nullptr},
        AdaptationCase{kSOSS, 24, 0x05FFFFFFu, 0x06000000u, nullptr},
        AdaptationCase{kSOSS, 24, 0x06000000u, 0x06000000u, nullptr},
        AdaptationCase{kSOSS, 22, 0x0F000200u, 0x05000000u, nullptr},
        AdaptationCase{kO2SS, 28, 0x09000000u, 0x0A000000u, nullptr},
        AdaptationCase{kO2SS, 24, 0x04000000u, 0x06000000u, nullptr},
        AdaptationCase{kO2SS, 22, 0x0F000200u, 0x05000000u, nullptr},
        AdaptationCase{NX_TAG_STAFF, 66, 0x0F000200u, 0x05000000u, nullptr},
        AdaptationCase{NX_TAG_STAFF, 102, 0x0F000200u, 0x08000000u, nullptr},
        AdaptationCase{NX_TAG_STAFF, 102, 0x01000000u, 0x08000000u, nullptr},
        AdaptationCase{kSDGF, 12, 0x0F000200u, 0x08000000u, nullptr},
        AdaptationCase{kSDGF, 12, 0x07000000u, 0x07000000u, nullptr},
        AdaptationCase{kSDGF, 12, 0x08000000u, 0x08000000u, nullptr},
        AdaptationCase{kSDGF, 10, 0x08000000u, 0x09000000u, kGfhold},
        AdaptationCase{kSDGF, 10, 0x09000000u, 0x09000000u, nullptr},
        AdaptationCase{NX_TAG_TEXT_BLOCK, 48, 0x08000001u, 0x08000000u, nullptr},
        AdaptationCase{NX_TAG_TEXT_BLOCK, 26, 0x08FFFFFFu, 0x09000000u, kTextBlock},
        AdaptationCase{NX_TAG_TEXT_BLOCK, 26, 0x0F000200u, 0x0F000200u, nullptr},
        AdaptationCase{kOtDO, 12, 0x0F000200u, 0x08000000u, nullptr},
        AdaptationCase{kOtDO, 34, 0x00000000u, 0x09000000u, kShape},
        AdaptationCase{kOtDO, 34, 0x09000000u, 0x09000000u, nullptr},
        // Sizes the table does not list, and size 0, change nothing.
        AdaptationCase{NX_TAG_MEASURE, 25, 0x01000000u, 0x01000000u, nullptr},
        AdaptationCase{NX_TAG_MEASURE, 0, 0x0F000200u, 0x0F000200u, nullptr},
        AdaptationCase{NX_TAG_STAFF, 0, 0x0F000200u, 0x0F000200u, nullptr},
        AdaptationCase{kSDGF, 0, 0x08000000u, 0x08000000u, nullptr},
        AdaptationCase{kOtDO, 0, 0x08000000u, 0x08000000u, nullptr}));

// HandleVarnelVersion adapts its arguments in place. For NX_TAG_MEASURE at size 24 the tag stays
// and kVersion becomes 0x09000000.
TEST_F(RecordAccess, AdaptationChangesOnlyTheVersionCopy) {
    NXTAG tag = NX_TAG_MEASURE;
    uint32_t version = kVersion;
    HandleVarnelVersion(tag, 24, version);
    EXPECT_EQ(tag, NX_TAG_MEASURE);
    EXPECT_EQ(version, 0x09000000u);
    // The wrappers adapt their own copy. The kSDGF size-10 row turns 0x08000000 into 0x09000000 at
    // the host, yet the caller's variable still reads 0x08000000 afterwards.
    uint32_t callerVersion = 0x08000000u;
    int32_t size = 10;
    _dataid key = OtherKey(1);
    uint8_t buffer[10] = {};
    NX_LoadEData(kSDGF, &key, buffer, &size, callerVersion);
    EXPECT_EQ(callerVersion, 0x08000000u);
}

// A host whose load callback follows a script, for the cleared-buffer kinds.
namespace {

// Shared through a function-local static so the plain function ScriptedLoad can reach it;
// ClearedBufferLoad::SetUp replaces it with a fresh script before every test.
struct LoadScript {
    std::vector<int16_t> answers;  // one per call; the last repeats
    int32_t writeIndex = -1;       // byte written on the first call, -1: none
    size_t calls = 0;
};

LoadScript& Script() {
    static LoadScript script;
    return script;
}

// Matches the host load signature. On the first call only, with a buffer given and writeIndex set,
// it writes 0x01 at writeIndex. It then returns the answer for this call.
int16_t ScriptedLoad(uint32_t, void*, void* buffer, int32_t*, uint32_t) {
    LoadScript& script = Script();
    if (script.calls == 0 && buffer != nullptr && script.writeIndex >= 0) {
        static_cast<uint8_t*>(buffer)[script.writeIndex] = 0x01;
    }
    // Clamps to the last answer: with {1, 5} the first call returns 1 and every later call 5. Each
    // test sets answers before loading, so the list is never empty here.
    const size_t index = std::min(script.calls++, script.answers.size() - 1);
    return script.answers[index];
}

// cleared is how many leading bytes the wrapper is expected to zero before asking the host for
// this tag.
struct ClearedCase {
    NXTAG tag;
    int32_t cleared;
};

std::ostream& operator<<(std::ostream& out, const ClearedCase& c) { return out << c.cleared << " bytes"; }

class ClearedBufferLoad : public RecordAccess, public ::testing::WithParamInterface<ClearedCase> {
protected:
    // The base reset runs first because it restores the host's handlers; only then is the scripted
    // load installed.
    void SetUp() override {
        RecordAccess::SetUp();
        Script() = LoadScript{};
        simhost::GetHandlers().NX_LoadEData = ScriptedLoad;
        // 0xAA marks untouched bytes so that bytes the wrapper cleared to 0 can be told apart from
        // them.
        memset(buffer, 0xAA, sizeof buffer);
    }
    // Passes capacity as the size value; size is a member so tests can inspect it after the call.
    int32_t Load(int32_t capacity) {
        _dataid key = OtherKey(1);
        size = capacity;
        return NX_LoadEData(GetParam().tag, &key, buffer, &size, kVersion);
    }
    uint8_t buffer[160];
    int32_t size = 0;
};

}  // namespace

// The script writes the last byte of the cleared region and answers 0. The wrapper counts this as
// loaded, returns 1 and does not ask again.
TEST_P(ClearedBufferLoad, HostAnsweringZeroWithAByteWrittenCountsAsLoaded) {
    Script().answers = {0};
    Script().writeIndex = GetParam().cleared - 1;
    EXPECT_EQ(Load(150), 1);
    EXPECT_EQ(Script().calls, 1u);
}

// With nothing written, the answer 0 stands. The first cleared bytes read 0, and everything past
// them up to the capacity of 150 keeps 0xAA.
TEST_P(ClearedBufferLoad, HostAnsweringZeroWithNothingWrittenFailsOnAClearedBuffer) {
    Script().answers = {0};
    EXPECT_EQ(Load(150), 0);
    for (int32_t i = 0; i < 150; ++i) {
        ASSERT_EQ(buffer[i], i < GetParam().cleared ? 0 : 0xAA) << "byte " << i;
    }
}

// A non-zero first answer makes the wrapper ask once more, and the second answer, 5, is returned
// as it is.
TEST_P(ClearedBufferLoad, HostAnsweringNonZeroIsAskedAgainAndItsSecondAnswerCounts) {
    Script().answers = {1, 5};
    EXPECT_EQ(Load(150), 5);
    EXPECT_EQ(Script().calls, 2u);
}

// A null buffer means a size query: nothing is cleared and one host call decides the result.
TEST_P(ClearedBufferLoad, ASizeQueryGoesStraightToTheHost) {
    Script().answers = {0};
    _dataid key = OtherKey(1);
    size = 0;
    EXPECT_EQ(NX_LoadEData(GetParam().tag, &key, nullptr, &size, kVersion), 0);
    EXPECT_EQ(Script().calls, 1u);
}

// Clearing stops at the capacity the caller gave: a smaller buffer is not overrun.
TEST_P(ClearedBufferLoad, ClearingNeverPassesTheCapacity) {
    Script().answers = {0};
    EXPECT_EQ(Load(20), 0);
    EXPECT_EQ(buffer[19], 0);
    EXPECT_EQ(buffer[20], 0xAA);
    memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(Load(-4), 0);
    EXPECT_EQ(buffer[0], 0xAA);
}

// Two tags with different cleared lengths, 48 and 108, so the length is shown to depend on the
// tag.
INSTANTIATE_TEST_SUITE_P(Kinds, ClearedBufferLoad,
                         ::testing::Values(ClearedCase{NX_TAG_ARTICULATION_DEF, 48},
                                           ClearedCase{MakeTag('O', '\x09', 'f', 'I'), 108}));

namespace {

// Only cmper 3 gets a generic kOtSD record (12 bytes of 1, inci 0); cmper 4 has none, which the
// failure test relies on.
class SystemFallback : public RecordAccess {
protected:
    void SetUp() override {
        RecordAccess::SetUp();
        Store().Put(kOtSD, OtherKey(3, 0), std::vector<uint8_t>(12, 1));
        memset(buffer, 0xAA, sizeof buffer);
    }
    // Asks for kSOSD at the given cmper with inci 2; into may be null for a size query.
    int32_t Load(uint16_t cmper, int32_t capacity, void* into) {
        _dataid key = OtherKey(cmper, 2);
        size = capacity;
        return NX_LoadEData(kSOSD, &key, into, &size, kVersion);
    }
    // Counts leading zero bytes, stopping at the 120-byte buffer end, to measure how far the
    // wrapper cleared.
    size_t ZeroPrefix() const {
        size_t n = 0;
        while (n < sizeof buffer && buffer[n] == 0) ++n;
        return n;
    }
    uint8_t buffer[120];
    int32_t size = 0;
};

// The capacity passed in, and how many leading bytes must then be zero.
struct FallbackCase {
    int32_t capacity;
    size_t zeroed;
};

std::ostream& operator<<(std::ostream& out, const FallbackCase& c) { return out << "capacity " << c.capacity; }

class SystemFallbackCapacity : public SystemFallback, public ::testing::WithParamInterface<FallbackCase> {};

}  // namespace

// The generic record is stored under inci 0; the caller asks for inci 2.
TEST_P(SystemFallbackCapacity, AGenericRecordStandsForAnEmptySystemRecord) {
    // The load succeeds and zeroes min(capacity, 66) bytes, with negative capacities treated as 0:
    // 100 gives 66, 40 gives 40, -1 gives 0. The last host load is the generic kOtSD at the
    // caller's version.
    EXPECT_EQ(Load(3, GetParam().capacity, buffer), 1);
    EXPECT_EQ(ZeroPrefix(), GetParam().zeroed);
    EXPECT_EQ(size, GetParam().capacity) << "the size value is left as it was";
    auto generic = simhost::CallsOf(Callback::NX_LoadEData).back();
    EXPECT_EQ(static_cast<uint32_t>(generic.args[0]), kOtSD);
    EXPECT_EQ(generic.version(), kVersion);
}

// Covers capacities above, at and below 66, plus 0 and a negative value.
INSTANTIATE_TEST_SUITE_P(Capacities, SystemFallbackCapacity,
                         ::testing::Values(FallbackCase{100, 66}, FallbackCase{66, 66}, FallbackCase{40, 40},
                                           FallbackCase{0, 0}, FallbackCase{-1, 0}));

// With a null buffer the fallback still answers 1 and reports 66 through the size value.
TEST_F(SystemFallback, ASizeQueryAnswers66) {
    EXPECT_EQ(Load(3, 0, nullptr), 1);
    EXPECT_EQ(size, 66);
}

// Cmper 4 has no generic record, so both the load and the size query return 0, and the buffer
// keeps 0xAA.
TEST_F(SystemFallback, WithoutTheGenericRecordTheLoadFails) {
    EXPECT_EQ(Load(4, 100, buffer), 0);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(Load(4, 0, nullptr), 0);
}

// When kSOSD already exists at inci 2, there are two host loads: a first one that checks for the
// record, then the plain kSOSD load that fills 66 bytes.
TEST_F(SystemFallback, AnExistingSystemRecordIsLoadedPlainly) {
    Store().Put(kSOSD, OtherKey(3, 2), std::vector<uint8_t>(66, 9));
    EXPECT_EQ(Load(3, 100, buffer), 1);
    EXPECT_EQ(size, 66);
    EXPECT_EQ(buffer[65], 9);
    EXPECT_EQ(simhost::CallsOf(Callback::NX_LoadEData).size(), 2u) << "asked once, then loaded plainly";
    EXPECT_EQ(static_cast<uint32_t>(simhost::CallsOf(Callback::NX_LoadEData)[1].args[0]), kSOSD);
}

// The kPfRP record is seeded, yet below 0x08000000 the save goes straight to the host with the
// caller's version and no load happens.
TEST_F(RecordAccess, SaveBelowVersion08000000GoesToTheHostEvenForAnEmulatedTag) {
    Store().Put(kPfRP, OtherKey(0), std::vector<uint8_t>(40, 0));
    uint8_t record[40] = {};
    _dataid key = OtherKey(0);
    EXPECT_EQ(NX_SaveEData(kPfRP, &key, record, 40, 0x07FFFFFFu), 1);
    auto saves = simhost::CallsOf(Callback::NX_SaveEData);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(saves[0].args[0]), kPfRP);
    EXPECT_EQ(saves[0].version(), 0x07FFFFFFu);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 0u);
}

// From 0x08000000 no logged host call names kPfRP; the emulation works through other host loads
// instead.
TEST_F(RecordAccess, SaveFromVersion08000000IsEmulated) {
    uint8_t record[40] = {};
    _dataid key = OtherKey(0);
    EXPECT_EQ(NX_SaveEData(kPfRP, &key, record, 40, 0x08000000u), 1);
    for (const auto& call : simhost::CallLog()) EXPECT_NE(static_cast<uint32_t>(call.args[0]), kPfRP);
    EXPECT_GT(simhost::CountCalls(Callback::NX_LoadEData), 0u);
}

// Unlike saves, loads of kPfRP are emulated even at 0x07000000, so the host never sees that tag.
TEST_F(RecordAccess, LoadsAreEmulatedAtAnyVersion) {
    uint8_t record[40] = {};
    _dataid key = OtherKey(0);
    int32_t size = 40;
    EXPECT_EQ(NX_LoadEData(kPfRP, &key, record, &size, 0x07000000u), 1);
    for (const auto& call : simhost::CallLog()) EXPECT_NE(static_cast<uint32_t>(call.args[0]), kPfRP);
}

// A tag with no special handling reaches the host once, with the caller's own key, buffer and size
// pointers and the version unchanged.
TEST_F(RecordAccess, PlainTagsReachTheHostUnchanged) {
    Store().Put(NX_TAG_MEASURE, OtherKey(2), std::vector<uint8_t>(26, 4));
    uint8_t record[26] = {};
    _dataid key = OtherKey(2);
    int32_t size = 26;
    EXPECT_EQ(NX_LoadEData(NX_TAG_MEASURE, &key, record, &size, kVersion), 1);
    EXPECT_EQ(record[25], 4);
    auto loads = simhost::CallsOf(Callback::NX_LoadEData);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args, (std::vector<int64_t>{NX_TAG_MEASURE, static_cast<int64_t>(reinterpret_cast<intptr_t>(&key)),
                                                   static_cast<int64_t>(reinterpret_cast<intptr_t>(record)),
                                                   static_cast<int64_t>(reinterpret_cast<intptr_t>(&size)),
                                                   kVersion}));
}

// With the host load made to fail, the wrapper's result is 0 even though the record is stored.
TEST_F(RecordAccess, AFailingHostAnswerIsPassedBackAsZero) {
    Store().Put(NX_TAG_MEASURE, OtherKey(2), std::vector<uint8_t>(26, 4));
    simhost::SetCallbackFailing(Callback::NX_LoadEData, true);
    uint8_t record[26] = {};
    _dataid key = OtherKey(2);
    int32_t size = 26;
    EXPECT_EQ(NX_LoadEData(NX_TAG_MEASURE, &key, record, &size, kVersion), 0);
}

namespace {

// A one-field row so the filter can be built from an array of rows and a member pointer.
struct FilteredRow {
    NXTAG tag;
};

}  // namespace

// The record access skips its tables for a tag the filter rejects, so a
// filter must hold every tag it was built from, also tags that differ only in
// one character; joined filters hold both sides.
TEST(TagFilters, HoldEveryTagTheyWereBuiltFrom) {
    // 'pfRQ' differs from kPfRP in one character, and 0 and 0xFFFFFFFF test the extreme values.
    constexpr FilteredRow kRows[] = {{NX_TAG_MEASURE}, {kSOSS}, {kO2SS}, {NX_TAG_STAFF}, {kSDGF}, {NX_TAG_TEXT_BLOCK}, {kOtDO},
                                     {kSOSD}, {kOtSD}, {kPfRP}, {MakeTag('p', 'f', 'R', 'Q')}, {0}, {0xFFFFFFFFu}};
    // The filter is constexpr, so it is built at compile time from the row array.
    constexpr pdk::TagFilter kFilter(kRows, &FilteredRow::tag);
    for (const FilteredRow& row : kRows) EXPECT_TRUE(kFilter.MayHold(row.tag)) << std::hex << row.tag;

    constexpr NXTAG kOther = MakeTag('e', 'd', 'I', 'M');
    // With returns a new filter; here it adds a single tag first and then the whole filter.
    constexpr pdk::TagFilter kJoined = pdk::TagFilter().With(kOther).With(kFilter);
    EXPECT_TRUE(kJoined.MayHold(kOther));
    for (const FilteredRow& row : kRows) EXPECT_TRUE(kJoined.MayHold(row.tag)) << std::hex << row.tag;
    // A default-constructed filter starts empty, so joins begin from nothing.
    EXPECT_FALSE(pdk::TagFilter().MayHold(kOther)) << "an empty filter holds nothing";
}
