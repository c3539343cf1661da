// The judges under notavo-validate's checks: the protocol monitor on single
// host calls, the stated invariants on one entry before and after a run, and
// the reading of a plug-in's declaration from its file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/plugin_declaration.h"
#include "simhost/document.h"
#include "validate/invariants.h"
#include "validate/protocol_monitor.h"

namespace {

// Every key uses this entry number, which is why the expected breach texts read "entry 7".
constexpr int32_t kEntry = 7;

// ---- The protocol monitor ------------------------------------------------------

struct CallCase {
    const char* name;
    int16_t (*call)();   // one host call through the handlers
    std::string breach;  // what the monitor must note, "" for nothing
};

// Lets gtest print a failing case by its name alone.
void PrintTo(const CallCase& callCase, std::ostream* out) { *out << callCase.name; }

_dataid Key(int16_t inci) { return simhost::EntryDetailKey(kEntry, inci); }

// Saves `size` bytes of a zeroed 16-byte buffer as the entry's articulation at `inci`, through the
// host's handler table so the installed monitor sees the call. `size` must stay at most 16.
int16_t Save(int16_t inci, int32_t size) {
    uint8_t bytes[16] = {};
    _dataid key = Key(inci);
    return simhost::GetHandlers().NX_SaveEData(NX_TAG_ARTICULATION, &key, bytes, size, NOTAVO_FRAMEWORK_VERSION);
}

int16_t Delete(int16_t inci) {
    _dataid key = Key(inci);
    return simhost::GetHandlers().NX_DeleteEData(NX_TAG_ARTICULATION, &key, NOTAVO_FRAMEWORK_VERSION);
}

// Each case starts from a reset host holding one stored articulation. The monitor is installed
// after that record is put in place, and the host is reset again after the case.
class ProtocolMonitor : public ::testing::TestWithParam<CallCase> {
protected:
    void SetUp() override {
        simhost::Reset();
        // One articulation on the entry: incidence 0 of 10 bytes.
        simhost::CurrentDocument().records.PutRecord(NX_TAG_ARTICULATION, Key(0), EDTArticulation{});
        validate::InstallProtocolMonitor();
    }
    void TearDown() override { simhost::Reset(); }
};

// A case with an empty breach expects the monitor to note nothing. The failure message reads
// front() only when the expectation fails, which is exactly when the list is non-empty.
TEST_P(ProtocolMonitor, NotesTheCallsTheHostCannotHonour) {
    GetParam().call();
    const std::vector<std::string>& breaches = validate::ProtocolBreaches();
    if (GetParam().breach.empty()) {
        EXPECT_TRUE(breaches.empty()) << breaches.front();
    } else {
        // The ASSERT stops the case before front() could be read on an empty list.
        ASSERT_EQ(breaches.size(), 1u);
        EXPECT_EQ(breaches.front(), GetParam().breach);
    }
}

// Incidence 1 was never stored. A size of 6 is shorter than the stored 10 bytes. A size of 12
// differs from the 10 bytes an articulation record has in its layout. Slot 0 names no staff.
INSTANTIATE_TEST_SUITE_P(
    Calls, ProtocolMonitor,
    ::testing::Values(
        CallCase{"SaveOfTheRecord", [] { return Save(0, 10); }, ""},
        CallCase{"DeleteOfTheRecord", [] { return Delete(0); }, ""},
        CallCase{"SaveOfAMissingRecord", [] { return Save(1, 10); },
                 "NX_SaveEData(record 'edIM' of entry 7, incidence 1, 10 bytes): no such record"},
        CallCase{"DeleteOfAMissingRecord", [] { return Delete(1); },
                 "NX_DeleteEData(record 'edIM' of entry 7, incidence 1): no such record"},
        CallCase{
            "SaveShorterThanTheRecord", [] { return Save(0, 6); },
            "NX_SaveEData(record 'edIM' of entry 7, incidence 0, 6 bytes): shorter than the stored record of 10 bytes"},
        CallCase{"SaveOfASizeTheLayoutLacks", [] { return Save(0, 12); },
                 "NX_SaveEData(record 'edIM' of entry 7, incidence 0, 12 bytes): a record of 'edIM' has 10 bytes"},
        CallCase{"FrameOfSlotZero",
                 [] {
                     // The arguments are slot 0, measure 1, layer 0, matching the breach text
                     // below.
                     EXTGF2005a* frame = simhost::GetHandlers().NX_LoadTGF(0, 0, 1, 0, 1, NOTAVO_FRAMEWORK_VERSION);
                     return static_cast<int16_t>(frame == nullptr ? 0 : 1);
                 },
                 "NX_LoadTGF(slot 0, measure 1, layer 0): no such staff"}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// Only the first Delete finds the record, yet the second is counted too, giving 1 save, 2 deletes
// and 0 creates.
TEST(ProtocolMonitorWrites, CountsTheWritesThatReachedTheHost) {
    simhost::Reset();
    simhost::CurrentDocument().records.PutRecord(NX_TAG_ARTICULATION, Key(0), EDTArticulation{});
    validate::InstallProtocolMonitor();
    Save(0, 10);
    Delete(0);
    Delete(0);
    EXPECT_EQ(validate::ProtocolWriteCounts().saves, 1u);
    EXPECT_EQ(validate::ProtocolWriteCounts().deletes, 2u);
    EXPECT_EQ(validate::ProtocolWriteCounts().creates, 0u);
    simhost::Reset();
}

// ---- The invariants ------------------------------------------------------------

// Characters of one font of the known pairs: 46 and 94 make the composite 172.
constexpr int kFirst = 46, kSecond = 94, kComposite = 172;

// Builds a document with font 1 and definitions 1–3 for characters 46, 94 and 172. It holds entry
// 7, whose articulations at incidences 0, 1, … follow `characters` in order.
simhost::Document EntryWith(const std::vector<int>& characters) {
    simhost::Document document;
    document.fonts[1] = "Solvane";
    const int defined[] = {kFirst, kSecond, kComposite};
    for (uint16_t number = 1; number <= 3; ++number) {
        EDTArticulationDef definition{};
        definition.mainFont = 1;
        definition.mainChar = static_cast<uint8_t>(defined[number - 1]);
        document.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), definition);
    }
    EXENTRY entry{};
    entry.entryNumber = kEntry;
    document.entries.Entries(1, 1, 0).push_back(entry);
    for (size_t i = 0; i < characters.size(); ++i) {
        EDTArticulation articulation{};
        // A character other than kFirst or kSecond maps to definition 3, the composite, and the
        // cases use only these three characters.
        articulation.articID = static_cast<int16_t>(characters[i] == kFirst ? 1 : characters[i] == kSecond ? 2 : 3);
        document.records.PutRecord(NX_TAG_ARTICULATION, Key(static_cast<int16_t>(i)), articulation);
    }
    return document;
}

struct InvariantCase {
    const char* name;
    validate::InvariantKind kind;
    std::vector<int> before, after;
    // This flag is passed to JudgeInvariants. As the cases show, it lets a run stop one write
    // short (MergeCaughtHalfWay holds with it) but not two.
    bool oneWriteShort;
    bool holds;
};

void PrintTo(const InvariantCase& invariantCase, std::ostream* out) { *out << invariantCase.name; }

class Invariants : public ::testing::TestWithParam<InvariantCase> {};

// An empty breach text means the stated invariant holds for the entry.
TEST_P(Invariants, JudgeTheEntry) {
    const InvariantCase& row = GetParam();
    const std::string breach =
        validate::JudgeInvariants({row.kind}, EntryWith(row.before), EntryWith(row.after), row.oneWriteShort);
    EXPECT_EQ(breach.empty(), row.holds) << breach;
}

using K = validate::InvariantKind;
// A pair left unmerged, even reordered, still holds, but losing a partner does not. Composite plus
// kSecond is one write short of a merge. The TwoWritesShort case is beyond even the one allowed
// write. Removing a double must keep one copy of its symbol and add nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Invariants,
    ::testing::Values(
        InvariantCase{"MergedPair", K::PairsMerged, {kSecond, kFirst}, {kComposite}, false, true},
        InvariantCase{"MergeLeftUndone", K::PairsMerged, {kFirst, kSecond}, {kSecond, kFirst}, false, true},
        InvariantCase{"MergeLosesThePartner", K::PairsMerged, {kFirst, kSecond}, {kFirst}, false, false},
        InvariantCase{"MergeCaughtHalfWay", K::PairsMerged, {kFirst, kSecond}, {kComposite, kSecond}, false, false},
        InvariantCase{
            "MergeCaughtHalfWayOnceAllowed", K::PairsMerged, {kFirst, kSecond}, {kComposite, kSecond}, true, true},
        InvariantCase{"MergeIsNoSplit", K::PairsSplit, {kFirst, kSecond}, {kComposite}, false, false},
        InvariantCase{"SplitComposite", K::PairsSplit, {kComposite}, {kFirst, kSecond}, false, true},
        InvariantCase{"SplitLosesTheSecond", K::PairsSplit, {kComposite}, {kFirst}, false, false},
        InvariantCase{"SplitDoublesASymbol", K::PairsSplit, {kComposite}, {kFirst, kSecond, kSecond}, false, false},
        InvariantCase{
            "TwoWritesShort", K::PairsSplit, {kComposite}, {kComposite, kFirst, kSecond, kSecond}, true, false},
        InvariantCase{"DoubleRemoved", K::DoublesRemoved, {kFirst, kFirst, kSecond}, {kFirst, kSecond}, false, true},
        InvariantCase{
            "DoubleRemovedWithItsSymbol", K::DoublesRemoved, {kFirst, kFirst, kSecond}, {kSecond}, false, false},
        InvariantCase{"WrongOneRemoved", K::DoublesRemoved, {kFirst, kFirst, kSecond}, {kFirst, kFirst}, false, false},
        InvariantCase{"SymbolAdded", K::DoublesRemoved, {kFirst, kSecond}, {kFirst, kSecond, kSecond}, false, false}),
    [](const ::testing::TestParamInfo<InvariantCase>& info) { return std::string(info.param.name); });

// ---- The declaration in the library file ----------------------------------------

struct DeclarationCase {
    const char* name;
    // These are the raw bytes written as the library file.
    std::string bytes;  // the library file
    // read is what ReadDeclaredInvariants returns. stated means the invariants marker was found.
    // kinds is how many kinds were listed after it.
    bool read;
    bool stated;
    size_t kinds;
};

void PrintTo(const DeclarationCase& declarationCase, std::ostream* out) { *out << declarationCase.name; }

class Declaration : public ::testing::TestWithParam<DeclarationCase> {};

// Writes each case's bytes to a temporary file named after the case, reads its declaration, and
// removes the file.
TEST_P(Declaration, IsReadFromTheFile) {
    const DeclarationCase& row = GetParam();
    const std::string path = ::testing::TempDir() + "declaration_" + row.name + ".bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(path, std::ios::binary) << row.bytes;
    validate::DeclaredInvariants declared;
    std::string error;
    EXPECT_EQ(validate::ReadDeclaredInvariants(path, declared, error), row.read) << error;
    if (row.read) {
        EXPECT_EQ(declared.stated, row.stated);
        EXPECT_EQ(declared.kinds.size(), row.kinds);
    }
    std::remove(path.c_str());
}

// The explicit length of 10 keeps the embedded NUL bytes, which a plain C-string constructor would
// stop at.
const std::string kCode(
    "\x7f"
    "ELF\0\0code",
    10);

// A NUL ends the list of kinds, so the "x" after it in NoKinds is not read, and the list in
// TwoKinds is split at its comma. An unknown kind makes the read fail even though the marker is
// present.
INSTANTIATE_TEST_SUITE_P(
    Files, Declaration,
    ::testing::Values(
        DeclarationCase{"NoText", kCode, true, false, 0},
        DeclarationCase{"NoKinds", kCode + NOTAVO_INVARIANTS_MARKER + std::string(1, '\0') + "x", true, true, 0},
        DeclarationCase{"TwoKinds",
                        kCode + NOTAVO_INVARIANTS_MARKER "articulation-pairs-merged, articulation-doubles-removed" +
                            std::string(1, '\0'),
                        true, true, 2},
        DeclarationCase{"UnknownKind", kCode + NOTAVO_INVARIANTS_MARKER "symbols-sorted" + std::string(1, '\0'), false,
                        true, 0}),
    [](const ::testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

}  // namespace
