/*
 * Checks the MEI writer against small host documents built by hand, and its DurationOf and GlyphOf
 * lookups on their own. Most cases add entries to measure 1, staff 1 through the fixture, and put
 * clef, articulation and tuplet records under the keys the writer reads. They then search the text
 * of mei::WriteMei for exact fragments. The entry numbers the fixture hands out become the ids
 * "e1", "e2" and so on in the expected fragments, so a case's expectations rest on the order in
 * which it adds entries. The tuplet and staff cases also show how host layers, staff slots and
 * excerpts choose what is written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "documents/mei/mei_writer.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "symbols/artic_table.h"
#include "symbols/symbol_names.h"

namespace {

// A one-staff, one-measure document with fonts 1 "Solvane" and 2 "Plain
// Text", whose entries the cases add.
class MeiFixture : public ::testing::Test {
protected:
    // Fonts 1 and 2 are named up front because definitions refer to fonts by number. Cases that
    // replace the document must name font 1 again, as the clef loop does.
    MeiFixture() {
        document.fonts[1] = "Solvane";
        document.fonts[2] = "Plain Text";
    }

    // Appends to cell (measure 1, staff 1, layer) and numbers entries 1, 2, 3 in call order
    // through lastNumber. One note is made per displacement, so an empty list gives a rest. The
    // returned reference points into the cell's vector, so callers may set note fields on it right
    // away, but a later push_back to the same cell can move it.
    EXENTRY& AddEntry(int16_t duration, std::vector<int16_t> displacements, int16_t layer = 0, int16_t clef = 0) {
        std::vector<EXENTRY>& entries = document.entries.Entries(1, 1, layer);
        EXENTRY entry;
        // Zeroing the whole record leaves every field the case does not set, such as flags and
        // raiseLower, at zero.
        std::memset(&entry, 0, sizeof entry);
        entry.entryNumber = ++lastNumber;
        entry.duration = duration;
        entry.clef = clef;
        entry.noteCount = static_cast<int16_t>(displacements.size());
        for (size_t i = 0; i < displacements.size(); ++i) entry.notes[i].displacement = displacements[i];
        entries.push_back(entry);
        return entries.back();
    }

    // Only the displacement offset is set. The clef cases show pitch steps above middle C equal
    // displacement plus this offset.
    void PutClef(int16_t number, int16_t offset) {
        EDTClefDef clef{};
        clef.displacementOffset = offset;
        document.records.PutRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(static_cast<uint16_t>(number)), clef);
    }

    // font is a document font number, as named in document.fonts, and character is the code within
    // that font. flags defaults to none.
    void PutDefinition(uint16_t number, uint8_t font, uint8_t character, uint8_t flags = 0) {
        EDTArticulationDef definition{};
        definition.mainFont = font;
        definition.mainChar = character;
        definition.symbolFlags = flags;
        document.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), definition);
    }

    // Places the definition on an entry at the detail key (entry number, incidence). Several
    // articulations of one entry need increasing incidences.
    void PutArticulation(int32_t entry, int16_t inci, int16_t definition) {
        EDTArticulation articulation{};
        articulation.articID = definition;
        document.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entry, inci), articulation);
    }

    // Builds a 30-byte record and writes each field as a 16-bit little-endian word from byte 0,
    // leaving the rest zero. For {3, 512, 2, 512}, 512 becomes bytes 0x00 0x02 at offsets 2 and 3.
    // The fields are read as actual count, unit, normal count, unit.
    void PutTupletDetail(int32_t entry, int16_t inci, std::vector<int16_t> fields) {
        std::vector<uint8_t> bytes(30, 0);
        for (size_t i = 0; i < fields.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
        }
        document.records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(entry, inci), bytes);
    }

    // An empty excerpt writes the whole document.
    std::string Mei(mei::Excerpt excerpt = {}) { return mei::WriteMei(document, excerpt); }

    // The text between the first <layer ...> and the last </layer>.
    std::string Layers(mei::Excerpt excerpt = {}) {
        const std::string text = Mei(excerpt);
        const size_t start = text.find("<layer");
        const size_t end = text.rfind("</layer>");
        // Adding 8 keeps the closing "</layer>" itself. A document without any layer yields an
        // empty string, which makes the find-based expectations fail.
        return start == std::string::npos ? "" : text.substr(start, end + 8 - start);
    }

    simhost::Document document;
    // Counts entries across AddEntry calls. Cases that rebuild the document reset it so ids start
    // again at "e1".
    int32_t lastNumber = 0;
};

// The expected pitches follow steps above C4 = displacement + clef offset. Offset -12 with
// displacement 0 is 12 steps down, which gives e2. Offset 5 with displacement 0 gives a4 while the
// clef falls back to treble.
TEST_F(MeiFixture, PitchesFollowTheClefOfTheEntry) {
    struct Case {
        int16_t clefOffset;
        int16_t displacement;
        const char* pitch;
        const char* clef;
    };
    const Case cases[] = {
        {0, 0, "pname=\"c\" oct=\"4\"", "shape=\"G\" line=\"2\""},
        {0, -1, "pname=\"b\" oct=\"3\"", "shape=\"G\" line=\"2\""},
        {0, 11, "pname=\"g\" oct=\"5\"", "shape=\"G\" line=\"2\""},
        {-12, 0, "pname=\"e\" oct=\"2\"", "shape=\"F\" line=\"4\""},
        {-12, 12, "pname=\"c\" oct=\"4\"", "shape=\"F\" line=\"4\""},
        {-6, 6, "pname=\"c\" oct=\"4\"", "shape=\"C\" line=\"3\""},
        {-8, 1, "pname=\"c\" oct=\"3\"", "shape=\"C\" line=\"4\""},
        {-7, 0, "pname=\"c\" oct=\"3\"", "dis=\"8\" dis.place=\"below\""},
        // An offset of no standard clef: the treble clef, the pitch still right.
        {5, 0, "pname=\"a\" oct=\"4\"", "shape=\"G\" line=\"2\""},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty document so clef 7 and entry e1 do not pile up across
        // cases.
        document = simhost::Document();
        document.fonts[1] = "Solvane";
        PutClef(7, c.clefOffset);
        // Clef number 7 is arbitrary but must match the PutClef key above.
        AddEntry(1024, {c.displacement}, 0, 7);
        const std::string mei = Mei();
        EXPECT_NE(mei.find(c.pitch), std::string::npos) << c.clefOffset << " " << c.displacement << "\n" << mei;
        EXPECT_NE(mei.find(c.clef), std::string::npos) << c.clefOffset << "\n" << mei;
    }
}

// Clef 3 has no record here, so displacement 2 is read with offset 0 and gives e4.
TEST_F(MeiFixture, AClefWithoutDefinitionAddsNothing) {
    AddEntry(1024, {2}, 0, 3);
    EXPECT_NE(Mei().find("pname=\"e\" oct=\"4\""), std::string::npos);
}

TEST_F(MeiFixture, AlterationsAreWrittenWhereTheyDifferFromTheKey) {
    EDTMeasure measure{};
    measure.keySignature = 2;  // D major: f sharp, c sharp
    document.records.PutRecord(NX_TAG_MEASURE, simhost::OtherKey(1), measure);
    // Setting raiseLower through the returned reference works only before the next AddEntry can
    // move the cell's storage.
    AddEntry(1024, {3}).notes[0].raiseLower = 1;   // f sharp, from the key
    AddEntry(1024, {3});                           // f natural
    AddEntry(1024, {4}).notes[0].raiseLower = -1;  // g flat
    // A raised f that matches the key only gets a gestural accidental. An unaltered f against the
    // key is written natural, and a lowered g is written flat.
    const std::string layers = Layers();
    EXPECT_NE(layers.find("pname=\"f\" oct=\"4\" accid.ges=\"s\""), std::string::npos) << layers;
    EXPECT_NE(layers.find("pname=\"f\" oct=\"4\" accid=\"n\""), std::string::npos) << layers;
    EXPECT_NE(layers.find("pname=\"g\" oct=\"4\" accid=\"f\""), std::string::npos) << layers;
    EXPECT_NE(Mei().find("<keySig sig=\"2s\"/>"), std::string::npos);
}

// Units run 1024 to the quarter. Dots add halves: 1024 + 512 + 256 + 128 = 1920 gives three dots.
// A length with no written value, such as 1280, takes the longest plain value that fits, a
// quarter. 100 gives a 64th, and even 1 unit gives "1024".
TEST(MeiDurations, WrittenValuesWithDots) {
    struct Case {
        int32_t units;
        const char* dur;
        int dots;
    };
    const Case cases[] = {
        {4096, "1", 0},
        {2048, "2", 0},
        {1024, "4", 0},
        {512, "8", 0},
        {256, "16", 0},
        {128, "32", 0},
        {8192, "breve", 0},
        {1536, "4", 1},
        {1792, "4", 2},
        {1920, "4", 3},
        {3072, "2", 1},
        {768, "8", 1},
        {6144, "1", 1},
        {4, "1024", 0},
        // No written value: the longest plain value within it.
        {1280, "4", 0},
        {100, "64", 0},
        {1, "1024", 0},
    };
    for (const Case& c : cases) {
        const mei::Duration duration = mei::DurationOf(c.units);
        EXPECT_STREQ(duration.dur, c.dur) << c.units;
        EXPECT_EQ(duration.dots, c.dots) << c.units;
    }
}

// The three entries show the three shapes: no notes makes a rest (1536 is a dotted quarter), one
// note makes a note, and several notes make a chord whose inner notes carry no ids of their own.
TEST_F(MeiFixture, EntriesAreRestsNotesAndChords) {
    AddEntry(1536, {});
    AddEntry(512, {0});
    AddEntry(2048, {0, 2, 4});
    const std::string layers = Layers();
    EXPECT_NE(layers.find("<rest xml:id=\"e1\" dur=\"4\" dots=\"1\"/>"), std::string::npos) << layers;
    EXPECT_NE(layers.find("<note xml:id=\"e2\" dur=\"8\" pname=\"c\" oct=\"4\">"), std::string::npos) << layers;
    EXPECT_NE(layers.find("<chord xml:id=\"e3\" dur=\"2\"><note pname=\"c\" oct=\"4\"/><note pname=\"e\" oct=\"4\"/>"
                          "<note pname=\"g\" oct=\"4\"/></chord>"),
              std::string::npos)
        << layers;
}

// A rest gets no <artic>. Its mark is boxed text placed above the rest and tied to it by startid,
// and the box id joins entry number and incidence, as in "box1-0".
TEST_F(MeiFixture, TheArticulationsOfARestAreBoxedCodes) {
    PutDefinition(1, 1, 46);
    AddEntry(1024, {});
    PutArticulation(1, 0, 1);
    const std::string mei = Mei();
    EXPECT_NE(mei.find("<rest xml:id=\"e1\" dur=\"4\"/>"), std::string::npos) << mei;
    EXPECT_EQ(mei.find("<artic"), std::string::npos) << mei;
    EXPECT_NE(mei.find("box1-0\" staff=\"1\" startid=\"#e1\" place=\"above\"><rend rend=\"box\">Solvane 46<"),
              std::string::npos)
        << mei;
}

// Each case reduces the layer text to a shape string, so the nesting is checked without the
// attributes. The nested case puts the quarter triplet at incidence 0 and the eighth triplet at 1
// on the same entry. Three eighths at 3:2 fill one quarter, and with two quarters that makes the
// three quarters the outer triplet spans.
TEST_F(MeiFixture, TupletsHoldTheEntriesThatFillThem) {
    struct Case {
        const char* name;
        std::vector<int16_t> durations;
        // Tuplet details per entry index: {entry index, actual count, unit, normal count, unit}.
        std::vector<std::vector<int16_t>> tuplets;
        const char* shape;  // T: tuplet opens, N: entry, /: tuplet closes
    };
    const Case cases[] = {
        {"triplet of eighths", {512, 512, 512, 1024}, {{0, 3, 512, 2, 512}}, "TNNN/N"},
        {"quintuplet of sixteenths", {256, 256, 256, 256, 256}, {{0, 5, 256, 4, 256}}, "TNNNNN/"},
        {"a triplet of eighths opening a triplet of quarters",
         {512, 512, 512, 1024, 1024},
         {{0, 3, 1024, 2, 1024}, {0, 3, 512, 2, 512}},
         "TTNNN/NN/"},
        {"a tuplet the measure cuts short", {512, 512}, {{0, 3, 512, 2, 512}}, "TNN/"},
        {"an unusable definition", {512, 512}, {{0, 0, 512, 2, 512}}, "NN"},
    };
    for (const Case& c : cases) {
        document = simhost::Document();
        // Resetting the counter keeps entry numbers aligned with the case's entry indexes plus
        // one.
        lastNumber = 0;
        for (int16_t duration : c.durations) AddEntry(duration, {0});
        std::vector<int16_t> incis(c.durations.size(), 0);
        for (const std::vector<int16_t>& tuplet : c.tuplets) {
            const int32_t entry = tuplet[0] + 1;
            // The per-entry counter gives several tuplets on one entry successive incidences in
            // list order, outermost first.
            PutTupletDetail(entry, incis[static_cast<size_t>(tuplet[0])]++,
                            std::vector<int16_t>(tuplet.begin() + 1, tuplet.end()));
        }
        const std::string layers = Layers();
        std::string shape;
        // Every position is tested, and "<tuplet" never matches "</tuplet", so opening and closing
        // tags are counted apart.
        for (size_t at = 0; at < layers.size(); ++at) {
            if (layers.compare(at, 7, "<tuplet") == 0) shape += 'T';
            if (layers.compare(at, 5, "<note") == 0) shape += 'N';
            if (layers.compare(at, 8, "</tuplet") == 0) shape += '/';
        }
        EXPECT_EQ(shape, c.shape) << c.name << "\n" << layers;
    }
}

TEST_F(MeiFixture, TupletCountsAreThoseOfTheDefinition) {
    for (int i = 0; i < 3; ++i) AddEntry(512, {0});
    // Counts 3 and 2 are expected to come straight from the definition's first and third fields.
    PutTupletDetail(1, 0, {3, 512, 2, 512});
    EXPECT_NE(Layers().find("<tuplet num=\"3\" numbase=\"2\">"), std::string::npos);
}

// The cell's tuplet records stand in for detail records. entryIndex 1 is the second entry of the
// cell, since the tuplet is expected to open just before e2 and close after e4.
TEST_F(MeiFixture, TheCellsTupletRecordsServeWhereTheEntryHasNoDetails) {
    for (int i = 0; i < 4; ++i) AddEntry(512, {0});
    EXTUPLET tuplet;
    std::memset(&tuplet, 0, sizeof tuplet);
    tuplet.entryIndex = 1;
    tuplet.definition[0] = 3;
    // Bytes 2 and 3 form the little-endian word 512, the same layout PutTupletDetail writes. Bytes
    // 6 and 7 give the normal unit the same way.
    tuplet.definition[3] = 2;  // 512
    tuplet.definition[4] = 2;
    tuplet.definition[7] = 2;
    document.entries.Tuplets(1, 1, 0).push_back(tuplet);
    const std::string layers = Layers();
    EXPECT_NE(layers.find("e1\" dur=\"8\" pname=\"c\" oct=\"4\"></note><tuplet num=\"3\" numbase=\"2\"><note "
                          "xml:id=\"e2\""),
              std::string::npos)
        << layers;
    EXPECT_NE(layers.find("e4\" dur=\"8\" pname=\"c\" oct=\"4\"></note></tuplet>"), std::string::npos) << layers;
}

// Staves follow slot order, so host staff 2 is written as MEI staff 1 and, holding no entries,
// gets a measure rest. Host layers 0 and 2 become MEI layers 1 and 3, and the empty host layer 1
// is not written.
TEST_F(MeiFixture, HostLayersBecomeMeiLayersAndAnEmptyStaffARest) {
    document.staffBySlot = {2, 1};
    AddEntry(4096, {0}, 0);
    AddEntry(4096, {4}, 2);
    const std::string mei = Mei();
    // Staff 2 stands first (slot order) and is empty; staff 1 has layers 1 and 3.
    EXPECT_NE(mei.find("<staff n=\"1\"><layer n=\"1\"><mRest/></layer></staff>"), std::string::npos) << mei;
    const size_t second = mei.find("<staff n=\"2\">");
    ASSERT_NE(second, std::string::npos) << mei;
    EXPECT_NE(mei.find("<layer n=\"1\"><note xml:id=\"e1\"", second), std::string::npos) << mei;
    EXPECT_NE(mei.find("<layer n=\"3\"><note xml:id=\"e2\"", second), std::string::npos) << mei;
    EXPECT_EQ(mei.find("<layer n=\"2\""), std::string::npos) << mei;
}

TEST_F(MeiFixture, AHiddenLayerIsDrawnOnlyWhereItHoldsAMarkedEntry) {
    // Host layer 1 is hidden, so its entry e2 is written only when the excerpt marks it.
    document.shownLayers = {true, false};
    AddEntry(4096, {0}, 0);
    AddEntry(4096, {4}, 1);
    EXPECT_EQ(Mei().find("<layer n=\"2\""), std::string::npos);
    mei::Excerpt excerpt;
    excerpt.marked = {2};
    EXPECT_NE(Mei(excerpt).find("<layer n=\"2\"><note xml:id=\"e2\""), std::string::npos);
}

TEST_F(MeiFixture, TheExcerptChoosesStavesMeasuresLabelsAndIds) {
    document.measureCount = 3;
    document.staffBySlot = {1, 2};
    // AddEntry fills cell (1,1,0), and this copies the same entry, number 1, into measure 2, staff
    // 2. That puts it inside the excerpt.
    document.entries.Entries(2, 2, 0).push_back(AddEntry(1024, {0}));
    mei::Excerpt excerpt;
    excerpt.firstMeasure = 2;
    excerpt.lastMeasure = 3;
    excerpt.staves = {2};
    excerpt.labels[2] = "Flute & <solo>";
    excerpt.idPrefix = "m2-after-";
    excerpt.marked = {1};
    // The excerpt keeps measures 2 and 3 and staff 2 only, written as MEI staff 1. It escapes the
    // label, prefixes every id and colours the marked entry 1.
    const std::string mei = Mei(excerpt);
    EXPECT_EQ(mei.find("<measure n=\"1\""), std::string::npos) << mei;
    EXPECT_NE(mei.find("<measure n=\"2\""), std::string::npos) << mei;
    EXPECT_NE(mei.find("<measure n=\"3\""), std::string::npos) << mei;
    EXPECT_EQ(mei.find("<staffDef n=\"2\""), std::string::npos) << mei;
    EXPECT_NE(mei.find("<label>Flute &amp; &lt;solo&gt;</label>"), std::string::npos) << mei;
    EXPECT_NE(mei.find(std::string("xml:id=\"m2-after-e1\" dur=\"4\" color=\"") + mei::kMarkColour + "\""),
              std::string::npos)
        << mei;
}

// Every symbol of the symbol table, and every composite of the pair table
// whose parts it names, is drawn with its glyph; everything else is boxed.
TEST_F(MeiFixture, EachKnownSymbolIsDrawnWithItsGlyph) {
    // Every symbol of the table must give its glyph under both font names.
    for (const symbols::ArticulationSymbol* symbol : symbols::kArticulationSymbols) {
        EXPECT_STREQ(mei::GlyphOf("Solvane", symbol->character), symbol->smuflGlyph) << symbol->name;
        EXPECT_STREQ(mei::GlyphOf("bopline", symbol->character), symbol->smuflGlyph) << symbol->name;
    }
    int composites = 0;
    // A composite row gets a glyph only when both its parts are known symbols, and that glyph must
    // match CompositeGlyphOf for the pair.
    for (const ArticTableRow& row : ArticTable) {
        const char* glyph = mei::GlyphOf(row.fontName, row.compositeChar);
        if (symbols::SymbolOfCharacter(row.firstChar) != nullptr &&
            symbols::SymbolOfCharacter(row.secondChar) != nullptr) {
            ASSERT_NE(glyph, nullptr) << row.fontName << " " << row.compositeChar;
            EXPECT_STREQ(glyph, symbols::CompositeGlyphOf(row.firstChar, row.secondChar));
            ++composites;
        } else {
            EXPECT_EQ(glyph, nullptr) << row.fontName << " " << row.compositeChar;
        }
    }
    // Guards against a table in which no row qualifies, which would let the loop pass without
    // checking any composite.
    EXPECT_GT(composites, 0);
    struct Pair {
        int first, second;
        const char* glyph;
    };
    const Pair pairs[] = {
        {46, 45, "articTenutoStaccatoAbove"},
        {62, 46, "articAccentStaccatoAbove"},
        {94, 46, "articMarcatoStaccatoAbove"},
        {45, 62, "articTenutoAccentAbove"},
    };
    // Composite lookup must not depend on the order of the two parts.
    for (const Pair& pair : pairs) {
        EXPECT_STREQ(symbols::CompositeGlyphOf(pair.first, pair.second), pair.glyph);
        EXPECT_STREQ(symbols::CompositeGlyphOf(pair.second, pair.first), pair.glyph);
    }
    // A pair with an unknown second part, a plain-text font and an unknown character all yield no
    // glyph.
    EXPECT_EQ(symbols::CompositeGlyphOf(46, 94 + 1), nullptr);
    EXPECT_EQ(mei::GlyphOf("Plain Text", 46), nullptr);
    EXPECT_EQ(mei::GlyphOf("Solvane", 125), nullptr);
}

// Definitions 1 and 2 become SMuFL glyphs. Every other case becomes a box whose text names what
// was found: the font name and character, the definition with no character, an unnamed font by
// number, or a missing definition.
TEST_F(MeiFixture, ArticulationsAreGlyphsOrBoxedCodesNeverLeftOut) {
    PutDefinition(1, 1, 46);                            // staccato
    PutDefinition(2, 1, 248);                           // staccato with tenuto
    PutDefinition(3, 1, 125);                           // no known meaning
    PutDefinition(4, 2, 46);                            // not a music font of the table
    PutDefinition(5, 1, 46, NX_ARTICDEF_NO_CHARACTER);  // draws no character
    PutDefinition(6, 9, 46);                            // a font the document does not name
    AddEntry(1024, {0});
    // Incidence 6 names definition 7, which was never put, so it checks the "no definition" box.
    for (int16_t inci = 0; inci < 7; ++inci) PutArticulation(1, inci, static_cast<int16_t>(inci + 1));
    const std::string mei = Mei();
    EXPECT_NE(mei.find("<artic xml:id=\"a1-0\" glyph.auth=\"smufl\" glyph.name=\"articStaccatoAbove\""),
              std::string::npos)
        << mei;
    EXPECT_NE(mei.find("<artic xml:id=\"a1-1\" glyph.auth=\"smufl\" glyph.name=\"articTenutoStaccatoAbove\""),
              std::string::npos)
        << mei;
    const char* boxes[] = {"box1-2\" staff=\"1\" startid=\"#e1\" place=\"above\"><rend rend=\"box\">Solvane 125<",
                           "box1-3\" staff=\"1\" startid=\"#e1\" place=\"above\"><rend rend=\"box\">Plain Text 46<",
                           ">definition 5, no character<", ">font 9 46<", ">no definition 7<"};
    for (const char* box : boxes) EXPECT_NE(mei.find(box), std::string::npos) << box << "\n" << mei;
}

}  // namespace
