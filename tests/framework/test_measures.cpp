// Measures against the substitute host: the flag cases of a measure record,
// both measure-number region layouts chosen by the running host's version,
// pages and layout requests, the measures of a region and the measure browser.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/measures.h"
#include "framework/version.h"
#include "simhost/document.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Every case runs with the version before any handshake, whatever an earlier
// case set.
class Measures : public ::testing::Test {
protected:
    // Each test puts records straight into the current simhost document, then drives NCMeasure,
    // NCMeasureNumberRegion, NCPage, NCMeasures or NCBrowserMeasures over them and checks record
    // bytes, flag words or the host's call log. RunningNotavoVersion is global state that several
    // of these classes read at each call, so a test sets it right before the calls it should
    // affect. SetUp empties the simhost document, and SetUp and TearDown both restore the built-in
    // version, so no records, call counts or version carry from one test to the next.
    void SetUp() override {
        simhost::Reset();
        RunningNotavoVersion = NOTAVO_FRAMEWORK_VERSION;
    }
    // Restoring the version here as well keeps later tests outside this fixture from running under
    // a version that a case left behind.
    void TearDown() override { RunningNotavoVersion = NOTAVO_FRAMEWORK_VERSION; }
};

// Writes a measure record under the key OtherKey(number) without going through NCMeasure, so that
// Load has something to read; apart from the three flag words and the marker byte, every field
// stays zero.
void PutMeasure(int16_t number, uint16_t aux, uint16_t me, uint16_t newFlags) {
    EDTMeasure record{};
    record.auxFlags = aux;
    record.meFlags = me;
    record.newFlags = newFlags;
    record.reserved0[0] = static_cast<uint8_t>(number);  // tells the records apart
    simhost::CurrentDocument().records.PutRecord(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(number)),
                                                 record);
}

// The three flag words of a measure.
struct Words {
    uint16_t aux, me, newFlags;
    bool operator==(const Words& other) const {
        return aux == other.aux && me == other.me && newFlags == other.newFlags;
    }
};

Words WordsOf(const NCMeasure& measure) {
    const EDTMeasure& record = measure.GetRecord();
    return {record.auxFlags, record.meFlags, record.newFlags};
}

// Overwrites all three words, so each case starts from exactly its before state.
void SetWords(NCMeasure& measure, Words words) {
    measure.GetRecord().auxFlags = words.aux;
    measure.GetRecord().meFlags = words.me;
    measure.GetRecord().newFlags = words.newFlags;
}

// Fixed-width hex makes a failed comparison show every word: {0, 0xFF6F, 0} prints as aux 0000 me
// ff6f new 0000, which is 25 characters in a 48-byte buffer.
std::string Hex(Words words) {
    char text[48];
    snprintf(text, sizeof text, "aux %04x me %04x new %04x", words.aux, words.me, words.newFlags);
    return text;
}

}  // namespace

TEST_F(Measures, FlagCasesSetAndReadTheirWords) {
    using M = NCMeasure;
    struct Case {
        const char* what;
        Words before;
        void (*change)(NCMeasure&);
        Words after;
    };
    // The table shows these rules. Key display uses aux bit 0x0020 and me bit 0x0800, and time
    // display uses aux 0x0010 and me 0x0400; states 0, 1 and 2 mean neither bit, me only and aux
    // only. The barline sits in me bits 4-7 and the left barline in the same bits of the new
    // flags. Positioning modes 0, 1 and 2 are codes 4, 0 and 6 in the low three aux bits.
    // Out-of-range values leave the words alone, and each setter touches only its own bits, as the
    // 0xFF0F and 0xFFF8 cases show.
    const std::vector<Case> cases = {
        {"key display 0 clears both bits", {0x0020, 0x0800, 0}, [](M& m) { m.SetKeySignatureDisplay(M::DISPLAYSTATE_NONE); }, {0, 0, 0}},
        {"key display 1 sets the me bit", {0x0020, 0, 0}, [](M& m) { m.SetKeySignatureDisplay(M::DISPLAYSTATE_MEFLAG); }, {0, 0x0800, 0}},
        {"key display 2 clears the me bit", {0, 0x0800, 0}, [](M& m) { m.SetKeySignatureDisplay(M::DISPLAYSTATE_AUXFLAG); }, {0x0020, 0, 0}},
        {"key display 3 changes nothing", {0x0020, 0x0800, 0}, [](M& m) { m.SetKeySignatureDisplay(static_cast<M::DISPLAY_STATES>(3)); }, {0x0020, 0x0800, 0}},
        {"key display -1 changes nothing", {0, 0, 0}, [](M& m) { m.SetKeySignatureDisplay(static_cast<M::DISPLAY_STATES>(-1)); }, {0, 0, 0}},
        {"time display 1", {0x0010, 0, 0}, [](M& m) { m.SetTimeSignatureDisplay(M::DISPLAYSTATE_MEFLAG); }, {0, 0x0400, 0}},
        {"time display 2 keeps the key bits", {0, 0x0C00, 0}, [](M& m) { m.SetTimeSignatureDisplay(M::DISPLAYSTATE_AUXFLAG); }, {0x0010, 0x0800, 0}},
        {"barline 6 into bits 4-7", {0, 0xFF0F, 0}, [](M& m) { m.SetBarline(static_cast<M::BARLINE_STYLES>(6)); }, {0, 0xFF6F, 0}},
        {"barline 0 clears bits 4-7", {0, 0x00F0, 0}, [](M& m) { m.SetBarline(M::BARLINESTYLE_FIRST); }, {0, 0, 0}},
        {"barline 7 changes nothing", {0, 0x0030, 0}, [](M& m) { m.SetBarline(static_cast<M::BARLINE_STYLES>(7)); }, {0, 0x0030, 0}},
        {"left barline 2 in the new flags", {0, 0, 0xFFFF}, [](M& m) { m.SetLeftBarline(static_cast<M::BARLINE_STYLES>(2)); }, {0, 0, 0xFF2F}},
        {"left barline -1 changes nothing", {0, 0, 0x0010}, [](M& m) { m.SetLeftBarline(static_cast<M::BARLINE_STYLES>(-1)); }, {0, 0, 0x0010}},
        {"positioning 0 is code 4", {0x0023, 0, 0}, [](M& m) { m.SetPositioningNotesMode(M::POSITIONINGMODE_0); }, {0x0024, 0, 0}},
        {"positioning 1 is code 0", {0x0027, 0, 0}, [](M& m) { m.SetPositioningNotesMode(M::POSITIONINGMODE_1); }, {0x0020, 0, 0}},
        {"positioning 2 is code 6", {0xFFF8, 0, 0}, [](M& m) { m.SetPositioningNotesMode(M::POSITIONINGMODE_2); }, {0xFFFE, 0, 0}},
        {"positioning 3 changes nothing", {0x0001, 0, 0}, [](M& m) { m.SetPositioningNotesMode(static_cast<M::POSITIONING_MODES>(3)); }, {0x0001, 0, 0}},
        {"full names ignored on this host", {0, 0, 0}, [](M& m) { m.SetShowFullNames(true); }, {0, 0, 0}},
        {"raw aux flag", {0x0001, 0, 0}, [](M& m) { m._SetAuxFlag(0x8001, true); }, {0x8001, 0, 0}},
        {"raw me flag cleared", {0, 0xFFFF, 0}, [](M& m) { m._SetMeFlag(0x00F0, false); }, {0, 0xFF0F, 0}},
        {"raw new flag", {0, 0, 0}, [](M& m) { m._SetNewFlag(0x4000, true); }, {0, 0, 0x4000}},
    };
    // A fresh NCMeasure for each case keeps one case's setter from carrying into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NCMeasure measure;
        SetWords(measure, c.before);
        c.change(measure);
        EXPECT_EQ(Hex(WordsOf(measure)), Hex(c.after));
    }
}

TEST_F(Measures, FlagCasesReadBack) {
    struct Case {
        const char* what;
        Words words;
        NCMeasure::DISPLAY_STATES key, time;
        NCMeasure::BARLINE_STYLES barline, leftBarline;
        NCMeasure::POSITIONING_MODES positioning;
    };
    using M = NCMeasure;
    // The getters undo the setters, with two extra rules. When both the aux bit and the me bit of
    // a display are set, the aux bit wins and the state reads 2. A stored barline that the setter
    // would refuse, such as 7, 9 or 15, reads as style 0. Positioning code 4 reads as mode 0, code
    // 0 as mode 1, and both 3 and 6 read as mode 2.
    const std::vector<Case> cases = {
        {"nothing set (code 0 is mode 1)", {0, 0, 0}, M::DISPLAYSTATE_NONE, M::DISPLAYSTATE_NONE, M::BARLINESTYLE_FIRST, M::BARLINESTYLE_FIRST, M::POSITIONINGMODE_1},
        {"the aux bit wins over the me bit", {0x0030, 0x0C00, 0}, M::DISPLAYSTATE_AUXFLAG, M::DISPLAYSTATE_AUXFLAG, M::BARLINESTYLE_FIRST, M::BARLINESTYLE_FIRST, M::POSITIONINGMODE_1},
        {"me bits alone", {0x0004, 0x0C60, 0x0050}, M::DISPLAYSTATE_MEFLAG, M::DISPLAYSTATE_MEFLAG, static_cast<M::BARLINE_STYLES>(6), static_cast<M::BARLINE_STYLES>(5), M::POSITIONINGMODE_0},
        {"stored barlines 7 and 15 read as 0", {0x0006, 0x0070, 0x00F0}, M::DISPLAYSTATE_NONE, M::DISPLAYSTATE_NONE, M::BARLINESTYLE_FIRST, M::BARLINESTYLE_FIRST, M::POSITIONINGMODE_2},
        {"stored barline 9 reads as 0; code 3 reads as mode 2", {0x0003, 0x0090, 0x0090}, M::DISPLAYSTATE_NONE, M::DISPLAYSTATE_NONE, M::BARLINESTYLE_FIRST, M::BARLINESTYLE_FIRST, M::POSITIONINGMODE_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NCMeasure measure;
        SetWords(measure, c.words);
        EXPECT_EQ(measure.GetKeySignatureDisplay(), c.key);
        EXPECT_EQ(measure.GetTimeSignatureDisplay(), c.time);
        EXPECT_EQ(measure.GetBarline(), c.barline);
        EXPECT_EQ(measure.GetLeftBarline(), c.leftBarline);
        EXPECT_EQ(measure.GetPositioningNotesMode(), c.positioning);
    }
}

TEST_F(Measures, ShowFullNamesOnlyOnHostsAbove0x0FFFFFFF) {
    struct Case {
        uint32_t host;
        bool known;
    };
    // Hosts 0x0F000200 and 0x0FFFFFFF are at or under the limit, and 0x10000000 is just above it.
    // At or under the limit, the setter writes nothing, the getter answers false even when aux bit
    // 0x0800 is set by hand, and clearing leaves that bit in place. Above the limit, the setter
    // sets and clears 0x0800 and the getter reads it.
    for (const Case c : {Case{0x0F000200, false}, Case{0x0FFFFFFF, false}, Case{0x10000000, true}}) {
        SCOPED_TRACE(c.host);
        RunningNotavoVersion = c.host;
        NCMeasure measure;
        measure.SetShowFullNames(true);
        EXPECT_EQ(measure.GetRecord().auxFlags, c.known ? 0x0800 : 0);
        measure.GetRecord().auxFlags = 0x0800;
        EXPECT_EQ(measure.GetShowFullNames(), c.known);
        measure.SetShowFullNames(false);
        EXPECT_EQ(measure.GetRecord().auxFlags, c.known ? 0 : 0x0800);
    }
}

TEST_F(Measures, LoadsSavesAndClonesWithoutTheCompanion) {
    PutMeasure(3, 0x0020, 0x0060, 0);
    NCMeasure measure;
    // A measure record loads as 26 bytes; aux 0x0020 with me 0x0060 reads as key display 2 and
    // barline 6.
    ASSERT_TRUE(measure.Load(3));
    EXPECT_EQ(measure.GetLoadedSize(), 26);
    EXPECT_EQ(measure.GetKeySignatureDisplay(), NCMeasure::DISPLAYSTATE_AUXFLAG);
    EXPECT_EQ(measure.GetBarline(), 6);
    EXPECT_EQ(measure.CreateBeatChart(true), nullptr);

    measure.SetCompanion(new NCMeasure);  // deleted with the measure (checked by the sanitizer)
    // The clone keeps item 3 and the 26-byte size but not the companion, which stays owned by
    // measure alone.
    std::unique_ptr<__NCBaseData> clone(measure.CreateClone());
    auto* copy = dynamic_cast<NCMeasure*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCompanion(), nullptr);
    EXPECT_EQ(copy->GetItemNo(), 3);
    EXPECT_EQ(copy->GetLoadedSize(), 26);

    copy->SetBarline(static_cast<NCMeasure::BARLINE_STYLES>(2));
    // The clone also saves under item 3; the original's record in memory keeps barline 6 until
    // Load(3) reads the saved bytes.
    ASSERT_TRUE(copy->Save());
    EXPECT_EQ(measure.GetBarline(), 6) << "the clone has storage of its own";
    ASSERT_TRUE(measure.Load(3));
    EXPECT_EQ(measure.GetBarline(), 2);
}

TEST_F(Measures, RegionLayoutFollowsTheRunningVersionAtEachCall) {
    // The same region in both layouts: measures 4 to 12, numbered from 1.
    std::vector<uint8_t> longRecord(196, 0xAA), oldRecord(88, 0xBB);
    simhost::EncodeMeasureNumberRegion(0x0F000000, {4, 12, 1}, longRecord);
    simhost::EncodeMeasureNumberRegion(0x0E000000, {5, 20, 3}, oldRecord);
    EXPECT_EQ(longRecord[134], 13) << "end measure stored + 1";
    EXPECT_EQ(longRecord[140], 0) << "start number stored - 1";
    // The old layout keeps the end measure at byte 8 and the start number at byte 16, with the
    // same plus-one and minus-one shifts, so 20 is stored as 21 and 3 as 2.
    EXPECT_EQ(oldRecord[8], 21);
    EXPECT_EQ(oldRecord[16], 2);

    struct Case {
        uint32_t host;
        int32_t size;
        const std::vector<uint8_t>* record;
        int16_t start, end, number;
    };
    // The versions alternate between the layouts and cover both sides of the 0x0F000000 boundary,
    // with 0x0EFFFFFF still reading the 88-byte form. Since one region object serves every case,
    // the sizes and fields only come out right if DataSize, Load and Save consult
    // RunningNotavoVersion at each call.
    const std::vector<Case> cases = {
        {0x0F000200, 196, &longRecord, 4, 12, 1},
        {0x0E000000, 88, &oldRecord, 5, 20, 3},
        {0x0F000000, 196, &longRecord, 4, 12, 1},
        {0x0EFFFFFF, 88, &oldRecord, 5, 20, 3},
    };
    NCMeasureNumberRegion region;  // one object across every case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        RunningNotavoVersion = c.host;
        // Putting the record back undoes the previous case's save before this case loads.
        simhost::CurrentDocument().records.Put(NX_TAG_MEASNUM_REGION, simhost::OtherKey(1), *c.record);
        EXPECT_EQ(region.DataSize(), c.size);
        ASSERT_TRUE(region.Load(1));
        EXPECT_EQ(region.GetLoadedSize(), c.size);
        EXPECT_EQ(region.GetStartMeasure(), c.start);
        EXPECT_EQ(region.GetEndMeasure(), c.end);
        EXPECT_EQ(region.GetStartNumber(), c.number);
        EXPECT_TRUE(region.ContainsMeasure(c.start));
        EXPECT_TRUE(region.ContainsMeasure(c.end));
        EXPECT_FALSE(region.ContainsMeasure(static_cast<int16_t>(c.start - 1)));
        EXPECT_FALSE(region.ContainsMeasure(static_cast<int16_t>(c.end + 1)));

        // Saved in the same layout, other bytes carried.
        region.SetEndMeasure(30);
        region.SetStartNumber(10);
        // Save keeps the running version's layout. The first and last bytes still match the loaded
        // record, which shows that bytes the region does not interpret are carried over.
        ASSERT_TRUE(region.Save());
        const std::vector<uint8_t>& saved = *simhost::CurrentDocument().records.Find(NX_TAG_MEASNUM_REGION, simhost::OtherKey(1));
        ASSERT_EQ(saved.size(), static_cast<size_t>(c.size));
        simhost::MeasureNumberRegion fields;
        ASSERT_TRUE(simhost::DecodeMeasureNumberRegion(c.host, saved, fields));
        EXPECT_EQ(fields.endMeasure, 30);
        EXPECT_EQ(fields.startNumber, 10);
        EXPECT_EQ(saved[0], c.record->at(0));
        EXPECT_EQ(saved.back(), c.record->back());

        std::unique_ptr<__NCBaseData> clone(region.CreateClone());
        auto* copy = dynamic_cast<NCMeasureNumberRegion*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetLoadedSize(), c.size);
        EXPECT_EQ(copy->GetEndMeasure(), 30);
    }
}

TEST_F(Measures, RegionStoresShiftedValuesAndWrapsAt16Bits) {
    NCMeasureNumberRegion region;
    region.SetEndMeasure(12);
    region.SetStartNumber(1);
    // A new region under the default version uses the offsets of the 196-byte layout: 12 is stored
    // as 13 at byte 134, and 1 as 0 at byte 140.
    int16_t stored;
    memcpy(&stored, region.GetBytes() + 134, sizeof stored);
    EXPECT_EQ(stored, 13);
    memcpy(&stored, region.GetBytes() + 140, sizeof stored);
    EXPECT_EQ(stored, 0);
    // 32767 + 1 does not fit the 16-bit field, so it is stored wrapped, and the read's minus one
    // wraps it back to 32767; -32768 round-trips the same way.
    region.SetEndMeasure(32767);
    EXPECT_EQ(region.GetEndMeasure(), 32767);
    region.SetStartNumber(-32768);
    EXPECT_EQ(region.GetStartNumber(), -32768);
}

TEST_F(Measures, PageUpdatesItsLayoutAndReloads) {
    EDTPage record{};
    record.firstSystem = 4;
    simhost::CurrentDocument().records.PutRecord(NX_TAG_PAGE, simhost::OtherKey(2), record);
    NCPage page;
    ASSERT_TRUE(page.Load(2));
    EXPECT_EQ(page.GetFirstSystem(), 4);
    // UpdateLayout(true) logs a layout request for page 2 and reloads the page, whose firstSystem
    // stays 4; the request from NCStaffSystems is logged after it.
    EXPECT_TRUE(page.UpdateLayout(true));
    EXPECT_EQ(page.GetFirstSystem(), 4);
    EXPECT_TRUE(NCStaffSystems().UpdateFullLayout());
    const std::vector<simhost::LayoutUpdate> expected = {{2, 1}, {1, 0}};
    EXPECT_EQ(simhost::CurrentDocument().layoutUpdates, expected);

    // A page that is gone: the request is made, the reload answers false.
    NCPage missing;
    // Only the item number is set, so this page was never loaded and has no record under key 5;
    // the request is still logged, but the reload fails.
    missing.GetDataID().other.cmper = 5;
    EXPECT_FALSE(missing.UpdateLayout(false));
    EXPECT_EQ(simhost::CurrentDocument().layoutUpdates.size(), 3u);
}

TEST_F(Measures, LoadRegionClonesTheMeasuresThatLoad) {
    for (int16_t number : {0, 3, 5, 6}) PutMeasure(number, 0, static_cast<uint16_t>(number << 4), 0);
    struct Case {
        const char* what;
        int16_t start, end;
        std::vector<uint16_t> loaded;
    };
    const std::vector<Case> cases = {
        {"measure 4 is missing", 3, 5, {3, 5}},
        {"one measure", 6, 6, {6}},
        {"an empty region asks for measure 0 only", 0, 0, {0}},
        {"nothing loads", 7, 9, {}},
    };
    // One NCMeasures object serves every case, and each case expects exactly its own list, so
    // LoadRegion must replace whatever the previous region left.
    NCMeasures measures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EREGION record{};
        record.startMeas = c.start;
        record.endMeas = c.end;
        NCMusicRegion region(&record);
        simhost::ClearCallLog();
        measures.LoadRegion(region, NOTAVO_FRAMEWORK_VERSION);
        std::vector<uint16_t> loaded;
        for (int32_t i = 0; i < measures.GetCount(); ++i) loaded.push_back(measures.GetMeasureAt(i)->GetItemNo());
        EXPECT_EQ(loaded, c.loaded);
        // There is one NX_LoadEData call for each measure from start to end, whether it loads or
        // not: 3..5 asks three times and keeps two, and 7..9 asks three times and keeps none.
        const int32_t asked = c.start == 0 && c.end == 0 ? 1 : c.end - c.start + 1;
        EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), static_cast<size_t>(asked));
    }
}

TEST_F(Measures, BrowserHandsEveryMeasureOverInHostOrder) {
    for (int16_t number : {2, 1, 3}) PutMeasure(number, 0, 0, 0);
    class Collect : public NCIteratorHandler {
    public:
        // The reference cast throws std::bad_cast for anything that is not an NCMeasure, which
        // fails the test; returning true lets the walk move on past measure 1.
        bool Iterate(__NCBase& object) override {
            auto& measure = dynamic_cast<NCMeasure&>(object);
            numbers.push_back(measure.GetItemNo());
            return true;
        }
        std::vector<uint16_t> numbers;
    } collect;
    NCBrowserMeasures browser;
    EXPECT_STREQ(browser.ClassName(), "NCBrowserMeasures");
    // Measure 2 was stored before measure 1, and the walk that starts at measure 1 never reaches
    // it.
    browser.ForEach(collect);
    // The walk starts at measure 1 and follows the host order from there.
    EXPECT_EQ(collect.numbers, (std::vector<uint16_t>{1, 3}));
}
