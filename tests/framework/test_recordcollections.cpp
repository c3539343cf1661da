// Record collections against the substitute host's record database: loads in
// host order and until the first gap, custom tags on every clone, and removing
// one detail of an entry with the renumbering of the others.
#include <gtest/gtest.h>

#include <vector>

#include "data_fixtures.h"
#include "entry_fixtures.h"
#include "framework/articulations.h"
#include "framework/recordcollections.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Tags for records stored outside kTestTag; the same fixture classes read them once SetCustomTag
// points a collection at one of them.
constexpr NXTAG kOtherTag = MakeTag('O', 'T', 'H', 'R');
constexpr NXTAG kIncidenceTag = MakeTag('I', 'N', 'C', 'I');

using CmperRecord = FixedRecord<__NCNoInciOther>;
using InciRecord = FixedRecord<__NCInciOther>;

// Collections over the fixture's 8-byte record classes, which honour custom
// tags.
class CmperCollection : public __NCCollectionData {
public:
    // The tests static_cast loaded items to CmperRecord and read its bytes, which relies on the
    // collection building its items through this override.
    __NCBaseData* CreateElement(uint32_t version) override { return new CmperRecord(version); }
};

// Same pattern for records keyed by cmper and inci; LoadAllForItem fills it with the incis of one
// cmper.
class InciCollection : public __NCCollectionInciOther {
public:
    __NCBaseData* CreateElement(uint32_t version) override { return new InciRecord(version); }
};

// Every byte is the mark. A test that stores record N with mark N can then tell from record[0]
// which record a clone holds, as the first test does for cmpers 1 to 4.
std::vector<uint8_t> Eight(uint8_t mark) { return std::vector<uint8_t>(8, mark); }

// Lists the cmper of each item's data id in collection order. Each item is dereferenced, so the
// collection must hold no null item when this is called.
std::vector<uint16_t> CmpersOf(const __NCCollectionData& collection) {
    std::vector<uint16_t> cmpers;
    for (int32_t i = 0; i < collection.GetCount(); ++i) cmpers.push_back(collection.GetDataAt(i)->GetDataID().other.cmper);
    return cmpers;
}

// Same walk for the inci half of the id, used on collections filled by LoadAllForItem.
std::vector<int16_t> IncisOf(const __NCCollectionData& collection) {
    std::vector<int16_t> incis;
    for (int32_t i = 0; i < collection.GetCount(); ++i) incis.push_back(collection.GetDataAt(i)->GetDataID().other.inci);
    return incis;
}

// Articulation IDs in collection order. Comparing them shows which host record each object holds
// after a removal.
std::vector<int16_t> IDsOf(const NCArticulations& articulations) {
    std::vector<int16_t> ids;
    for (int32_t i = 0; i < articulations.GetCount(); ++i) ids.push_back(articulations.GetArticulationAt(i)->GetArticID());
    return ids;
}

// The inci each articulation object holds. It must follow the host's renumbering, or a later save
// lands on another record.
std::vector<int16_t> EntryIncisOf(const NCArticulations& articulations) {
    std::vector<int16_t> incis;
    for (int32_t i = 0; i < articulations.GetCount(); ++i) incis.push_back(articulations.GetArticulationAt(i)->GetInci());
    return incis;
}

class RecordCollections : public ::testing::Test {
protected:
    // Reset empties the substitute host's records and call log, so no test sees another's records.
    void SetUp() override { simhost::Reset(); }
};

}  // namespace

TEST_F(RecordCollections, LoadAllKeepsTheHostOrderAndReplacesTheContents) {
    // Stored in number order, then reordered so host order (1, 4, 2, 3) differs from number order.
    // A load that sorted by cmper would give 1, 2, 3, 4.
    for (uint16_t cmper : {1, 2, 3, 4}) Records().Put(kTestTag, simhost::OtherKey(cmper), Eight(static_cast<uint8_t>(cmper)));
    ASSERT_TRUE(Records().SetOrder(kTestTag, {simhost::OtherKey(1), simhost::OtherKey(4), simhost::OtherKey(2),
                                              simhost::OtherKey(3)}));
    CmperCollection collection;
    collection.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    // The second load must replace the four items rather than add to them, which would give eight.
    collection.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(CmpersOf(collection), (std::vector<uint16_t>{1, 4, 2, 3}));
    // Every item is a loaded clone with its own record bytes.
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
        const auto* item = static_cast<const CmperRecord*>(collection.GetDataAt(i));
        // Record N was stored with every byte N, so byte 0 equal to the cmper shows that each
        // clone copied its own record.
        EXPECT_EQ(item->record[0], item->GetDataID().other.cmper);
        EXPECT_TRUE(item->IsLoaded());
    }
}

TEST_F(RecordCollections, ACollectionWithoutItemOneStaysEmpty) {
    // Definitions 2 and 3 exist but 1 does not. The load starts at definition 1, so it finds
    // nothing.
    PutDefinition(2, MakeDefinition(46, 1));
    PutDefinition(3, MakeDefinition(62, 1));
    NCArticulationDefs definitions;
    definitions.Add(new NCArticulationDef);  // a previous load's leftover
    // The leftover added before the load is dropped as well, so the count is 0, not 1.
    definitions.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(definitions.GetCount(), 0);
}

TEST_F(RecordCollections, DefinitionsLoadInHostOrderFromDefinitionOne) {
    // Stored out of number order. The expected sequence 1, 7, 3 follows the storing order, not
    // ascending item numbers.
    PutDefinition(1, MakeDefinition(46, 1));
    PutDefinition(7, MakeDefinition(249, 1));
    PutDefinition(3, MakeDefinition(62, 1));
    NCArticulationDefs definitions;
    definitions.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(definitions.GetCount(), 3);
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {{1, 46}, {7, 249}, {3, 62}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(definitions.GetArticulationDefAt(i)->GetItemNo(), expected[static_cast<size_t>(i)].first);
        // The main symbol character is MakeDefinition's first argument. For example, item 7 must
        // hold 249, which shows that each item carries its own record.
        EXPECT_EQ(definitions.GetArticulationDefAt(i)->GetMainSymbolChar(), expected[static_cast<size_t>(i)].second);
    }
}

TEST_F(RecordCollections, EveryCloneCarriesTheCustomTag) {
    // Records of another tag, read through the same class.
    for (uint16_t cmper : {1, 2}) Records().Put(kOtherTag, simhost::OtherKey(cmper), Eight(0x11));
    // Incis 0 and 1 of cmper 9 under the incidence tag. Nothing is stored under kTestTag, so a
    // count of 2 can only come from the custom tags.
    for (int16_t inci : {0, 1}) Records().Put(kIncidenceTag, simhost::OtherKey(9, inci), Eight(0x22));
    CmperCollection cmpers;
    // The custom tag is set before the load, so every clone the load creates receives it.
    cmpers.SetCustomTag(kOtherTag);
    cmpers.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    InciCollection incis;
    incis.SetCustomTag(kIncidenceTag);
    incis.LoadAllForItem(9, NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(cmpers.GetCount(), 2);
    ASSERT_EQ(incis.GetCount(), 2);
    const std::vector<std::pair<const __NCCollectionData*, NXTAG>> cases = {{&cmpers, kOtherTag},
                                                                            {&incis, kIncidenceTag}};
    for (const auto& c : cases) {
        for (int32_t i = 0; i < c.first->GetCount(); ++i) {
            EXPECT_EQ(c.first->GetDataAt(i)->GetCustomTag(), c.second);
            // Tag() also reports the custom tag on each clone, not the class's own tag.
            EXPECT_EQ(c.first->GetDataAt(i)->Tag(), c.second);
        }
    }
}

TEST_F(RecordCollections, IncidencesLoadUntilTheFirstGap) {
    // Inci 2 is missing, so inci 3 must stay unloaded although it exists.
    for (int16_t inci : {0, 1, 3}) Records().Put(kTestTag, simhost::OtherKey(5, inci), Eight(static_cast<uint8_t>(inci)));
    // Cmper 6 has only inci 2; it is used below for a load that finds no inci 0.
    Records().Put(kTestTag, simhost::OtherKey(6, 2), Eight(0));
    InciCollection collection;
    // A null placeholder that the load must drop; IncisOf dereferences every item.
    collection.Add(nullptr);  // replaced by the load
    collection.LoadAllForItem(5, NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(IncisOf(collection), (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(CmpersOf(collection), (std::vector<uint16_t>{5, 5}));
    // A cmper without inci 0 loads nothing.
    collection.LoadAllForItem(6, NOTAVO_FRAMEWORK_VERSION);
    // Reloading for cmper 6 clears the two items from cmper 5 and adds none.
    EXPECT_EQ(collection.GetCount(), 0);
}

TEST_F(RecordCollections, AnEntryLoadsItsDetailsByInciUntilTheFirstGap) {
    // Entry 30 has incis 0, 1, 2 and 4 with IDs 100 + inci. The gap at 3 stops the load after
    // three details, and entry 31's inci 0 must not be picked up.
    for (int16_t inci : {0, 1, 2, 4}) PutArticulation(30, inci, static_cast<int16_t>(100 + inci));
    PutArticulation(31, 0, 200);
    StandaloneEntry entry(30);
    NCArticulations articulations;
    // The collection loads the details of the entry set here. Without an entry nothing is loaded,
    // as the next test shows.
    articulations.SetEntry(entry.Entry());
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(IDsOf(articulations), (std::vector<int16_t>{100, 101, 102}));
    EXPECT_EQ(EntryIncisOf(articulations), (std::vector<int16_t>{0, 1, 2}));
    for (int32_t i = 0; i < articulations.GetCount(); ++i) {
        // Each detail points back to the same entry object and to its number, 30.
        EXPECT_EQ(articulations.GetArticulationAt(i)->GetEntry(), entry.Entry());
        EXPECT_EQ(articulations.GetArticulationAt(i)->GetEntryNumber(), 30);
    }
}

TEST_F(RecordCollections, AnEntryDetailLoadWithoutEntryKeepsWhatItHeld) {
    PutArticulation(30, 0, 100);
    NCArticulations articulations;
    auto* kept = new NCArticulation;
    articulations.Add(kept);
    // Cleared so that only the calls made by LoadAll are counted.
    simhost::ClearCallLog();
    // No entry was set. LoadAll neither asks the host nor clears the item it holds, although entry
    // 30 has a detail stored.
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(articulations.GetCount(), 1);
    EXPECT_EQ(articulations.GetItemAt(0), kept);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 0u);
}

namespace {

// Three articulations (incis 0, 1, 2 with IDs 100, 101, 102) of entry 40,
// loaded into a collection.
class DestroyItem : public RecordCollections {
protected:
    void SetUp() override {
        RecordCollections::SetUp();
        for (int16_t inci : {0, 1, 2}) PutArticulation(40, inci, static_cast<int16_t>(100 + inci));
        // The flag is set so the tests can check that DestroyItemAt leaves it set, even after the
        // last detail is removed.
        entry.record.flags |= ENTRYFLAG_ARTICULATION;
        articulations.SetEntry(entry.Entry());
        articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
        // ASSERT in SetUp keeps the test body from running on a short collection.
        ASSERT_EQ(articulations.GetCount(), 3);
    }

    StandaloneEntry entry{40};
    NCArticulations articulations;
};

}  // namespace

TEST_F(DestroyItem, RemovingTheMiddleItemRenumbersTheLaterOnes) {
    // Removing inci 1 leaves IDs 100 and 102. The host closes the gap, so 102 moves from inci 2 to
    // inci 1, and its object must follow.
    EXPECT_TRUE(articulations.DestroyItemAt(1));
    EXPECT_EQ(IDsOf(articulations), (std::vector<int16_t>{100, 102}));
    EXPECT_EQ(EntryIncisOf(articulations), (std::vector<int16_t>{0, 1}));
    // The objects name the records the host holds after closing the gap, so a
    // save writes the right one.
    EXPECT_EQ(Records().Count(NX_TAG_ARTICULATION), 2u);
    // The host now stores ID 102 at inci 1, which is the renumbering the objects mirror.
    EXPECT_EQ(StoredArticulation(40, 1).articID, 102);
    NCArticulation* last = articulations.GetArticulationAt(1);
    last->SetVertPos(77);
    // The save goes to the object's updated inci 1, the record the next line reads.
    ASSERT_TRUE(last->Save());
    EXPECT_EQ(StoredArticulation(40, 1).vertPos, 77);
    // Inci 0, which holds 100, is untouched by that save.
    EXPECT_EQ(StoredArticulation(40, 0).vertPos, 0);
    // The entry's articulation flag is left alone.
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_ARTICULATION));
}

TEST_F(DestroyItem, RemovingTheLastRemainingItemAnswersFalse) {
    // Removing inci 2 first leaves 100 and 101. Removing inci 0 then shifts 101 down to inci 0.
    EXPECT_TRUE(articulations.DestroyItemAt(2));
    EXPECT_TRUE(articulations.DestroyItemAt(0));
    EXPECT_EQ(IDsOf(articulations), (std::vector<int16_t>{101}));
    EXPECT_EQ(EntryIncisOf(articulations), (std::vector<int16_t>{0}));
    // Removing the only remaining item answers false, yet both the item and its record are gone.
    EXPECT_FALSE(articulations.DestroyItemAt(0));
    EXPECT_EQ(articulations.GetCount(), 0);
    EXPECT_EQ(Records().Count(NX_TAG_ARTICULATION), 0u);
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_ARTICULATION));
}

TEST_F(DestroyItem, AnIndexOutsideTheCollectionChangesNothing) {
    simhost::ClearCallLog();
    // -1 lies below the range and 3 equals the count. The index streamed after each check names
    // the failing case.
    for (int32_t index : {-1, 3, 1000}) EXPECT_FALSE(articulations.DestroyItemAt(index)) << index;
    // No delete reaches the host for any of the three indexes.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_DeleteEData), 0u);
    EXPECT_EQ(IDsOf(articulations), (std::vector<int16_t>{100, 101, 102}));
    EXPECT_EQ(Records().Count(NX_TAG_ARTICULATION), 3u);
}

TEST_F(DestroyItem, ARefusedDeleteKeepsEveryObjectOnItsOwnRecord) {
    // The host refuses to delete inci 1, so nothing is renumbered in the host.
    Records().FailRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(40, 1), simhost::RecordFault::Fail());
    // On failure the objects keep their incis. Shifting them anyway would point the object for
    // inci 2 at inci 1.
    EXPECT_FALSE(articulations.DestroyItemAt(1));
    EXPECT_EQ(IDsOf(articulations), (std::vector<int16_t>{100, 101, 102}));
    EXPECT_EQ(EntryIncisOf(articulations), (std::vector<int16_t>{0, 1, 2}));
    // A later save of the last articulation still lands on its own record,
    // not on the one in front of it.
    NCArticulation* last = articulations.GetArticulationAt(2);
    last->SetVertPos(55);
    ASSERT_TRUE(last->Save());
    // The save lands on inci 2, while inci 1 still holds 101 with vertPos 0.
    EXPECT_EQ(StoredArticulation(40, 2).vertPos, 55);
    EXPECT_EQ(StoredArticulation(40, 1).articID, 101);
    EXPECT_EQ(StoredArticulation(40, 1).vertPos, 0);
}
