// The substitute host's record database, driven through its callback handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "simhost/document.h"
#include "simhost/simhost.h"

namespace {

using simhost::DetailKey;
using simhost::EntryDetailKey;
using simhost::OtherKey;
using simhost::RecordFault;

// Every handler call in this file passes this same value as its version argument.
constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
// Records under this tag are keyed by item number and incidence. The stray-byte and create tests
// therefore read and write `key.other.cmper` and `key.other.inci`.
constexpr uint32_t kTagPlain = MakeTag('S', 'O', 'M', 'S');     // other layout (not in the table)
constexpr uint32_t kTagArtic = MakeTag('e', 'd', 'I', 'M');     // entryDetail
constexpr uint32_t kTagMidi = MakeTag('d', 't', 'M', 'E');      // detail

// Each test reaches the store two ways. It seeds and inspects records directly through `Store()`,
// and it drives them through the plug-in callbacks through `Host()`, so both views have to agree.
class HostRecords : public ::testing::Test {
protected:
    // `Reset` runs before every test so records put by an earlier test do not leak in;
    // `ResetEmptiesTheDatabase` checks this.
    void SetUp() override { simhost::Reset(); }
    simhost::RecordStore& Store() { return simhost::CurrentDocument().records; }
    simhost::Handlers& Host() { return simhost::GetHandlers(); }

    // `size` goes in as the buffer capacity and comes back as the size the host reports. A null
    // buffer turns the call into a size query.
    int16_t Load(uint32_t tag, _dataid& key, void* buffer, int32_t& size) {
        return Host().NX_LoadEData(tag, &key, buffer, &size, kVersion);
    }
    // A null buffer with size 0 makes these pure steps. On success only `key` changes, to the
    // neighbouring record in host order; on 0 it is left as it was.
    int16_t Next(uint32_t tag, _dataid& key) { return Host().NX_NextEData(tag, &key, nullptr, 0, kVersion); }
    int16_t Previous(uint32_t tag, _dataid& key) {
        return Host().NX_PreviousEData(tag, &key, nullptr, 0, kVersion);
    }
    // Host order is the order `Keys` returns. It is insertion order unless `SetOrder` has changed
    // it, as the create and walk tests show with 1, 5, 3, 6 and 3, 1, 2.
    std::vector<uint16_t> CmpersInHostOrder(uint32_t tag) {
        std::vector<uint16_t> cmpers;
        for (const _dataid& key : Store().Keys(tag)) cmpers.push_back(key.other.cmper);
        return cmpers;
    }
};

// Builds expected record contents inline, so a comparison with the stored `std::vector<uint8_t>`
// reads as a literal.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

}  // namespace

// A null buffer asks only for the size: the call answers 1 and writes the stored length, 26, into
// `size`.
TEST_F(HostRecords, SizeQueryAnswersTheStoredSize) {
    Store().Put(kTagPlain, OtherKey(3), std::vector<uint8_t>(26, 7));
    _dataid key = OtherKey(3);
    int32_t size = 0;
    EXPECT_EQ(Load(kTagPlain, key, nullptr, size), 1);
    EXPECT_EQ(size, 26);
}

// `capacity` is passed in as the size, and `delivered` is both the size expected back and the
// number of leading bytes expected to change.
struct CapacityCase {
    int32_t capacity;
    int32_t delivered;
};
std::ostream& operator<<(std::ostream& out, const CapacityCase& c) {
    return out << "capacity " << c.capacity << " delivers " << c.delivered;
}

class HostRecordCapacity : public HostRecords, public ::testing::WithParamInterface<CapacityCase> {};

// The 0xAA fill exposes any write past the delivered count. For capacity 4, bytes 0..3 become
// 1..4, bytes 4..9 keep 0xAA, and `size` comes back as 4.
TEST_P(HostRecordCapacity, LoadCopiesAtMostTheCapacityAndWritesBackWhatItDelivered) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({1, 2, 3, 4, 5, 6}));
    uint8_t buffer[10];
    memset(buffer, 0xAA, sizeof buffer);
    _dataid key = OtherKey(1);
    int32_t size = GetParam().capacity;
    EXPECT_EQ(Load(kTagPlain, key, buffer, size), 1);
    EXPECT_EQ(size, GetParam().delivered);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(buffer[i], i < GetParam().delivered ? i + 1 : 0xAA) << "byte " << i;
    }
}

// A capacity above the 6 stored bytes still delivers 6. A zero or negative capacity delivers
// nothing, yet the load still answers 1.
INSTANTIATE_TEST_SUITE_P(Capacities, HostRecordCapacity,
                         ::testing::Values(CapacityCase{10, 6}, CapacityCase{6, 6}, CapacityCase{4, 4},
                                           CapacityCase{0, 0}, CapacityCase{-5, 0}));

// Both the copying load and the size query answer 0, and `size` keeps the 12 it went in with.
TEST_F(HostRecords, MissingRecordAnswersZeroAndLeavesTheSize) {
    _dataid key = OtherKey(9);
    int32_t size = 12;
    uint8_t buffer[12] = {};
    EXPECT_EQ(Load(kTagPlain, key, buffer, size), 0);
    EXPECT_EQ(Load(kTagPlain, key, nullptr, size), 0);
    EXPECT_EQ(size, 12);
}

// Each layout names the bytes that identify a record: an Other key is read in bytes 0..3, and both
// detail layouts here in bytes 0..5. Bytes outside these are overwritten with 0x5A below and must
// not change what `Find` matches.
TEST_F(HostRecords, KeysCompareOnlyTheBytesTheirLayoutUses) {
    Store().Put(kTagPlain, OtherKey(2, 1), Bytes({1}));
    Store().Put(kTagArtic, EntryDetailKey(70000, 2), Bytes({2}));
    Store().Put(kTagMidi, DetailKey(1, 4, 0), Bytes({3}));

    _dataid stray = OtherKey(2, 1);
    memset(stray.bytes + 4, 0x5A, 4);
    EXPECT_NE(Store().Find(kTagPlain, stray), nullptr);
    _dataid strayEntry = EntryDetailKey(70000, 2);
    memset(strayEntry.bytes + 6, 0x5A, 2);
    EXPECT_NE(Store().Find(kTagArtic, strayEntry), nullptr);
    _dataid strayDetail = DetailKey(1, 4, 0);
    memset(strayDetail.bytes + 6, 0x5A, 2);
    EXPECT_NE(Store().Find(kTagMidi, strayDetail), nullptr);

    // Putting under a key with stray bytes replaces, it does not add a twin.
    Store().Put(kTagPlain, stray, Bytes({9}));
    // The `Put` under the stray key matched the existing record, so the count stays 1 and the
    // clean key now finds the new byte 9.
    EXPECT_EQ(Store().Count(kTagPlain), 1u);
    EXPECT_EQ(*Store().Find(kTagPlain, OtherKey(2, 1)), Bytes({9}));
    // The bytes that the layout uses do tell records apart.
    EXPECT_EQ(Store().Find(kTagArtic, EntryDetailKey(70000, 3)), nullptr);
    // The third component of a Detail key is compared, so 5 where 4 was stored finds nothing.
    EXPECT_EQ(Store().Find(kTagMidi, DetailKey(1, 5, 0)), nullptr);
}

// `LayoutOf` falls back to Other for a tag missing from its built-in table, and `SetLayout`
// overrides the answer for one tag only.
TEST_F(HostRecords, LayoutTableKnowsTheDetailTagsAndCanBeSetPerTag) {
    EXPECT_EQ(Store().LayoutOf(kTagArtic), simhost::KeyLayout::EntryDetail);
    EXPECT_EQ(Store().LayoutOf(MakeTag('E', '\x03', 'T', 'P')), simhost::KeyLayout::EntryDetail);
    EXPECT_EQ(Store().LayoutOf(kTagMidi), simhost::KeyLayout::Detail);
    EXPECT_EQ(Store().LayoutOf(MakeTag('x', 'y', 'z', 'w')), simhost::KeyLayout::Other);
    Store().SetLayout(MakeTag('x', 'y', 'z', 'w'), simhost::KeyLayout::Detail);
    EXPECT_EQ(Store().LayoutOf(MakeTag('x', 'y', 'z', 'w')), simhost::KeyLayout::Detail);
}

// The save replaces the 3-byte record with 5 bytes under the same key, so the count stays at 1.
TEST_F(HostRecords, SaveReplacesAnExistingRecord) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({1, 2, 3}));
    uint8_t bytes[5] = {9, 8, 7, 6, 5};
    _dataid key = OtherKey(1);
    EXPECT_EQ(Host().NX_SaveEData(kTagPlain, &key, bytes, 5, kVersion), 1);
    EXPECT_EQ(*Store().Find(kTagPlain, key), Bytes({9, 8, 7, 6, 5}));
    EXPECT_EQ(Store().Count(kTagPlain), 1u);

    // A null buffer is refused even with a positive size, and a negative size is refused even with
    // a buffer; both answer 0.
    EXPECT_EQ(Host().NX_SaveEData(kTagPlain, &key, nullptr, 5, kVersion), 0);
    EXPECT_EQ(Host().NX_SaveEData(kTagPlain, &key, bytes, -1, kVersion), 0);
}

namespace {

// `stored` decides both the expected answer of the save and whether the count grows by one.
struct MissingKeySave {
    const char* what;
    uint32_t tag;
    _dataid key;
    bool stored;
};

// Entry 30 holds articulations at incis 0 and 1; item 4 of the plain tag
// holds inci 0.
class HostRecordsMissingKey : public HostRecords, public ::testing::WithParamInterface<MissingKeySave> {};

}  // namespace

// The seeding gives owner 30 incidences 0 and 1 and item 4 incidence 0. The only key a save may
// add for an owner is the one just past its last incidence: 30/2 is accepted, 30/3 is not, owner
// 31 takes only inci 0, and item 4 takes 1 but not 2.
TEST_P(HostRecordsMissingKey, IsStoredOnlyAtTheOwnersNextFreeIncidence) {
    const MissingKeySave& save = GetParam();
    Store().Put(kTagArtic, EntryDetailKey(30, 0), Bytes({1}));
    Store().Put(kTagArtic, EntryDetailKey(30, 1), Bytes({2}));
    Store().Put(kTagPlain, OtherKey(4, 0), Bytes({3}));
    const size_t before = Store().Count(save.tag);
    _dataid key = save.key;
    uint8_t bytes[2] = {7, 7};
    EXPECT_EQ(Host().NX_SaveEData(save.tag, &key, bytes, 2, kVersion), save.stored ? 1 : 0) << save.what;
    EXPECT_EQ(Store().Count(save.tag), before + (save.stored ? 1 : 0)) << save.what;
    if (!save.stored) {
        EXPECT_EQ(Store().Find(save.tag, key), nullptr) << save.what;
        return;
    }
    ASSERT_NE(Store().Find(save.tag, key), nullptr) << save.what;
    EXPECT_EQ(*Store().Find(save.tag, key), Bytes({7, 7})) << save.what;
    // A stored key is appended at the end of host order. Six bytes cover the used part of both
    // layouts in these cases.
    EXPECT_EQ(memcmp(Store().Keys(save.tag).back().bytes, key.bytes, 6), 0) << save.what << ": added last";
}

// The cases are named by index because their descriptions contain spaces and punctuation, which
// test names cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostRecordsMissingKey,
    ::testing::Values(MissingKeySave{"the inci after the owner's last", kTagArtic, EntryDetailKey(30, 2), true},
                      MissingKeySave{"an inci that leaves a gap", kTagArtic, EntryDetailKey(30, 3), false},
                      MissingKeySave{"inci 0 of an owner without records", kTagArtic, EntryDetailKey(31, 0), true},
                      MissingKeySave{"inci 1 of an owner without records", kTagArtic, EntryDetailKey(31, 1), false},
                      MissingKeySave{"the new-incidence marker -1", kTagArtic, EntryDetailKey(31, -1), false},
                      MissingKeySave{"a new item of an other-keyed tag", kTagPlain, OtherKey(2, 0), true},
                      MissingKeySave{"inci 1 of that item", kTagPlain, OtherKey(4, 1), true},
                      MissingKeySave{"inci 2 of that item", kTagPlain, OtherKey(4, 2), false}),
    [](const ::testing::TestParamInfo<MissingKeySave>& info) { return "Case" + std::to_string(info.index); });

// A Fail fault on a key that has no record makes even an otherwise valid save there (30/0 on an
// empty owner) answer 0, and nothing is added.
TEST_F(HostRecords, SaveOfAMissingKeyFailsWhenTheRecordIsMadeToFail) {
    Store().FailRecord(kTagArtic, EntryDetailKey(30, 0), RecordFault::Fail());
    _dataid key = EntryDetailKey(30, 0);
    uint8_t bytes[1] = {1};
    EXPECT_EQ(Host().NX_SaveEData(kTagArtic, &key, bytes, 1, kVersion), 0);
    EXPECT_EQ(Store().Count(kTagArtic), 0u);
}

// Item number 0xFFFF asks for a new item. With items 1, 5 and 3 present, the highest is 5, so the
// record gets 6 and inci 0, both written back into `key`. Bytes 4..7 keep 0x77 because the Other
// layout does not use them.
TEST_F(HostRecords, CreateWithItemNumber65535TakesOneAboveTheHighestAndWritesTheKeyBack) {
    for (uint16_t cmper : {1, 5, 3}) Store().Put(kTagPlain, OtherKey(cmper), Bytes({0}));
    uint8_t bytes[2] = {4, 2};
    _dataid key = OtherKey(0xFFFF, 0);
    memset(key.bytes + 4, 0x77, 4);
    EXPECT_EQ(Host().NX_CreateEData(kTagPlain, &key, bytes, 2, kVersion), 1);
    EXPECT_EQ(key.other.cmper, 6);
    EXPECT_EQ(key.other.inci, 0);
    EXPECT_EQ(key.bytes[4], 0x77) << "bytes the layout does not use are left alone";
    EXPECT_EQ(*Store().Find(kTagPlain, OtherKey(6)), Bytes({4, 2}));
    EXPECT_EQ(CmpersInHostOrder(kTagPlain), (std::vector<uint16_t>{1, 5, 3, 6}));

    // On a tag with no records there is no highest item, so the first created item is numbered 1.
    _dataid first = OtherKey(0xFFFF);
    EXPECT_EQ(Host().NX_CreateEData(MakeTag('N', 'E', 'W', '1'), &first, bytes, 2, kVersion), 1);
    EXPECT_EQ(first.other.cmper, 1) << "item numbers start at 1";
}

// Incidence -1 asks for the owner's next one. Owner 7 has 0 and 1, so the new record gets 2; owner
// 8's incidence 4 does not count. Owner 9 has none, so it gets 0.
TEST_F(HostRecords, CreateWithInciMinusOneTakesTheNextIncidenceOfTheOwner) {
    Store().Put(kTagArtic, EntryDetailKey(7, 0), Bytes({0}));
    Store().Put(kTagArtic, EntryDetailKey(7, 1), Bytes({1}));
    Store().Put(kTagArtic, EntryDetailKey(8, 4), Bytes({2}));
    uint8_t bytes[1] = {5};
    _dataid key = EntryDetailKey(7, -1);
    EXPECT_EQ(Host().NX_CreateEData(kTagArtic, &key, bytes, 1, kVersion), 1);
    EXPECT_EQ(key.entryDetail.entryNumber, 7);
    EXPECT_EQ(key.entryDetail.inci, 2);
    _dataid fresh = EntryDetailKey(9, -1);
    EXPECT_EQ(Host().NX_CreateEData(kTagArtic, &fresh, bytes, 1, kVersion), 1);
    EXPECT_EQ(fresh.entryDetail.inci, 0);
}

// An explicit key that is taken answers 0 and keeps the old bytes. An explicit free key such as 10
// is accepted even though it is not one above the highest item, 4.
TEST_F(HostRecords, CreateNeverOverwritesAnExistingRecord) {
    Store().Put(kTagPlain, OtherKey(4), Bytes({1}));
    uint8_t bytes[1] = {2};
    _dataid key = OtherKey(4);
    EXPECT_EQ(Host().NX_CreateEData(kTagPlain, &key, bytes, 1, kVersion), 0);
    EXPECT_EQ(*Store().Find(kTagPlain, key), Bytes({1}));
    _dataid other = OtherKey(10);
    EXPECT_EQ(Host().NX_CreateEData(kTagPlain, &other, bytes, 1, kVersion), 1);
    EXPECT_NE(Store().Find(kTagPlain, other), nullptr);
}

// Insertion order 3, 1, 2 is the walk order. From 3, `Next` visits 1 and 2; the step past 2
// answers 0 and leaves the key on 2, and `Previous` then walks 2, 1, 3.
TEST_F(HostRecords, NextStepsInHostOrderNotNumericOrder) {
    for (uint16_t cmper : {3, 1, 2}) Store().Put(kTagPlain, OtherKey(cmper), Bytes({static_cast<uint8_t>(cmper)}));
    _dataid key = OtherKey(3);
    std::vector<uint16_t> walked{key.other.cmper};
    while (Next(kTagPlain, key) != 0) walked.push_back(key.other.cmper);
    EXPECT_EQ(walked, (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(key.other.cmper, 2) << "the last step leaves the key alone";

    std::vector<uint16_t> back{key.other.cmper};
    while (Previous(kTagPlain, key) != 0) back.push_back(key.other.cmper);
    EXPECT_EQ(back, (std::vector<uint16_t>{2, 1, 3}));
}

// Incidences of one item are separate records in the walk: from 5/0 the next is 5/1. With size 1,
// only its first byte, 51, reaches the buffer.
TEST_F(HostRecords, NextWalksIncidencesOfOtherKeysAndCopiesIntoAGivenBuffer) {
    Store().Put(kTagPlain, OtherKey(5, 0), Bytes({50}));
    Store().Put(kTagPlain, OtherKey(5, 1), Bytes({51, 52}));
    _dataid key = OtherKey(5, 0);
    uint8_t buffer[4] = {};
    EXPECT_EQ(Host().NX_NextEData(kTagPlain, &key, buffer, 1, kVersion), 1);
    EXPECT_EQ(key.other.cmper, 5);
    EXPECT_EQ(key.other.inci, 1);
    EXPECT_EQ(buffer[0], 51);
    EXPECT_EQ(buffer[1], 0) << "at most the given size is copied";
}

// `SetOrder` needs each stored key exactly once. A missing key, a duplicate or an unknown key each
// answers false and leaves the order 1, 2, 3. The accepted order 2, 3, 1 makes 1 follow 3.
TEST_F(HostRecords, SetOrderChangesTheWalkAndRefusesAnIncompleteOrder) {
    for (uint16_t cmper : {1, 2, 3}) Store().Put(kTagPlain, OtherKey(cmper), Bytes({0}));
    EXPECT_FALSE(Store().SetOrder(kTagPlain, {OtherKey(2), OtherKey(1)}));
    EXPECT_FALSE(Store().SetOrder(kTagPlain, {OtherKey(2), OtherKey(2), OtherKey(1)}));
    EXPECT_FALSE(Store().SetOrder(kTagPlain, {OtherKey(2), OtherKey(9), OtherKey(1)}));
    EXPECT_EQ(CmpersInHostOrder(kTagPlain), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_TRUE(Store().SetOrder(kTagPlain, {OtherKey(2), OtherKey(3), OtherKey(1)}));
    _dataid key = OtherKey(3);
    EXPECT_EQ(Next(kTagPlain, key), 1);
    EXPECT_EQ(key.other.cmper, 1);
}

// A key that names no record has no neighbours, so both steps answer 0 and leave 7/3 untouched.
TEST_F(HostRecords, NextFromAKeyThatNamesNoRecordAnswersZero) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({0}));
    _dataid key = OtherKey(7, 3);
    EXPECT_EQ(Next(kTagPlain, key), 0);
    EXPECT_EQ(Previous(kTagPlain, key), 0);
    EXPECT_EQ(key.other.cmper, 7);
    EXPECT_EQ(key.other.inci, 3);
}

// Deleting 7/0 shifts owner 7's later incidences down by one: 71 moves to inci 0, 72 to inci 1,
// and inci 2 is gone. Owner 8 was inserted between them and keeps its inci 1.
TEST_F(HostRecords, DeleteClosesTheGapOfTheSameOwner) {
    Store().Put(kTagArtic, EntryDetailKey(7, 0), Bytes({70}));
    Store().Put(kTagArtic, EntryDetailKey(8, 1), Bytes({81}));
    Store().Put(kTagArtic, EntryDetailKey(7, 1), Bytes({71}));
    Store().Put(kTagArtic, EntryDetailKey(7, 2), Bytes({72}));
    _dataid key = EntryDetailKey(7, 0);
    EXPECT_EQ(Host().NX_DeleteEData(kTagArtic, &key, kVersion), 1);
    EXPECT_EQ(*Store().Find(kTagArtic, EntryDetailKey(7, 0)), Bytes({71}));
    EXPECT_EQ(*Store().Find(kTagArtic, EntryDetailKey(7, 1)), Bytes({72}));
    EXPECT_EQ(Store().Find(kTagArtic, EntryDetailKey(7, 2)), nullptr);
    EXPECT_EQ(*Store().Find(kTagArtic, EntryDetailKey(8, 1)), Bytes({81})) << "other owners keep their incis";

    // Incidence -1 names no record, so the delete answers 0.
    _dataid missing = EntryDetailKey(7, -1);
    EXPECT_EQ(Host().NX_DeleteEData(kTagArtic, &missing, kVersion), 0);
}

// The same shift applies to an Other key's item and to a Detail key's first two components. Item 5
// and detail 1/3 keep their incidences.
TEST_F(HostRecords, DeleteClosesGapsOfOtherAndDetailKeysToo) {
    Store().Put(kTagPlain, OtherKey(4, 0), Bytes({40}));
    Store().Put(kTagPlain, OtherKey(4, 1), Bytes({41}));
    Store().Put(kTagPlain, OtherKey(5, 1), Bytes({51}));
    Store().Put(kTagMidi, DetailKey(1, 2, 0), Bytes({120}));
    Store().Put(kTagMidi, DetailKey(1, 2, 1), Bytes({121}));
    Store().Put(kTagMidi, DetailKey(1, 3, 1), Bytes({131}));
    _dataid other = OtherKey(4, 0);
    _dataid detail = DetailKey(1, 2, 0);
    EXPECT_EQ(Host().NX_DeleteEData(kTagPlain, &other, kVersion), 1);
    EXPECT_EQ(Host().NX_DeleteEData(kTagMidi, &detail, kVersion), 1);
    EXPECT_EQ(*Store().Find(kTagPlain, OtherKey(4, 0)), Bytes({41}));
    EXPECT_NE(Store().Find(kTagPlain, OtherKey(5, 1)), nullptr);
    EXPECT_EQ(*Store().Find(kTagMidi, DetailKey(1, 2, 0)), Bytes({121}));
    EXPECT_NE(Store().Find(kTagMidi, DetailKey(1, 3, 1)), nullptr);
}

// `Erase` removes exactly one key without shifting the owner's later incidences, and a second
// `Erase` of the same key answers false.
TEST_F(HostRecords, EraseLeavesTheOtherKeysAlone) {
    Store().Put(kTagArtic, EntryDetailKey(7, 0), Bytes({70}));
    Store().Put(kTagArtic, EntryDetailKey(7, 1), Bytes({71}));
    EXPECT_TRUE(Store().Erase(kTagArtic, EntryDetailKey(7, 0)));
    EXPECT_FALSE(Store().Erase(kTagArtic, EntryDetailKey(7, 0)));
    EXPECT_NE(Store().Find(kTagArtic, EntryDetailKey(7, 1)), nullptr);
}

// A Fail fault blocks every access to the record's contents (load, size query, save, delete) while
// leaving the bytes and the record's place in the walk intact. `ClearFaults` lifts it.
TEST_F(HostRecords, AFailingRecordRefusesLoadSaveAndDeleteButCanBeSteppedOnto) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({1}));
    Store().Put(kTagPlain, OtherKey(2), Bytes({2}));
    Store().FailRecord(kTagPlain, OtherKey(2), RecordFault::Fail());
    _dataid key = OtherKey(2);
    uint8_t buffer[1] = {0};
    int32_t size = 1;
    EXPECT_EQ(Load(kTagPlain, key, buffer, size), 0);
    EXPECT_EQ(Load(kTagPlain, key, nullptr, size), 0);
    EXPECT_EQ(Host().NX_SaveEData(kTagPlain, &key, buffer, 1, kVersion), 0);
    EXPECT_EQ(Host().NX_DeleteEData(kTagPlain, &key, kVersion), 0);
    EXPECT_EQ(*Store().Find(kTagPlain, key), Bytes({2}));
    _dataid walker = OtherKey(1);
    EXPECT_EQ(Next(kTagPlain, walker), 1);
    EXPECT_EQ(walker.other.cmper, 2);
    Store().ClearFaults();
    EXPECT_EQ(Load(kTagPlain, key, buffer, size), 1);
}

// `Deliver(n)` makes the host report n as the size. With n 3 and a 6-byte buffer, bytes 0..2 are
// copied and byte 3 stays 0.
TEST_F(HostRecords, ADeliverFaultReportsTheGivenSizeWithoutOverrunningTheBuffer) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({1, 2, 3, 4, 5, 6}));
    Store().FailRecord(kTagPlain, OtherKey(1), RecordFault::Deliver(3));
    _dataid key = OtherKey(1);
    int32_t size = 0;
    EXPECT_EQ(Load(kTagPlain, key, nullptr, size), 1);
    EXPECT_EQ(size, 3);
    uint8_t buffer[6] = {};
    size = 6;
    EXPECT_EQ(Load(kTagPlain, key, buffer, size), 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 0);

    // With n 40 and a 4-byte buffer, the reported size exceeds both the buffer and the stored 6
    // bytes.
    Store().FailRecord(kTagPlain, OtherKey(1), RecordFault::Deliver(40));
    uint8_t small[4] = {};
    size = 4;
    EXPECT_EQ(Load(kTagPlain, key, small, size), 1);
    EXPECT_EQ(size, 40) << "the host claims more than it delivered";

    uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
    // With n 2, a save of 6 bytes stores only the first 2 and still answers 1.
    Store().FailRecord(kTagPlain, OtherKey(1), RecordFault::Deliver(2));
    EXPECT_EQ(Host().NX_SaveEData(kTagPlain, &key, bytes, 6, kVersion), 1);
    EXPECT_EQ(*Store().Find(kTagPlain, key), Bytes({9, 9})) << "a save writes only the given size";
}

// `Reset` is also what `SetUp` relies on to isolate tests.
TEST_F(HostRecords, ResetEmptiesTheDatabase) {
    Store().Put(kTagPlain, OtherKey(1), Bytes({1}));
    simhost::Reset();
    EXPECT_EQ(Store().Count(kTagPlain), 0u);
}
