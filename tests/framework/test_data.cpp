// Data objects over the host's record database: refusals without a host call,
// the storage rules of fixed and dynamic records, how each key family fills
// its key and finds "first" and "next", saving, creating and deleting records,
// clones with storage of their own, and the debug dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "capture_stdout.h"
#include "data_fixtures.h"
#include "framework/data.h"
#include "framework/region.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

using NoInciRecord = FixedRecord<__NCNoInciOther>;
using InciOtherRecord = FixedRecord<__NCInciOther>;
using GlobalsRecord = FixedRecord<__NCGlobals>;
using CellDetailRecord = FixedRecord<__NCCellDetail>;
using Bytes = testdb::Bytes;

// A custom tag set on a record takes the place of its class tag in host calls for most classes
// here; the clone cases list the tag each class actually reads.
constexpr NXTAG kCustomTag = MakeTag('C', 'U', 'S', 'T');
// A version other than NOTAVO_FRAMEWORK_VERSION, so tests can see that the object's own version is
// the one passed to the host and copied by clones.
constexpr uint32_t kOlderVersion = 0x0F000100u;

// The key-setting load for cmper-and-inci records, made concrete.
class InciRecord : public __NCInci {
public:
    InciRecord() : __NCInci(NOTAVO_FRAMEWORK_VERSION) {}
    NXTAG Tag() const override { return kTestTag; }
    // Eight bytes, the size of the embedded record; Save writes this many bytes.
    int32_t DataSize() const override { return sizeof record; }
    // The block is the embedded array, so every load goes into the same storage and nothing is
    // freed.
    void* Allocate() override { return record; }
    // The version argument is not used; a clone made through this is built with the framework
    // version.
    __NCBaseData* CreateObject(uint32_t) const override { return new InciRecord; }
    // Answers false without a host call, leaving Load(cmper, inci) as this class's only way in.
    bool LoadFirst() override { return false; }

    uint8_t record[8] = {};
};

// An embedded record that is copied by the base's default CloneMemoryFrom,
// so the base makes and owns the clone's block.
class DefaultCopyRecord : public NoInciRecord {
public:
    using NoInciRecord::NoInciRecord;
    // The version is passed on, so a clone keeps the source's version.
    __NCBaseData* CreateObject(uint32_t version) const override { return new DefaultCopyRecord(version); }
    void CloneMemoryFrom(const __NCBaseData& source) override { __NCBaseData::CloneMemoryFrom(source); }
};

// A dynamic record whose size is only known once its block is allocated.
class SizedOnAllocateRecord : public DynamicRecord {
public:
    // The size starts at 1 and is only set to the real value inside Allocate; a load that asked
    // for the capacity before allocating would offer 1 byte instead of 16.
    explicit SizedOnAllocateRecord(int32_t sizeOnAllocate) : DynamicRecord(1), sizeOnAllocate(sizeOnAllocate) {}
    void* Allocate() override {
        // Set before the base allocates, so the base makes a block of this size.
        size = sizeOnAllocate;
        return DynamicRecord::Allocate();
    }
    int32_t sizeOnAllocate;
};

// Bytes first, first + 1, ... (n of them).
Bytes Marked(uint8_t first, size_t n = 8) {
    // Marked(10, 3) gives {10, 11, 12}; the default eight bytes fill a whole test record.
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// All eight key bytes, so keys of every family compare as raw bytes.
Bytes KeyBytes(const _dataid& key) { return Bytes(key.bytes, key.bytes + sizeof key.bytes); }

_dataid KeyOf(const Bytes& bytes) {
    _dataid key{};
    // The vector must hold at least sizeof key.bytes bytes, since all of them are copied.
    memcpy(key.bytes, bytes.data(), sizeof key.bytes);
    return key;
}

// The record the host holds under a tag and key, or empty when there is none.
Bytes Stored(NXTAG tag, const _dataid& key) {
    auto found = testdb::Store().find(testdb::MakeKey(tag, &key));
    // An empty result cannot tell a missing record from an empty one; IsStored below can.
    return found == testdb::Store().end() ? Bytes{} : found->second;
}

bool IsStored(NXTAG tag, const _dataid& key) { return testdb::Store().count(testdb::MakeKey(tag, &key)) != 0; }

// Copies size bytes from the block, so size must not exceed what the block holds; a null block
// gives no bytes.
Bytes BlockOf(const __NCBaseData& data, int32_t size) {
    const auto* block = static_cast<const uint8_t*>(data.GetDataBlock());
    return block == nullptr ? Bytes{} : Bytes(block, block + size);
}

uint8_t* Block(__NCBaseData& data) { return static_cast<uint8_t*>(data.GetDataBlock()); }

std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    // The names of the host callbacks logged, in call order.
    for (const auto& call : simhost::CallLog()) names.push_back(call.name);
    return names;
}

const simhost::CallRecord* LastCall(Callback callback) {
    const auto& log = simhost::CallLog();
    // Searched from the end, so the most recent call of that callback is answered, or null when
    // there was none.
    for (auto call = log.rbegin(); call != log.rend(); ++call) {
        if (call->callback == callback) return &*call;
    }
    return nullptr;
}

// Pointers as the 64-bit integers the call log keeps in args, so addresses can be compared with
// them.
int64_t AddressOf(const void* address) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(address)); }

using MakeRecord = std::function<std::unique_ptr<__NCBaseData>()>;

// A new record of that class, owned through the base.
template <typename Record, typename... Args>
std::unique_ptr<__NCBaseData> Make(Args... args) {
    // Used as a plain function pointer in the case lists; Make<Record, uint32_t> fits the
    // version-taking factory of the clone cases.
    return std::unique_ptr<__NCBaseData>(new Record(args...));
}

// Makes a new record of that class and runs `load` on it, which must succeed.
template <typename Record>
MakeRecord Loaded(std::function<bool(Record&)> load) {
    // The load runs only when a test calls the factory, after SetUp and after the test has put its
    // records, not when the case list is built.
    return [load] {
        auto record = std::make_unique<Record>();
        // A failed load is recorded but the record is still returned, since an ASSERT cannot end a
        // lambda that returns a value.
        EXPECT_TRUE(load(*record));
        return std::unique_ptr<__NCBaseData>(std::move(record));
    };
}

class DataRecords : public ::testing::Test {
protected:
    // Each test starts from a reset host simulation with the test database installed, so records
    // and logged calls do not carry over from earlier tests.
    void SetUp() override {
        simhost::Reset();
        testdb::Install();
    }
};

}  // namespace

// ---- Refusals ----

struct RefusalCase {
    const char* name;
    std::function<bool()> act;
};
// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public DataRecords, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AnswerFalseWithoutCallingTheHost) {
    // A record exists under the zero key, so only the refusal can fail.
    testdb::Put(kTestTag, testdb::Other(0), Marked(1));
    // Each act works on an object that was never loaded.
    EXPECT_FALSE(GetParam().act());
    // An empty log shows the refusal came before any host call.
    EXPECT_EQ(CallNames(), std::vector<std::string>{});
}

// Save and SaveAs need a loaded object in every family; InciOther's LoadFirst refuses outright,
// and CellDetail's LoadFirst refuses until a cell is set.
INSTANTIATE_TEST_SUITE_P(
    DataRecords, Refusals,
    ::testing::Values(RefusalCase{"SaveNoInciOther", [] { return NoInciRecord().Save(); }},
                      RefusalCase{"SaveInciOther", [] { return InciOtherRecord().Save(); }},
                      RefusalCase{"SaveGlobals", [] { return GlobalsRecord().Save(); }},
                      RefusalCase{"SaveCellDetail", [] { return CellDetailRecord().Save(); }},
                      RefusalCase{"SaveDynamic", [] { return DynamicRecord().Save(); }},
                      RefusalCase{"SaveAsNeverLoaded", [] { return NoInciRecord().SaveAs(0); }},
                      RefusalCase{"SaveNewNeverLoaded",
                                  [] {
                                      NoInciRecord record;
                                      const bool saved = record.SaveNew();
                                      // The key is only set for a call that is made.
                                      EXPECT_EQ(record.GetItemNo(), 0);
                                      return saved;
                                  }},
                      RefusalCase{"InciOtherLoadFirst", [] { return InciOtherRecord().LoadFirst(); }},
                      RefusalCase{"CellDetailLoadFirstWithoutCell", [] { return CellDetailRecord().LoadFirst(); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- Storage and loading ----

TEST_F(DataRecords, ANewObjectIsEmptyWithAZeroKeyAndItsVersion) {
    // The version passed to the constructor is kept as given.
    GlobalsRecord record(kOlderVersion);
    EXPECT_EQ(record.GetCustomTag(), 0u);
    EXPECT_EQ(record.GetDataBlock(), nullptr);
    EXPECT_EQ(record.GetLoadedSize(), 0);
    EXPECT_FALSE(record.IsLoaded());
    EXPECT_EQ(record.GetVersion(), kOlderVersion);
    // All eight key bytes start at zero.
    EXPECT_EQ(KeyBytes(record.GetDataID()), Bytes(8, 0));
}

TEST_F(DataRecords, AFixedRecordIsLoadedIntoTheSameStorageEveryTime) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10, 12));
    testdb::Put(kTestTag, testdb::Other(2), Marked(20, 5));
    NoInciRecord record;

    ASSERT_TRUE(record.Load(1));
    // For a fixed record the data block is the embedded record itself.
    EXPECT_EQ(record.GetDataBlock(), record.record);
    // The capacity offered is the declared record size.
    EXPECT_EQ(record.GetLoadedSize(), 8);
    EXPECT_EQ(BlockOf(record, 8), Marked(10));

    // The second record holds only five bytes.
    ASSERT_TRUE(record.Load(2));
    EXPECT_EQ(record.GetDataBlock(), record.record);
    // The loaded size is what the host delivered.
    EXPECT_EQ(record.GetLoadedSize(), 5);
    EXPECT_EQ(BlockOf(record, 5), Marked(20, 5));

    // Both loads went into the embedded record, under the object's key and
    // version.
    for (const auto& call : simhost::CallLog()) {
        // Any call other than a load fails the test at once.
        ASSERT_EQ(call.callback, Callback::NX_LoadEData) << call.name;
        // The arguments are tag, key address, buffer address and (through version()) the object's
        // version.
        EXPECT_EQ(static_cast<NXTAG>(call.args[0]), kTestTag);
        EXPECT_EQ(call.args[1], AddressOf(&record.GetDataID()));
        EXPECT_EQ(call.args[2], AddressOf(record.record));
        EXPECT_EQ(call.version(), NOTAVO_FRAMEWORK_VERSION);
    }
    // Exactly two host calls, both loads.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 2u);
}

TEST_F(DataRecords, ADynamicRecordReleasesItsBlockAndAllocatesAnewOnEveryLoad) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10, 6));
    testdb::Put(kTestTag, testdb::Other(2), Marked(20, 6));
    // The constructor argument is the record size, six bytes here.
    DynamicRecord record(6);
    ASSERT_TRUE(record.LoadFirst());
    ASSERT_TRUE(record.LoadNext());
    // The first block was released (a leak shows under the address sanitizer).
    EXPECT_EQ(record.blocksMade, 2);
    EXPECT_EQ(BlockOf(record, 6), Marked(20, 6));
    const auto* load = LastCall(Callback::NX_LoadEData);
    ASSERT_NE(load, nullptr);
    // The second load went into the newly allocated block, not the one released.
    EXPECT_EQ(load->args[2], AddressOf(record.GetDataBlock()));
}

TEST_F(DataRecords, TheCapacityIsAskedAfterTheBlockIsAllocated) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(1, 16));
    SizedOnAllocateRecord record(16);
    ASSERT_TRUE(record.LoadFirst());
    // The capacity offered is the 16 bytes set during Allocate, not the 1 the record started with.
    EXPECT_EQ(record.GetLoadedSize(), 16);
    EXPECT_EQ(BlockOf(record, 16), Marked(1, 16));
}

struct FailedLoadCase {
    const char* name;
    MakeRecord make;
};
void PrintTo(const FailedLoadCase& c, std::ostream* os) { *os << c.name; }

class FailedLoads : public DataRecords, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoads, LeaveTheBlockAttachedAndTheObjectNotLoaded) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(1));
    // The factory runs here, after the record has been put.
    std::unique_ptr<__NCBaseData> record = GetParam().make();
    ASSERT_TRUE(record->LoadFirst());
    ASSERT_TRUE(record->IsLoaded());

    // The key is changed in place, with no host call, to one that holds no record.
    record->GetDataID().other.cmper = 2;  // no such record
    // A failed load answers false and sets the loaded size to 0, but keeps the block, so a later
    // load can reuse it.
    EXPECT_FALSE(record->LoadDataBlock());
    EXPECT_EQ(record->GetLoadedSize(), 0);
    EXPECT_NE(record->GetDataBlock(), nullptr);

    simhost::ClearCallLog();
    // The failed load left the object not loaded, so Save refuses without calling the host.
    EXPECT_FALSE(record->Save());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 0u);
    // Nothing was written under the new key either.
    EXPECT_FALSE(IsStored(kTestTag, testdb::Other(2)));
}

INSTANTIATE_TEST_SUITE_P(
    DataRecords, FailedLoads,
    ::testing::Values(FailedLoadCase{"Fixed", Make<NoInciRecord>},
                      FailedLoadCase{"Dynamic", Make<DynamicRecord>}),
    [](const ::testing::TestParamInfo<FailedLoadCase>& info) { return std::string(info.param.name); });

// Save writes the declared size, eight bytes, even though the load delivered five; the loaded size
// stays as the load left it.
TEST_F(DataRecords, SaveWritesTheDeclaredSizeAndKeepsTheLoadedSize) {
    testdb::Put(kTestTag, testdb::Other(3), Marked(30, 5));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(3));
    // Byte 7 lies past the five bytes loaded, yet it is saved along with the rest.
    record.record[7] = 0x77;
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(record.GetLoadedSize(), 5);
    const Bytes stored = Stored(kTestTag, testdb::Other(3));
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[0], 30);
    EXPECT_EQ(stored[7], 0x77);
    const auto* save = LastCall(Callback::NX_SaveEData);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->args[1], AddressOf(&record.GetDataID()));
    EXPECT_EQ(save->args[2], AddressOf(record.record));
    EXPECT_EQ(save->args[3], 8);
    EXPECT_EQ(save->version(), NOTAVO_FRAMEWORK_VERSION);
}

// ---- Key families: first and next ----

struct LoadFirstCase {
    const char* name;
    MakeRecord make;
    Bytes keyBefore;
    Bytes keyLoaded;
};
void PrintTo(const LoadFirstCase& c, std::ostream* os) { *os << c.name; }

class LoadFirst : public DataRecords, public ::testing::WithParamInterface<LoadFirstCase> {};

TEST_P(LoadFirst, SetsTheFamilysFirstKeyAndLoadsIt) {
    const LoadFirstCase& c = GetParam();
    // A record also sits under the key set beforehand, so a LoadFirst that kept any of the old key
    // bytes it should replace would load the 90s and fail the byte check.
    testdb::Put(kTestTag, KeyOf(c.keyBefore), Marked(90));
    testdb::Put(kTestTag, KeyOf(c.keyLoaded), Marked(10));
    std::unique_ptr<__NCBaseData> record = c.make();
    // The starting key is written straight into the key bytes, with no host call.
    memcpy(record->GetDataID().bytes, c.keyBefore.data(), 8);
    ASSERT_TRUE(record->LoadFirst());
    // The key after LoadFirst must be the family's first key.
    EXPECT_EQ(KeyBytes(record->GetDataID()), c.keyLoaded);
    EXPECT_EQ(BlockOf(*record, 8), Marked(10));
}

// One case for each family whose LoadFirst works here; each gives the key it starts from and the
// key it must load.
INSTANTIATE_TEST_SUITE_P(
    DataRecords, LoadFirst,
    ::testing::Values(
        // Item numbers start at 1, always inci 0.
        LoadFirstCase{"NoInciOtherItemOne", Make<NoInciRecord>,
                      KeyBytes(testdb::Other(9, 3)), KeyBytes(testdb::Other(1, 0))},
        // Global number 0 in the first word; the rest of the key is left.
        LoadFirstCase{"GlobalsNumberZero", Make<GlobalsRecord>,
                      Bytes{9, 0, 3, 0, 0x11, 0x22, 0x33, 0x44}, Bytes{0, 0, 3, 0, 0x11, 0x22, 0x33, 0x44}},
        // Staff and measure of the cell, inci 0.
        LoadFirstCase{"CellDetailFirstInci",
                      [] {
                          // Static, so the cell outlives this factory and stays valid as long as
                          // the record may use the pointer; the key expected below is
                          // Detail(staff, measure, inci), i.e. (2, 4, 0).
                          static NCCell cell(/*measure*/ 4, /*staff*/ 2);
                          auto* record = new CellDetailRecord;
                          record->SetCell(&cell);
                          return std::unique_ptr<__NCBaseData>(record);
                      },
                      KeyBytes(testdb::Detail(9, 9, 5)), KeyBytes(testdb::Detail(2, 4, 0))}),
    [](const ::testing::TestParamInfo<LoadFirstCase>& info) { return std::string(info.param.name); });

TEST_F(DataRecords, LoadOfANoInciRecordAsksForInciZero) {
    testdb::Put(kTestTag, testdb::Other(7, 0), Marked(70));
    testdb::Put(kTestTag, testdb::Other(7, 3), Marked(73));
    NoInciRecord record;
    // Starts from another item with inci 3.
    record.GetDataID() = testdb::Other(5, 3);
    // Load(7) sets the inci to 0, so of (7, 0) and (7, 3) the record with 70 is loaded.
    ASSERT_TRUE(record.Load(7));
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Other(7, 0)));
    EXPECT_EQ(record.record[0], 70);
}

TEST_F(DataRecords, ItemNumbersAreUnsigned) {
    // 40000 is above the 16-bit signed maximum.
    testdb::Put(kTestTag, testdb::Other(40000), Marked(1));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(40000));
    // GetItemNo answers the cmper unsigned, as 40000 rather than a negative number.
    EXPECT_EQ(record.GetItemNo(), 40000);
}

struct InciLoadCase {
    const char* name;
    // Takes a cmper and an inci, loads them into a fresh object and answers whether the load
    // worked.
    std::function<bool(uint16_t, int16_t)> load;
};
void PrintTo(const InciLoadCase& c, std::ostream* os) { *os << c.name; }

// Loads (cmper, inci) into a new object; the key must name exactly that, and
// a load that succeeds must deliver the record stored for (5, -1).
template <typename Record>
bool LoadByInci(uint16_t cmper, int16_t inci) {
    Record record;
    const bool loaded = record.Load(cmper, inci);
    // The key is checked even after a failed load: it names the arguments either way.
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Other(cmper, inci)));
    if (loaded) {
        // 51 tells the (5, -1) record apart from (5, 0), which starts with 50.
        EXPECT_EQ(record.record[0], 51);
    }
    return loaded;
}

class InciLoads : public DataRecords, public ::testing::WithParamInterface<InciLoadCase> {};

// Runs for both the InciOther record and InciRecord, with the same records in the store.
TEST_P(InciLoads, SetCmperAndInciFromTheArguments) {
    testdb::Put(kTestTag, testdb::Other(5, -1), Marked(51));
    testdb::Put(kTestTag, testdb::Other(5, 0), Marked(50));
    // A negative inci is a valid key part and loads the (5, -1) record.
    EXPECT_TRUE(GetParam().load(5, -1));
    // (5, 2) holds no record: the load fails, yet LoadByInci still checks that the key was set to
    // (5, 2).
    EXPECT_FALSE(GetParam().load(5, 2));
}

INSTANTIATE_TEST_SUITE_P(DataRecords, InciLoads,
                         ::testing::Values(InciLoadCase{"InciOther", LoadByInci<InciOtherRecord>},
                                           InciLoadCase{"Inci", LoadByInci<InciRecord>}),
                         [](const ::testing::TestParamInfo<InciLoadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DataRecords, GlobalsLoadSetsOnlyTheFirstWord) {
    // -2 in the first 16-bit word, whose bytes appear here low byte first as 0xFE, 0xFF; bytes 2
    // to 7 match what the object held before.
    const Bytes key{0xFE, 0xFF, 3, 0, 0x11, 0x22, 0x33, 0x44};
    testdb::Put(kTestTag, KeyOf(key), Marked(1));
    GlobalsRecord record;
    memcpy(record.GetDataID().bytes, Bytes{7, 0, 3, 0, 0x11, 0x22, 0x33, 0x44}.data(), 8);
    // Only the first word of the key is changed; the other six bytes are kept as they were.
    ASSERT_TRUE(record.Load(-2));
    EXPECT_EQ(KeyBytes(record.GetDataID()), key);
}

TEST_F(DataRecords, LoadNextFollowsTheKeyTheHostWritesUntilItAnswersNo) {
    // The test database steps in key order: (5,0), (5,1), (6,0); another tag
    // follows and is never reached.
    testdb::Put(kTestTag, testdb::Other(5, 0), Marked(50));
    testdb::Put(kTestTag, testdb::Other(5, 1), Marked(51));
    testdb::Put(kTestTag, testdb::Other(6, 0), Marked(60));
    // A record under another tag, which the walk must not reach.
    testdb::Put(MakeTag('Z', 'Z', 'Z', 'Z'), testdb::Other(1, 0), Marked(1));
    InciOtherRecord record;
    // The walk starts from a record already loaded.
    ASSERT_TRUE(record.Load(5, 0));
    std::vector<std::pair<Bytes, uint8_t>> walked;
    while (record.LoadNext()) walked.emplace_back(KeyBytes(record.GetDataID()), record.record[0]);
    // Two steps succeed; the third next call answers no because the next record is under the other
    // tag.
    const std::vector<std::pair<Bytes, uint8_t>> expected = {{KeyBytes(testdb::Other(5, 1)), 51},
                                                             {KeyBytes(testdb::Other(6, 0)), 60}};
    EXPECT_EQ(walked, expected);
    // The failed step leaves the key as the host left it.
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Other(6, 0)));
    // Every step is asked without a buffer.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_NextEData), 3u);
    for (const auto& call : simhost::CallLog()) {
        if (call.callback != Callback::NX_NextEData) continue;
        EXPECT_EQ(call.args[1], AddressOf(&record.GetDataID()));
        EXPECT_EQ(call.args[2], 0);
        EXPECT_EQ(call.args[3], 0);
        EXPECT_EQ(call.version(), NOTAVO_FRAMEWORK_VERSION);
    }
}

TEST_F(DataRecords, LoadNextFailsWhenTheRecordItStepsToDoesNotLoad) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10));
    testdb::Put(kTestTag, testdb::Other(2), Marked(20));
    NoInciRecord record;
    ASSERT_TRUE(record.LoadFirst());
    // From here on every host load fails.
    simhost::SetCallbackFailing(Callback::NX_LoadEData, true);
    // The next call moves the key to item 2, then the load of that record fails, so LoadNext
    // answers false.
    EXPECT_FALSE(record.LoadNext());
    // The key keeps the item the host stepped to.
    EXPECT_EQ(record.GetItemNo(), 2);
    EXPECT_FALSE(record.IsLoaded());
}

class CellDetails : public DataRecords {
protected:
    void SetUp() override {
        DataRecords::SetUp();
        // The cell is set after the base SetUp, so every test here starts with a record tied to
        // staff 2, measure 4.
        record.SetCell(&cell);
    }

    // Declared before the record, so the cell is built first and destroyed last, and outlives the
    // record that points to it.
    NCCell cell{/*measure*/ 4, /*staff*/ 2};
    CellDetailRecord record;
};

TEST_F(CellDetails, LoadNextCountsIncisUpToTheFirstGapAndKeepsTheLastOne) {
    // Each record's first byte is ten times its inci, and inci 3 is left out to make a gap.
    for (int16_t inci : {0, 1, 2, 4}) testdb::Put(kTestTag, testdb::Detail(2, 4, inci), Marked(static_cast<uint8_t>(10 * inci)));
    // Same staff, another measure, with the inci that is missing above; a walk that left the cell
    // would reach it.
    testdb::Put(kTestTag, testdb::Detail(2, 5, 3), Marked(99));  // the next cell
    ASSERT_TRUE(record.LoadFirst());
    std::vector<int16_t> incis{record.GetDataID().detail.inci};
    // Each step adds one to the inci and loads that key directly.
    while (record.LoadNext()) {
        incis.push_back(record.GetDataID().detail.inci);
        EXPECT_EQ(record.record[0], 10 * record.GetDataID().detail.inci);
    }
    // The walk stops at the gap, so inci 4 is never reached.
    EXPECT_EQ(incis, (std::vector<int16_t>{0, 1, 2}));
    // The key stays at the last inci that loaded, 2, not the missing 3.
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Detail(2, 4, 2)));
    // The walk stays at the gap; the host's own order is never asked.
    EXPECT_FALSE(record.LoadNext());
    EXPECT_EQ(record.GetDataID().detail.inci, 2);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_NextEData), 0u);
}

TEST_F(CellDetails, LoadNextStopsAtTheLargestInciWithoutWrapping) {
    testdb::Put(kTestTag, testdb::Detail(2, 4, INT16_MAX), Marked(1));
    testdb::Put(kTestTag, testdb::Detail(2, 4, INT16_MIN), Marked(2));
    // The key is set in place, one below the largest inci.
    record.GetDataID() = testdb::Detail(2, 4, INT16_MAX - 1);
    ASSERT_TRUE(record.LoadNext());
    EXPECT_EQ(record.GetDataID().detail.inci, INT16_MAX);
    // One step further would pass the 16-bit range; LoadNext answers false instead of moving on to
    // INT16_MIN, where a record waits to catch a wrap.
    EXPECT_FALSE(record.LoadNext());
    EXPECT_EQ(record.GetDataID().detail.inci, INT16_MAX);
    // The block still holds the INT16_MAX record, so nothing was loaded from INT16_MIN.
    EXPECT_EQ(record.record[0], 1);
}

// ---- Saving, creating and deleting ----

TEST_F(DataRecords, SaveAsWritesUnderTheNewItemWithInciZero) {
    testdb::Put(kTestTag, testdb::Other(2), Marked(20));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(2));
    // An inci other than 0 on the key, which SaveAs must replace.
    record.GetDataID().other.inci = 3;
    record.record[0] = 0xAA;
    // SaveAs(9) sets cmper 9 and inci 0, then writes the block there.
    ASSERT_TRUE(record.SaveAs(9));
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Other(9, 0)));
    EXPECT_EQ(Stored(kTestTag, testdb::Other(9)).at(0), 0xAA);
    // The record under the old key is untouched.
    EXPECT_EQ(Stored(kTestTag, testdb::Other(2)), Marked(20));
}

TEST_F(DataRecords, SaveNewTakesTheItemNumberTheHostWritesBack) {
    // Items 1, 2 and 5 exist; the test database answers 6 for the new one.
    for (uint16_t cmper : {1, 2, 5}) testdb::Put(kTestTag, testdb::Other(cmper), Marked(static_cast<uint8_t>(cmper)));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(2));
    record.record[0] = 0xAA;
    // SaveNew asks the host to create a new item and takes the number it writes back into the key.
    ASSERT_TRUE(record.SaveNew());
    EXPECT_EQ(record.GetItemNo(), 6);
    EXPECT_EQ(Stored(kTestTag, testdb::Other(6)).at(0), 0xAA);
    // The record the object was loaded from is untouched.
    EXPECT_EQ(Stored(kTestTag, testdb::Other(2)), Marked(2));
    const auto* create = LastCall(Callback::NX_CreateEData);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->args[1], AddressOf(&record.GetDataID()));
    // The size created is the declared eight bytes.
    EXPECT_EQ(create->args[3], 8);
    EXPECT_EQ(create->version(), NOTAVO_FRAMEWORK_VERSION);
}

TEST_F(DataRecords, AFailedSaveNewLeavesTheNewItemRequestInTheKey) {
    testdb::Put(kTestTag, testdb::Other(2), Marked(2));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(2));
    record.GetDataID().other.inci = 3;
    simhost::SetCallbackFailing(Callback::NX_CreateEData, true);
    // The call was made, unlike the refusal of a never-loaded object.
    EXPECT_FALSE(record.SaveNew());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CreateEData), 1u);
    // Cmper 65535 asks the host for a new item; the inci is not touched.
    EXPECT_EQ(record.GetItemNo(), 0xFFFF);
    // The inci keeps the 3 set above.
    EXPECT_EQ(record.GetDataID().other.inci, 3);
}

TEST_F(DataRecords, DeleteDataRemovesTheRecordButLeavesTheObjectLoaded) {
    testdb::Put(kTestTag, testdb::Other(4), Marked(40, 6));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(4));
    // The record is removed from the host's store, but the object keeps its block, loaded size,
    // key and loaded state.
    ASSERT_TRUE(record.DeleteData());
    EXPECT_FALSE(IsStored(kTestTag, testdb::Other(4)));
    EXPECT_TRUE(record.IsLoaded());
    EXPECT_EQ(record.GetLoadedSize(), 6);
    EXPECT_EQ(record.GetDataBlock(), record.record);
    EXPECT_EQ(BlockOf(record, 6), Marked(40, 6));
    EXPECT_EQ(KeyBytes(record.GetDataID()), KeyBytes(testdb::Other(4)));
    const auto* deletion = LastCall(Callback::NX_DeleteEData);
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->args[1], AddressOf(&record.GetDataID()));
    EXPECT_EQ(deletion->version(), NOTAVO_FRAMEWORK_VERSION);
    // Nothing left to delete.
    EXPECT_FALSE(record.DeleteData());
}

// ---- Clones ----

struct CloneCase {
    const char* name;
    std::function<std::unique_ptr<__NCBaseData>(uint32_t version)> make;
    // The Dynamic record reads its own tag even with a custom tag set, so its stored tag is
    // kTestTag.
    NXTAG storedTag;  // the tag the class reads with a custom tag set
};
void PrintTo(const CloneCase& c, std::ostream* os) { *os << c.name; }

class Clones : public DataRecords, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(Clones, CopyClassTagKeyVersionAndBytesIntoStorageOfTheirOwn) {
    const CloneCase& c = GetParam();
    const Bytes key{1, 2, 3, 4, 5, 6, 7, 8};
    // The record is put under the tag the class reads, so the load of the source below finds it.
    testdb::Put(c.storedTag, KeyOf(key), Marked(1));
    // The source gets a version other than the framework's, so the clone must copy it to match
    // below.
    std::unique_ptr<__NCBaseData> source = c.make(kOlderVersion);
    source->SetCustomTag(kCustomTag);
    memcpy(source->GetDataID().bytes, key.data(), 8);
    // The key is set directly and loaded without a family's Load, so every class loads the same
    // way.
    ASSERT_TRUE(source->LoadDataBlock());

    std::unique_ptr<__NCBaseData> clone(source->CreateClone());
    ASSERT_NE(clone, nullptr);
    const __NCBaseData& cloneRef = *clone;
    const __NCBaseData& sourceRef = *source;
    // Compares the dynamic types, so the clone must be of the source's own class.
    EXPECT_TRUE(typeid(cloneRef) == typeid(sourceRef));
    EXPECT_EQ(clone->GetCustomTag(), kCustomTag);
    EXPECT_EQ(clone->GetVersion(), kOlderVersion);
    EXPECT_EQ(KeyBytes(clone->GetDataID()), key);
    EXPECT_EQ(clone->GetLoadedSize(), 8);
    EXPECT_EQ(BlockOf(*clone, 8), Marked(1));
    // The clone has its own storage; with a shared block the checks below would see each other's
    // writes.
    ASSERT_NE(clone->GetDataBlock(), source->GetDataBlock());

    // Changing one leaves the other alone.
    Block(*clone)[0] = 0xEE;
    Block(*source)[1] = 0xDD;
    EXPECT_EQ(Block(*source)[0], 1);
    EXPECT_EQ(Block(*clone)[1], 2);

    // The clone outlives its source and saves under the copied tag, key and
    // version.
    source.reset();
    simhost::ClearCallLog();
    ASSERT_TRUE(clone->Save());
    const auto* save = LastCall(Callback::NX_SaveEData);
    ASSERT_NE(save, nullptr);
    // The save uses the tag the clone copied.
    EXPECT_EQ(static_cast<NXTAG>(save->args[0]), c.storedTag);
    EXPECT_EQ(save->version(), kOlderVersion);
    // The byte written into the clone is what gets saved.
    EXPECT_EQ(Stored(c.storedTag, KeyOf(key)).at(0), 0xEE);
}

// Every family with a custom tag; the dynamic record of size 8; and an embedded record copied by
// the base's default copy.
INSTANTIATE_TEST_SUITE_P(
    DataRecords, Clones,
    ::testing::Values(
        CloneCase{"NoInciOther", Make<NoInciRecord, uint32_t>,
                  kCustomTag},
        CloneCase{"InciOther", Make<InciOtherRecord, uint32_t>,
                  kCustomTag},
        CloneCase{"Globals", Make<GlobalsRecord, uint32_t>,
                  kCustomTag},
        CloneCase{"CellDetail", Make<CellDetailRecord, uint32_t>,
                  kCustomTag},
        CloneCase{"Dynamic", [](uint32_t v) { return Make<DynamicRecord>(8, v); },
                  kTestTag},
        CloneCase{"EmbeddedWithDefaultCopy",
                  Make<DefaultCopyRecord, uint32_t>, kCustomTag}),
    [](const ::testing::TestParamInfo<CloneCase>& info) { return std::string(info.param.name); });

TEST_F(DataRecords, TheDefaultCopyTakesTheSourcesLoadedSizeAndDropsTheOldBlock) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10, 6));
    testdb::Put(kTestTag, testdb::Other(2), Marked(20, 8));
    // Loads item 1, six bytes.
    DynamicRecord source;
    ASSERT_TRUE(source.LoadFirst());
    ASSERT_EQ(source.GetLoadedSize(), 6);
    DynamicRecord target;
    target.GetDataID().other.cmper = 2;
    // Loads item 2, eight bytes, into the target's own block.
    ASSERT_TRUE(target.LoadDataBlock());

    // The target's own block goes (a leak shows under the address sanitizer).
    target.CloneFrom(source);
    EXPECT_EQ(target.GetLoadedSize(), 6);
    EXPECT_EQ(BlockOf(target, 6), Marked(10, 6));
    EXPECT_NE(target.GetDataBlock(), source.GetDataBlock());
    // The key is copied too, item 1.
    EXPECT_EQ(target.GetDataID().other.cmper, 1);
}

TEST_F(DataRecords, CloningASourceWhoseLoadFailedCopiesTheKeyButNoBytes) {
    DynamicRecord source;
    // The tag and key are set but no record exists under them.
    source.SetCustomTag(kCustomTag);
    source.GetDataID() = testdb::Other(3, 1);
    ASSERT_FALSE(source.LoadDataBlock());  // no such record; the block stays
    ASSERT_NE(source.GetDataBlock(), nullptr);
    // The clone copies the tag and key but gets no block, since nothing was loaded.
    std::unique_ptr<__NCBaseData> clone(source.CreateClone());
    EXPECT_EQ(clone->GetCustomTag(), kCustomTag);
    EXPECT_EQ(KeyBytes(clone->GetDataID()), KeyBytes(testdb::Other(3, 1)));
    EXPECT_EQ(clone->GetDataBlock(), nullptr);
    EXPECT_FALSE(clone->IsLoaded());
    // The clone is not loaded, so Save refuses without calling the host.
    EXPECT_FALSE(clone->Save());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 0u);
}

// ---- Debug dumps ----

struct DumpCase {
    const char* name;
    MakeRecord make;
    const char* className;
    int32_t loadedSize;
    // The lines each family adds after the base's data block and loaded-size lines.
    const char* familyLines;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class Dumps : public DataRecords, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(Dumps, WriteTheBaseLinesThenTheFamilysLines) {
    const DumpCase& c = GetParam();
    // Records for every case's key, so each factory's load finds one of six bytes.
    testdb::Put(kTestTag, testdb::Other(40000), Marked(1, 6));
    testdb::Put(kTestTag, testdb::Other(5, -1), Marked(2, 6));
    testdb::Put(kTestTag, testdb::Other(3, 0), Marked(3, 6));
    testdb::Put(kTestTag, testdb::Detail(40000, 4, -3), Marked(4, 6));
    std::unique_ptr<__NCBaseData> record = c.make();
    // The size is checked first, since it is part of the expected text.
    ASSERT_EQ(record->GetLoadedSize(), c.loadedSize);
    // The block's address as a signed 32-bit number.
    const int32_t address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(record->GetDataBlock()));
    const std::string expected = std::string("======== DebugDump === Class Name: ") + c.className + " ========\n" +
                                 "Data block:  " + std::to_string(address) + "\n" + "Loaded size:  " +
                                 std::to_string(c.loadedSize) + "\n" + c.familyLines;
    // CapturedStdout runs the dump and answers what it wrote to stdout.
    EXPECT_EQ(CapturedStdout([&] { record->DebugDump(); }), expected);
}

// A DynamicRecord dumps under the base's class name with no family lines; InciOther dumps as
// __NCOther; unloaded records dump a loaded size of 0 and zeros for the cell detail key and cell.
INSTANTIATE_TEST_SUITE_P(
    DataRecords, Dumps,
    ::testing::Values(
        DumpCase{"BaseData",
                 Loaded<DynamicRecord>([](DynamicRecord& record) {
                     // The key is set directly and the block loaded without a family's Load.
                     record.GetDataID() = testdb::Other(40000);
                     return record.LoadDataBlock();
                 }),
                 "__NCBaseData", 6, ""},
        DumpCase{"NoInciOther",
                 Loaded<NoInciRecord>([](NoInciRecord& record) { return record.Load(40000); }),
                 "__NCNoInciOther", 6, "dataid.other.cmper:  40000\n"},
        DumpCase{"InciOther",
                 Loaded<InciOtherRecord>([](InciOtherRecord& record) { return record.Load(5, -1); }),
                 "__NCOther", 6, ""},
        DumpCase{"Globals",
                 Loaded<GlobalsRecord>([](GlobalsRecord& record) { return record.Load(3); }),
                 "__NCGlobals", 6, ""},
        DumpCase{"UnloadedGlobals", Make<GlobalsRecord>, "__NCGlobals",
                 0, ""},
        DumpCase{"CellDetail",
                 Loaded<CellDetailRecord>([](CellDetailRecord& record) {
                     // Static, so the cell outlives the factory; measure 7 shows the dump reads
                     // the cell, not the key, whose cmper2 is 4.
                     static NCCell cell(/*measure*/ 7, /*staff*/ 2);
                     record.SetCell(&cell);
                     record.GetDataID() = testdb::Detail(40000, 4, -3);
                     return record.LoadDataBlock();
                 }),
                 "__NCCellDetail", 6,
                 "_dataid.detail.cmper1 40000\n_dataid.detail.cmper2 4\n_dataid.detail.inci -3\n"
                 "Cell measure:  7\nCell staff:  2\n"},
        DumpCase{"CellDetailWithoutCell", Make<CellDetailRecord>,
                 "__NCCellDetail", 0,
                 "_dataid.detail.cmper1 0\n_dataid.detail.cmper2 0\n_dataid.detail.inci 0\n"
                 "Cell measure:  0\nCell staff:  0\n"}),
    [](const ::testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

// Loads that deliver another size than the record's: a short record leaves no
// bytes of the previous load behind, and a host that claims more bytes than
// the block holds is believed only up to the block.
TEST_F(DataRecords, AShortRecordReadsZerosWhereItEnds) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10));
    // The second record is only three bytes long.
    testdb::Put(kTestTag, testdb::Other(2), Marked(20, 3));
    NoInciRecord record;
    ASSERT_TRUE(record.Load(1));
    // Loads three bytes over the eight of the first record.
    ASSERT_TRUE(record.Load(2));
    EXPECT_EQ(record.GetLoadedSize(), 3);
    // Bytes 3 to 7 read 0, not the 13 to 17 left by the first load.
    EXPECT_EQ(BlockOf(record, 8), (Bytes{20, 21, 22, 0, 0, 0, 0, 0}));
}

TEST_F(DataRecords, AClaimOfMoreBytesThanTheBlockHoldsIsNotBelieved) {
    testdb::Put(kTestTag, testdb::Other(1), Marked(10));
    // This handler fills the whole offered buffer with 7s and claims 4096 bytes were delivered.
    simhost::GetHandlers().NX_LoadEData = [](uint32_t, void*, void* buffer, int32_t* size, uint32_t) -> int16_t {
        // On entry *size holds the capacity offered, so the fill stays inside the block.
        memset(buffer, 7, static_cast<size_t>(*size));
        *size = 4096;
        return 1;
    };
    NoInciRecord record;
    ASSERT_TRUE(record.Load(1));
    // The loaded size is capped at the eight bytes the block holds.
    EXPECT_EQ(record.GetLoadedSize(), 8);
    DynamicRecord dynamic;
    ASSERT_TRUE(dynamic.LoadFirst());
    // The dynamic record's block is capped the same way.
    EXPECT_EQ(dynamic.GetLoadedSize(), 8);
    // A clone copies the loaded bytes: no more than the block holds.
    std::unique_ptr<__NCBaseData> clone(dynamic.CreateClone());
    // The clone copies the capped eight bytes.
    EXPECT_EQ(BlockOf(*clone, 8), Bytes(8, 7));
}
