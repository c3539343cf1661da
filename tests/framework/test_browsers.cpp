// Browsers against the substitute host: the record walk and search with their
// pre- and post-processing calls, the cmper-keyed walks, the region walk's
// cell order and early stop, and the note entries a region hands over, packs
// and saves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data_fixtures.h"
#include "framework/articulations.h"
#include "framework/browsers.h"
#include "framework/noteentries.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "test_records.h"

using simhost::Callback;

namespace {

using CmperRecord = FixedRecord<__NCNoInciOther>;
using Events = std::vector<std::string>;

class CmperBrowser : public __NCBrowserNoInciOther {
public:
    __NCBaseData* CreateAnObject() override { return new CmperRecord; }
};

uint16_t CmperOf(__NCBase& object) { return static_cast<CmperRecord&>(object).GetItemNo(); }

// Logs every handler call; Iterate answers from a script (true once it runs
// out), Match accepts one cmper.
class LoggingHandler : public NCIteratorHandler {
public:
    bool PreProcess() override {
        events.push_back("PreProcess");
        return preProcess;
    }
    bool PreProcessIfExist() override {
        events.push_back("PreProcessIfExist");
        return preProcessIfExist;
    }
    void PostProcess() override { events.push_back("PostProcess"); }
    void PostProcessIfExist() override { events.push_back("PostProcessIfExist"); }
    bool Iterate(__NCBase& object) override {
        events.push_back("Iterate " + std::to_string(CmperOf(object)));
        const size_t call = iterated++;
        return call < answers.size() ? answers[call] : true;
    }
    bool Match(__NCBase& object) override {
        events.push_back("Match " + std::to_string(CmperOf(object)));
        return CmperOf(object) == wanted;
    }

    bool preProcess = true;
    bool preProcessIfExist = true;
    std::vector<bool> answers;
    size_t iterated = 0;
    uint16_t wanted = 0;
    Events events;
};

class Browsers : public ::testing::Test {
protected:
    void SetUp() override { simhost::Reset(); }

    // Records of the test tag, in this host order.
    static void PutRecords(std::initializer_list<uint16_t> cmpers) {
        for (uint16_t cmper : cmpers) {
            simhost::CurrentDocument().records.Put(kTestTag, simhost::OtherKey(cmper),
                                                   std::vector<uint8_t>(8, static_cast<uint8_t>(cmper)));
        }
    }
};

}  // namespace

TEST_F(Browsers, RecordWalkCallsPreAndPostProcessingAroundTheRecords) {
    struct Case {
        const char* name;
        bool withRecords;
        bool preProcess;
        bool preProcessIfExist;
        std::vector<bool> answers;
        int32_t result;
        Events events;
    };
    const std::vector<Case> cases = {
        {"declined", true, false, true, {}, 0, {"PreProcess"}},
        {"no records", false, true, true, {}, 0, {"PreProcess", "PostProcess"}},
        {"declined once a record exists", true, true, false, {}, 0,
         {"PreProcess", "PreProcessIfExist", "PostProcess"}},
        {"every record", true, true, true, {}, 3,
         {"PreProcess", "PreProcessIfExist", "Iterate 1", "Iterate 4", "Iterate 2", "PostProcessIfExist",
          "PostProcess"}},
        {"stopped at the second", true, true, true, {true, false}, 1,
         {"PreProcess", "PreProcessIfExist", "Iterate 1", "Iterate 4", "PostProcessIfExist", "PostProcess"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::Reset();
        if (c.withRecords) PutRecords({1, 4, 2});
        LoggingHandler handler;
        handler.preProcess = c.preProcess;
        handler.preProcessIfExist = c.preProcessIfExist;
        handler.answers = c.answers;
        CmperBrowser browser;
        EXPECT_EQ(browser.ForEach(handler), c.result);
        EXPECT_EQ(handler.events, c.events);
    }
}

TEST_F(Browsers, RecordSearchEndsWithPostProcessIfExistOnlyWhenFound) {
    PutRecords({1, 4, 2});
    CmperBrowser browser;
    LoggingHandler finder;
    finder.wanted = 4;
    std::unique_ptr<__NCBase> found(browser.FindFirst(finder));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CmperOf(*found), 4);
    EXPECT_EQ(static_cast<CmperRecord&>(*found).record[0], 4);
    EXPECT_EQ(finder.events, (Events{"PreProcess", "PreProcessIfExist", "Match 1", "Match 4", "PostProcessIfExist"}));

    LoggingHandler missing;
    missing.wanted = 3;
    EXPECT_EQ(browser.FindFirst(missing), nullptr);
    EXPECT_EQ(missing.events,
              (Events{"PreProcess", "PreProcessIfExist", "Match 1", "Match 4", "Match 2", "PostProcess"}));

    LoggingHandler declined;
    declined.preProcess = false;
    EXPECT_EQ(browser.FindFirst(declined), nullptr);
    EXPECT_EQ(declined.events, Events{"PreProcess"});
}

TEST_F(Browsers, ToEndFromWalksOnInHostOrderWithoutPreOrPostProcessing) {
    PutRecords({3, 5, 6, 7});
    CmperBrowser browser;
    LoggingHandler handler;
    handler.answers = {true, true, false};
    EXPECT_EQ(browser.ToEndFrom(5, handler), 2);
    EXPECT_EQ(handler.events, (Events{"Iterate 5", "Iterate 6", "Iterate 7"}));

    LoggingHandler toTheEnd;
    EXPECT_EQ(browser.ToEndFrom(6, toTheEnd), 2);
    LoggingHandler nowhere;
    EXPECT_EQ(browser.ToEndFrom(4, nowhere), 0);
    EXPECT_TRUE(nowhere.events.empty());
}

TEST_F(Browsers, GetCountCountsFromItemZero) {
    CmperBrowser browser;
    PutRecords({1, 2, 3});
    EXPECT_EQ(browser.GetCount(), 0);
    EXPECT_EQ(browser.LoadAnElement(0), nullptr);
    PutRecords({0});  // last in host order
    EXPECT_EQ(browser.GetCount(), 1);
    ASSERT_TRUE(simhost::CurrentDocument().records.SetOrder(
        kTestTag, {simhost::OtherKey(0), simhost::OtherKey(1), simhost::OtherKey(2), simhost::OtherKey(3)}));
    EXPECT_EQ(browser.GetCount(), 4);
    std::unique_ptr<__NCNoInciOther> element(browser.LoadAnElement(2));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetItemNo(), 2);
}

// ---- region walks ----

namespace {

using Cell = std::pair<int32_t, int32_t>;  // measure, staff

// Records the cells it is given; answers false at the given cell (1-based).
class CellLog : public __NCBrowserRegionBase {
public:
    __NCBase* FindFirst(NCIteratorHandler&) override { return nullptr; }
    bool RegionIterateCellHandler(NCCell& cell, NCIteratorHandler&, const NCMusicRegion&) override {
        cells.emplace_back(cell.GetMeasure(), cell.GetStaff());
        return static_cast<int32_t>(cells.size()) != stopAt;
    }
    int32_t stopAt = -1;
    std::vector<Cell> cells;
};

class RegionWalk : public Browsers {
protected:
    void SetUp() override {
        Browsers::SetUp();
        // Slots 1 to 3 hold staves 3, 9, 4: score order differs from number
        // order.
        simhost::CurrentDocument().staffBySlot = {3, 9, 4};
        simhost::CurrentDocument().measureCount = 4;
    }
};

}  // namespace

// Per measure the walk asks for the staves of the start and the end slot and
// for the staff of each slot before its cell.
TEST_F(RegionWalk, VisitsTheSelectedSlotsMeasureByMeasureInScoreOrder) {
    struct WalkCase {
        const char* what;
        int16_t startSlot, endSlot;
        std::vector<Cell> cells;
        size_t slotQuestions;
    };
    const std::vector<WalkCase> cases = {
        {"every slot", 1, 3, {{1, 3}, {1, 9}, {1, 4}, {2, 3}, {2, 9}, {2, 4}}, 10},
        {"the last two slots", 2, 3, {{1, 9}, {1, 4}, {2, 9}, {2, 4}}, 8},
        {"one slot", 2, 2, {{1, 9}, {2, 9}}, 6},
        {"slots in reverse", 3, 1, {}, 4},
        {"an end slot past the score", 2, 5, {}, 4},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        simhost::ClearCallLog();
        EREGION host = HostRegion(1, 0, 2, NCMusicRegion::kEndOfMeasure, c.startSlot, c.endSlot);
        CellLog browser;
        NCIteratorHandler handler;
        EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), static_cast<int32_t>(c.cells.size()));
        EXPECT_EQ(browser.cells, c.cells);
        EXPECT_EQ(simhost::CountCalls(Callback::NX_SlotToInst), c.slotQuestions);
    }
}

TEST_F(RegionWalk, AFalseCellEndsTheWalk) {
    EREGION host = HostRegion(1, 0, 3, NCMusicRegion::kEndOfMeasure, 1, 3);
    CellLog browser;
    browser.stopAt = 3;
    NCIteratorHandler handler;
    EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), 2);
    EXPECT_EQ(browser.cells, (std::vector<Cell>{{1, 3}, {1, 9}, {1, 4}}));
}

// A start slot that names no staff selects nothing in that measure: the
// region no longer fits the score. A measure whose start slot the host names
// again walks as usual.
TEST_F(RegionWalk, AStartSlotWithoutAStaffSelectsNothingInItsMeasure) {
    EREGION host = HostRegion(1, 0, 2, NCMusicRegion::kEndOfMeasure, 3, 3);
    simhost::GetHandlers().NX_SlotToInst = [](int16_t slot, uint16_t, uint32_t) -> int16_t {
        // The first question (measure 1's start) is answered 0.
        return simhost::CountCalls(Callback::NX_SlotToInst) == 1 ? 0 : simhost::CurrentDocument().staffBySlot[slot - 1];
    };
    CellLog browser;
    NCIteratorHandler handler;
    EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), 1);
    EXPECT_EQ(browser.cells, (std::vector<Cell>{{2, 4}}));
}

TEST_F(RegionWalk, WholeDocumentWalkCoversEveryMeasureAndStaff) {
    // Staff 2 above staff 1: every staff is reached, top slot first.
    simhost::CurrentDocument().staffBySlot = {2, 1};
    simhost::CurrentDocument().measureCount = 2;
    CellLog browser;
    NCIteratorHandler handler;
    EXPECT_EQ(browser.ForEach(handler), 4);
    EXPECT_EQ(browser.cells, (std::vector<Cell>{{1, 2}, {1, 1}, {2, 2}, {2, 1}}));
}

// ---- note entries of a region ----

namespace {

struct Handed {
    int32_t measure;
    int32_t staff;
    int32_t entryNumber;
    bool operator==(const Handed& other) const {
        return std::tie(measure, staff, entryNumber) == std::tie(other.measure, other.staff, other.entryNumber);
    }
};
void PrintTo(const Handed& h, std::ostream* os) { *os << "(" << h.measure << "," << h.staff << ",#" << h.entryNumber << ")"; }

// Records the entries handed over; answers false at the given entry (1-based)
// and can mark the first note of every entry deleted.
class EntryLog : public NCIteratorHandler {
public:
    bool Iterate(__NCBase& object) override {
        auto& entry = static_cast<NCNoteEntry&>(object);
        handed.push_back({entry.GetMeasure(), entry.GetStaff(), entry.GetEntryNumber()});
        if (deleteFirstNote && entry.GetCount() > 0) entry.GetNoteAt(0)->_SetDeleted();
        return static_cast<int32_t>(handed.size()) != stopAt;
    }
    int32_t stopAt = -1;
    bool deleteFirstNote = false;
    std::vector<Handed> handed;
};

class NoteEntryWalk : public RegionWalk {
protected:
    void SetUp() override {
        RegionWalk::SetUp();
        // Slots 1 and 2 (the selections below) hold staves 3 and 4.
        simhost::CurrentDocument().staffBySlot = {3, 4, 9};
        simhost::CurrentDocument().shownLayers = {true, true};
    }

    // An entry with two notes (IDs 1 and 2, displacements 1 and 2).
    static void AddEntry(int16_t measure, int16_t staff, int16_t layer, int32_t number, int32_t position) {
        EXENTRY entry{};
        entry.entryNumber = number;
        entry.duration = 256;
        entry.durationPos = position;
        entry.flags = ENTRYFLAG_IS_NOTE;
        entry.noteCount = 2;
        for (int16_t i = 0; i < 2; ++i) {
            entry.notes[i].noteID = static_cast<int16_t>(i + 1);
            entry.notes[i].displacement = static_cast<int16_t>(i + 1);
        }
        simhost::CurrentDocument().entries.Entries(measure, staff, layer).push_back(entry);
    }

    static int16_t StoredNoteCount(int16_t measure, int16_t staff, int16_t layer, size_t index) {
        return simhost::CurrentDocument().entries.Entries(measure, staff, layer).at(index).noteCount;
    }
};

}  // namespace

TEST_F(NoteEntryWalk, HandsOverTheEntriesInsideTheRegionCellByCell) {
    // Measure 1 from position 512, measure 2 up to position 1024.
    AddEntry(1, 3, 0, 10, 256);
    AddEntry(1, 3, 0, 11, 512);
    AddEntry(1, 3, 1, 12, 0);
    AddEntry(1, 3, 1, 13, 768);
    AddEntry(1, 4, 0, 20, 1024);
    AddEntry(1, 9, 0, 90, 1024);  // staff 9, at slot 3, is outside the slots
    AddEntry(2, 3, 0, 30, 1024);
    AddEntry(2, 3, 0, 31, 1536);
    AddEntry(2, 4, 1, 40, 0);
    AddEntry(3, 3, 0, 50, 0);  // a measure outside the region
    EREGION host = HostRegion(1, 512, 2, 1024, 1, 2);
    NCBrowserNoteEntries browser;
    EntryLog handler;
    EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), 4);
    EXPECT_EQ(handler.handed, (std::vector<Handed>{{1, 3, 11}, {1, 3, 13}, {1, 4, 20}, {2, 3, 30}, {2, 4, 40}}));
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
    EXPECT_TRUE(simhost::FrameViolations().empty());
}

TEST_F(NoteEntryWalk, AFalseAnswerEndsTheWalkInsideItsCell) {
    for (int16_t measure : {1, 2}) {
        for (int16_t staff : {3, 4}) {
            for (int32_t i = 0; i < 3; ++i) AddEntry(measure, staff, 0, measure * 100 + staff * 10 + i, i * 256);
        }
    }
    EREGION host = HostRegion(1, 0, 2, NCMusicRegion::kEndOfMeasure, 1, 2);
    NCBrowserNoteEntries browser;
    EntryLog handler;
    handler.stopAt = 8;  // the second entry of the third cell
    EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), 2);
    ASSERT_EQ(handler.handed.size(), 8u);
    EXPECT_EQ(handler.handed.back(), (Handed{2, 3, 231}));
    // No fourth cell was loaded: one frame per shown layer for each of three.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 6u);
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
}

TEST_F(NoteEntryWalk, CellsAreSavedOnlyUnderTheCellSaveFlag) {
    AddEntry(1, 3, 0, 10, 0);
    AddEntry(1, 3, 0, 11, 256);
    AddEntry(1, 4, 0, 20, 0);
    AddEntry(1, 4, 0, 21, 256);
    EREGION host = HostRegion(1, 0, 1, NCMusicRegion::kEndOfMeasure, 1, 2);
    NCBrowserNoteEntries browser;

    EntryLog readOnly;
    readOnly.deleteFirstNote = true;
    EXPECT_EQ(browser.ForEachInRegion(readOnly, NCMusicRegion(&host)), 2);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 0u);
    EXPECT_EQ(StoredNoteCount(1, 3, 0, 0), 2);

    // Saving: every entry handed over was packed before its cell was saved,
    // the cell where the handler stopped included; entries not handed over
    // keep their notes.
    EntryLog saving;
    saving.SetSaveCells(true);
    saving.deleteFirstNote = true;
    saving.stopAt = 1;
    EXPECT_EQ(browser.ForEachInRegion(saving, NCMusicRegion(&host)), 0);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 2u);  // both layers of the first cell
    EXPECT_EQ(StoredNoteCount(1, 3, 0, 0), 1);
    EXPECT_EQ(StoredNoteCount(1, 3, 0, 1), 2);
    EXPECT_EQ(StoredNoteCount(1, 4, 0, 0), 2);
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
}

TEST_F(NoteEntryWalk, FindFirstFindsNothingWithoutAskingTheHandler) {
    AddEntry(1, 3, 0, 10, 0);
    NCBrowserNoteEntries browser;
    LoggingHandler handler;
    simhost::ClearCallLog();
    EXPECT_EQ(browser.FindFirst(handler), nullptr);
    EXPECT_TRUE(handler.events.empty());
    EXPECT_TRUE(simhost::CallLog().empty());
}

namespace {

// For each entry with the articulation flag: switches its first articulation
// to definition 9 and removes its second, as a merging handler does. The cell
// is never saved; the changes reach the host through the records themselves.
class RewriteArticulations : public NCIteratorHandler {
public:
    bool Iterate(__NCBase& object) override {
        auto& entry = static_cast<NCNoteEntry&>(object);
        if ((entry.GetEntryFlags() & ENTRYFLAG_ARTICULATION) == 0) return true;
        NCArticulations articulations;
        articulations.SetEntry(&entry);
        articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
        if (articulations.GetCount() < 2) return true;
        NCArticulation* first = articulations.GetArticulationAt(0);
        first->SetArticID(9);
        first->SetHorzPos(0);
        saved += first->Save() ? 1 : 0;
        articulations.DestroyItemAt(1);
        return true;
    }
    int32_t saved = 0;
};

}  // namespace

TEST_F(NoteEntryWalk, AHandlerChangesArticulationsOfTheEntriesItIsGiven) {
    AddEntry(1, 3, 0, 10, 0);
    AddEntry(1, 3, 0, 11, 256);
    simhost::CurrentDocument().entries.Entries(1, 3, 0)[0].flags |= ENTRYFLAG_ARTICULATION;
    for (int32_t entry : {10, 11}) {
        for (int16_t inci : {0, 1, 2}) {
            EDTArticulation record{};
            record.articID = static_cast<int16_t>(inci + 1);
            record.horzPos = 50;
            simhost::CurrentDocument().records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entry, inci),
                                                   std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&record),
                                                                        reinterpret_cast<uint8_t*>(&record) + sizeof record));
        }
    }
    EREGION host = HostRegion(1, 0, 1, NCMusicRegion::kEndOfMeasure, 1, 1);
    NCBrowserNoteEntries browser;
    RewriteArticulations handler;
    EXPECT_EQ(browser.ForEachInRegion(handler, NCMusicRegion(&host)), 1);
    EXPECT_EQ(handler.saved, 1);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 0u);

    std::vector<std::vector<int16_t>> ids;
    for (int32_t entryNumber : {10, 11}) {
        std::vector<int16_t> entryIDs;
        for (int16_t inci = 0; inci < 10; ++inci) {
            NCArticulation articulation;
            if (!articulation.Load(entryNumber, inci)) break;
            entryIDs.push_back(articulation.GetArticID());
            if (inci == 0) {
                EXPECT_EQ(articulation.GetHorzPos(), entryNumber == 10 ? 0 : 50);
            }
        }
        ids.push_back(entryIDs);
    }
    // Entry 10: the first switched, the second gone, the third moved down.
    EXPECT_EQ(ids, (std::vector<std::vector<int16_t>>{{9, 3}, {1, 2, 3}}));
}
