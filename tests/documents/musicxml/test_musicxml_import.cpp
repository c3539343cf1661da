// MusicXML import: small scores written here, one per behaviour, against the
// records the host document gets; the refusals as a table; compressed files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "documents/musicxml/musicxml_import.h"
#include "documents/scorefile/score_file.h"
#include "pdk/entry_flags.h"
#include "pdk/measure_fields.h"
#include "pdk/packed_value.h"
#include "simhost/document.h"
#include "simhost/measures.h"

namespace {

// Wraps parts in a partwise score root, so helpers can be nested to build a whole file in one
// expression.
std::string MxScore(const std::string& parts) {
    return "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\">" + parts + "</score-partwise>";
}
// Parts default to id "P1", which is the id refusal messages name.
std::string MxPart(const std::string& measures, const char* id = "P1") {
    return std::string("<part id=\"") + id + "\">" + measures + "</part>";
}
std::string MxMeasure(const std::string& body, const char* number = "1") {
    return std::string("<measure number=\"") + number + "\">" + body + "</measure>";
}
// An <attributes> holding only <divisions>. Cases that need a clef or time signature write their
// own <attributes>.
std::string MxDivisions(int divisions) {
    return "<attributes><divisions>" + std::to_string(divisions) + "</divisions></attributes>";
}
// "C4", "F#5", "Bb3".
std::string MxPitch(const std::string& name) {
    // Only three-character names carry an alteration: '#' gives 1 and any other middle character
    // gives -1. The octave is the last character, so "Bb3" becomes step B, alter -1, octave 3.
    std::string alter = name.size() == 3 ? (name[1] == '#' ? "<alter>1</alter>" : "<alter>-1</alter>") : "";
    return std::string("<pitch><step>") + name[0] + "</step>" + alter + "<octave>" + name.back() + "</octave></pitch>";
}
// more is placed after <duration>, where ties, voices, staves, notations and time modifications
// go.
std::string MxNote(const std::string& pitch, int duration, const std::string& more = "") {
    return "<note>" + MxPitch(pitch) + "<duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}
// <chord/> comes first so the note joins the entry of the note before it.
std::string MxChordNote(const std::string& pitch, int duration, const std::string& more = "") {
    return "<note><chord/>" + MxPitch(pitch) + "<duration>" + std::to_string(duration) + "</duration>" + more +
           "</note>";
}
std::string MxRest(int duration, const std::string& more = "") {
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}
std::string MxMarks(const std::string& marks) {
    return "<notations><articulations>" + marks + "</articulations></notations>";
}
// kind is "backup" or "forward". Both take a <duration> in the current divisions.
std::string MxMove(const char* kind, int duration) {
    return std::string("<") + kind + "><duration>" + std::to_string(duration) + "</duration></" + kind + ">";
}

// One part of one measure (divisions 1 unless the body sets its own).
std::string MxOneMeasure(const std::string& body) { return MxScore(MxPart(MxMeasure(MxDivisions(1) + body))); }

struct MxImported {
    bool ok = false;
    std::string error;
    simhost::Document document;
    musicxml::ImportReport report;
};

// The file name is only used as the prefix of error messages, which the refusal tests match as
// "score.musicxml: ".
MxImported MxImport(const std::string& xml) {
    MxImported result;
    result.ok = musicxml::ImportMusicXml(xml, "score.musicxml", result.document, result.report, result.error);
    return result;
}

// Narrows the int arguments to the host's 16-bit measure, staff and layer numbers.
const std::vector<EXENTRY>& MxCell(simhost::Document& document, int measure, int staff, int layer) {
    return document.entries.Entries(static_cast<int16_t>(measure), static_cast<int16_t>(staff),
                                    static_cast<int16_t>(layer));
}

// The records of one tag saved as details of an entry, incidences in order.
std::vector<std::vector<uint8_t>> MxEntryDetails(const simhost::Document& document, uint32_t tag, int32_t entryNumber) {
    // Reads incidences from 0 upward and stops at the first missing one, so records after a gap
    // would not be seen.
    std::vector<std::vector<uint8_t>> details;
    for (int16_t inci = 0;; ++inci) {
        const std::vector<uint8_t>* bytes = document.records.Find(tag, simhost::EntryDetailKey(entryNumber, inci));
        if (bytes == nullptr) return details;
        details.push_back(*bytes);
    }
}

// The signed 16-bit word at a byte offset of a record.
int MxWord(const std::vector<uint8_t>& record, size_t offset) {
    // A short record fails the test and reads as 0 instead of being read past its end.
    if (record.size() < offset + sizeof(int16_t)) {
        ADD_FAILURE() << "a record of " << record.size() << " bytes has no word at " << offset;
        return 0;
    }
    return pdk::ReadPacked<int16_t>(record.data(), offset);
}

// The definition numbers of an entry's articulations, incidences in order.
std::vector<int> MxArticulations(const simhost::Document& document, int32_t entryNumber) {
    std::vector<int> definitions;
    for (const auto& record : MxEntryDetails(document, NX_TAG_ARTICULATION, entryNumber)) {
        // The word at offset 0 of an articulation record is its definition number.
        definitions.push_back(MxWord(record, 0));
    }
    return definitions;
}

// Position and duration of each entry of a cell; -duration for a rest.
std::vector<std::pair<int, int>> MxTimes(const std::vector<EXENTRY>& cell) {
    // A rest is told from a note by ENTRYFLAG_IS_NOTE, and its duration is negated. A quarter rest
    // at the fourth beat becomes {3072, -1024}.
    std::vector<std::pair<int, int>> times;
    for (const EXENTRY& entry : cell) {
        bool note = (entry.flags & ENTRYFLAG_IS_NOTE) != 0;
        times.emplace_back(pdk::Unpacked(entry.durationPos),
                           note ? pdk::Unpacked(entry.duration) : -pdk::Unpacked(entry.duration));
    }
    return times;
}

// ---------------------------------------------------------------------------

struct MxTimingCase {
    const char* name;
    std::string measure;
    std::vector<std::pair<int, int>> layer0;  // position, duration (negative: rest)
};

// Positions and durations are expected in host units of 1024 to the quarter. For example, 4
// divisions at 8 per quarter is 512, and a divisions change mid-measure rescales only later notes.
// A forward within a voice becomes a rest, while a backup then a forward of equal length cancels
// out. Triplet eighths keep 512 as written but start at 1024/3 rounded, so 341 and 683.
TEST(MusicXmlImportTiming, PositionsAndDurationsInHostUnits) {
    const MxTimingCase cases[] = {
        {"divisions 1: quarters",
         MxDivisions(1) + MxNote("C4", 1) + MxNote("D4", 2) + MxRest(1),
         {{0, 1024}, {1024, 2048}, {3072, -1024}}},
        {"divisions 8: eighths and a dotted quarter",
         MxDivisions(8) + MxNote("C4", 4) + MxNote("D4", 12),
         {{0, 512}, {512, 1536}}},
        {"divisions change inside the measure",
         MxDivisions(2) + MxNote("C4", 2) + MxDivisions(4) + MxNote("D4", 2) + MxNote("E4", 4),
         {{0, 1024}, {1024, 512}, {1536, 1024}}},
        {"a forward inside a voice becomes a rest",
         MxDivisions(1) + MxNote("C4", 1) + MxMove("forward", 2) + MxNote("D4", 1),
         {{0, 1024}, {1024, -2048}, {3072, 1024}}},
        {"backup and forward reach the same place",
         MxDivisions(1) + MxNote("C4", 2) + MxMove("backup", 2) + MxMove("forward", 2) + MxNote("D4", 2),
         {{0, 2048}, {2048, 2048}}},
        {"triplets keep their written value, positions the elapsed time",
         MxDivisions(3) +
             MxNote("C4", 1,
                    "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                    "</time-modification>") +
             MxNote("D4", 1,
                    "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                    "</time-modification>") +
             MxNote("E4", 1,
                    "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                    "</time-modification>") +
             MxNote("F4", 3),
         {{0, 512}, {341, 512}, {683, 512}, {1024, 1024}}},
        {"a decimal duration",
         MxDivisions(4) + MxNote("C4", 2) + "<note>" + MxPitch("D4") + "<duration>1.5</duration></note>",
         {{0, 512}, {512, 384}}},
        {"grace notes are left out",
         MxDivisions(1) + "<note><grace/>" + MxPitch("B4") + "</note>" + MxNote("C4", 1),
         {{0, 1024}}},
    };
    for (const MxTimingCase& row : cases) {
        // Each row's body becomes the single measure of part P1, and layer 0 of staff 1 is
        // checked.
        MxImported imported = MxImport(MxScore(MxPart(MxMeasure(row.measure))));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 0)), row.layer0) << row.name;
    }
}

// Voice 2 begins 2 divisions in after the backup, so layer 1 opens with a 2048-unit rest the
// import adds. It is counted both as a gap rest and among the rests.
TEST(MusicXmlImportTiming, VoiceThatStartsLateGetsALeadingRestAndIsCounted) {
    MxImported imported = MxImport(
        MxOneMeasure(MxNote("C5", 4, "<voice>1</voice>") + MxMove("backup", 2) + MxNote("C4", 2, "<voice>2</voice>")));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 1)),
              (std::vector<std::pair<int, int>>{{0, -2048}, {2048, 2048}}));
    EXPECT_EQ(imported.report.gapRests, 1);
    EXPECT_EQ(imported.report.rests, 1);
}

// Three quarters under 2/4 stay at 3072 units; the surplus is only counted.
TEST(MusicXmlImportTiming, OverfullMeasureIsImportedAsWrittenAndCounted) {
    std::string time =
        "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(time + MxNote("C4", 3)))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 0)), (std::vector<std::pair<int, int>>{{0, 3072}}));
    EXPECT_EQ(imported.report.overfullMeasures, 1);
}

// ---------------------------------------------------------------------------
// Tuplets.

// <time-modification> of a tuplet note, with <tuplet> brackets when given.
std::string MxInTuplet(int actual, int normal, const char* bracket = nullptr) {
    // bracket, when given, is a <tuplet> type such as "start" or "stop", which marks where a run
    // of tuplet notes is split.
    std::string text = "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>" +
                       std::to_string(normal) + "</normal-notes></time-modification>";
    if (bracket != nullptr) text += std::string("<notations><tuplet type=\"") + bracket + "\"/></notations>";
    return text;
}

using MxTupletDefinition = std::array<int, 4>;  // actual count and unit, normal count and unit

// The tuplet definitions saved for an entry, incidences in order.
std::vector<MxTupletDefinition> MxTupletsOf(const simhost::Document& document, int32_t entryNumber) {
    // Each tuplet record must be 30 bytes. Only its first four words, actual count and unit and
    // normal count and unit, are compared.
    std::vector<MxTupletDefinition> tuplets;
    for (const auto& record : MxEntryDetails(document, NX_TAG_TUPLET_DEF, entryNumber)) {
        EXPECT_EQ(record.size(), 30u);
        tuplets.push_back({MxWord(record, 0), MxWord(record, 2), MxWord(record, 4), MxWord(record, 6)});
    }
    return tuplets;
}

struct MxTupletCase {
    const char* name;
    int divisions;
    std::string notes;
    std::vector<std::pair<int, int>> layer0;                    // position, written duration
    std::map<size_t, std::vector<MxTupletDefinition>> tuplets;  // by entry of layer 0, outermost first
    int nested;
};

// Definitions attach to the first entry of each tuplet, outermost first, while written durations
// stay untouched. Positions come from exact elapsed time. For the quintuplet, 1024 × k / 5 gives
// 205, 410, 614 and 819. For 9:4 at 9 divisions per quarter, 2 divisions give 227.6, so 228.
TEST(MusicXmlImportTuplets, TupletsKeepWrittenValuesAndBecomeDefinitionsOfTheirFirstEntries) {
    const MxTupletDefinition eighths{3, 512, 2, 512}, quarters{3, 1024, 2, 1024};
    const MxTupletCase cases[] = {
        {"a triplet of eighths, then a quarter",
         3,
         MxNote("C4", 1, MxInTuplet(3, 2)) + MxNote("D4", 1, MxInTuplet(3, 2)) + MxNote("E4", 1, MxInTuplet(3, 2)) +
             MxNote("F4", 3),
         {{0, 512}, {341, 512}, {683, 512}, {1024, 1024}},
         {{0, {eighths}}},
         0},
        {"two triplets in a row end where their notes fill them",
         3,
         MxNote("C4", 1, MxInTuplet(3, 2)) + MxNote("D4", 1, MxInTuplet(3, 2)) + MxNote("E4", 1, MxInTuplet(3, 2)) +
             MxNote("F4", 1, MxInTuplet(3, 2)) + MxNote("G4", 1, MxInTuplet(3, 2)) + MxNote("A4", 1, MxInTuplet(3, 2)),
         {{0, 512}, {341, 512}, {683, 512}, {1024, 512}, {1365, 512}, {1707, 512}},
         {{0, {eighths}}, {3, {eighths}}},
         0},
        {"brackets part two triplets of a quarter and an eighth",
         3,
         MxNote("C4", 2, MxInTuplet(3, 2, "start")) + MxNote("D4", 1, MxInTuplet(3, 2, "stop")) +
             MxNote("E4", 2, MxInTuplet(3, 2, "start")) + MxNote("F4", 1, MxInTuplet(3, 2, "stop")),
         {{0, 1024}, {683, 512}, {1024, 1024}, {1707, 512}},
         {{0, {eighths}}, {2, {eighths}}},
         0},
        {"a quintuplet of sixteenths",
         5,
         MxNote("C4", 1, MxInTuplet(5, 4)) + MxNote("D4", 1, MxInTuplet(5, 4)) + MxNote("E4", 1, MxInTuplet(5, 4)) +
             MxNote("F4", 1, MxInTuplet(5, 4)) + MxNote("G4", 1, MxInTuplet(5, 4)) + MxNote("A4", 5),
         {{0, 256}, {205, 256}, {410, 256}, {614, 256}, {819, 256}, {1024, 1024}},
         {{0, {MxTupletDefinition{5, 256, 4, 256}}}},
         0},
        {"a triplet of eighths opens a triplet of quarters",
         9,
         MxNote("C4", 2, MxInTuplet(9, 4)) + MxNote("D4", 2, MxInTuplet(9, 4)) + MxNote("E4", 2, MxInTuplet(9, 4)) +
             MxNote("F4", 6, MxInTuplet(3, 2)) + MxNote("G4", 6, MxInTuplet(3, 2)) + MxNote("A4", 18),
         {{0, 512}, {228, 512}, {455, 512}, {683, 1024}, {1365, 1024}, {2048, 2048}},
         {{0, {quarters, eighths}}},
         1},
        {"brackets by number: the inner one stops, the outer goes on",
         9,
         MxNote("C4", 2,
                MxInTuplet(9, 4) + "<notations><tuplet type=\"start\" number=\"1\"/>"
                                   "<tuplet type=\"start\" number=\"2\"/></notations>") +
             MxNote("D4", 2, MxInTuplet(9, 4)) +
             MxNote("E4", 2, MxInTuplet(9, 4) + "<notations><tuplet type=\"stop\" number=\"2\"/></notations>") +
             MxNote("F4", 6, MxInTuplet(3, 2)) +
             MxNote("G4", 6, MxInTuplet(3, 2) + "<notations><tuplet type=\"stop\" number=\"1\"/></notations>"),
         {{0, 512}, {228, 512}, {455, 512}, {683, 1024}, {1365, 1024}},
         {{0, {quarters, eighths}}},
         1},
        {"a triplet of eighths on the second quarter of a triplet",
         9,
         MxNote("C4", 6, MxInTuplet(3, 2)) + MxNote("D4", 2, MxInTuplet(9, 4)) + MxNote("E4", 2, MxInTuplet(9, 4)) +
             MxNote("F4", 2, MxInTuplet(9, 4)) + MxNote("G4", 6, MxInTuplet(3, 2)),
         {{0, 1024}, {683, 512}, {910, 512}, {1138, 512}, {1365, 1024}},
         {{0, {quarters}}, {1, {eighths}}},
         1},
    };
    for (const MxTupletCase& row : cases) {
        MxImported imported = MxImport(MxScore(MxPart(MxMeasure(MxDivisions(row.divisions) + row.notes))));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
        EXPECT_EQ(MxTimes(cell), row.layer0) << row.name;
        int count = 0;
        // Entries the row does not list must have no tuplet record.
        for (size_t i = 0; i < cell.size(); ++i) {
            auto expected = row.tuplets.find(i);
            std::vector<MxTupletDefinition> wanted =
                expected == row.tuplets.end() ? std::vector<MxTupletDefinition>{} : expected->second;
            EXPECT_EQ(MxTupletsOf(imported.document, cell[i].entryNumber), wanted) << row.name << ", entry " << i;
            // The tuplet flag must be set exactly on the entries that carry definitions.
            EXPECT_EQ((pdk::Unpacked(cell[i].flags) & ENTRYFLAG_TUPLET) != 0, !wanted.empty())
                << row.name << ", entry " << i;
            // The report's tuplet count is the number of definitions, so a nested pair on one
            // entry counts twice.
            count += static_cast<int>(wanted.size());
        }
        EXPECT_EQ(imported.report.tuplets, count) << row.name;
        EXPECT_EQ(imported.report.nestedTuplets, row.nested) << row.name;
    }
}

// Voice 2's triplet runs beside voice 1's half note, so tuplets are tracked per voice. Layer 1
// gets the definition and layer 0 none.
TEST(MusicXmlImportTuplets, EachVoiceHasItsOwnTuplets) {
    // Voice 2's triplet starts while voice 1's quarters run; voice 1 has none.
    MxImported imported = MxImport(
        MxOneMeasure("<attributes><divisions>3</divisions></attributes>" + MxNote("C5", 6, "<voice>1</voice>") +
                     MxMove("backup", 6) + MxNote("C4", 1, "<voice>2</voice>" + MxInTuplet(3, 2)) +
                     MxNote("D4", 1, "<voice>2</voice>" + MxInTuplet(3, 2)) +
                     MxNote("E4", 1, "<voice>2</voice>" + MxInTuplet(3, 2)) + MxNote("F4", 3, "<voice>2</voice>")));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_TRUE(MxTupletsOf(imported.document, MxCell(imported.document, 1, 1, 0)[0].entryNumber).empty());
    EXPECT_EQ(MxTupletsOf(imported.document, MxCell(imported.document, 1, 1, 1)[0].entryNumber),
              (std::vector<MxTupletDefinition>{{3, 512, 2, 512}}));
}

// Tuplet notes as exporting programs write them: a <type>, and durations
// rounded to whole divisions. `extra` goes into the first note (brackets).
std::string MxTupletRun(const char* type, int actual, int normal, const std::vector<int>& durations,
                        const std::string& extra = "") {
    // All notes are C5 and share the type and ratio. extra goes on the first note only, where a
    // bracket start belongs.
    std::string run;
    for (size_t i = 0; i < durations.size(); ++i) {
        run += MxNote("C5", durations[i],
                      std::string("<type>") + type + "</type>" + MxInTuplet(actual, normal) + (i == 0 ? extra : ""));
    }
    return run;
}

struct MxRoundedTupletCase {
    const char* name;
    int divisions;
    std::string notes;
    std::vector<std::pair<int, int>> layer0;                    // position, written duration
    std::map<size_t, std::vector<MxTupletDefinition>> tuplets;  // by entry of layer 0, outermost first
    // Counts tuplets whose inner notes could only be placed by rounding to whole units.
    int rounded;                                                // tuplets placed to the nearest unit
};

// Positions follow the tuplet's exact span, not the rounded divisions. For 7:4 at 160 per quarter,
// k × 1024 / 7 gives 146, 293, 439. Summing 23-division notes would give 294.4 at the third note.
// Even when the seven durations total 161 divisions, the quarter after the run still starts at
// 1024. A dotted eighth in 3:2 takes 768 × 2/3 = 512, and the triplet of dotted quarters needs no
// rounding.
TEST(MusicXmlImportTuplets, TupletsOffTheHostsUnitsArePlacedAsWrittenAndEndOnTheirSpan) {
    const std::string quarter = "<type>quarter</type>";
    const MxRoundedTupletCase cases[] = {
        {"7:4 sixteenths, durations 23 and 22 at 160 to the quarter",
         160,
         MxTupletRun("16th", 7, 4, {23, 23, 23, 23, 23, 23, 22}) + MxNote("D4", 160, quarter),
         {{0, 256}, {146, 256}, {293, 256}, {439, 256}, {585, 256}, {731, 256}, {878, 256}, {1024, 1024}},
         {{0, {MxTupletDefinition{7, 256, 4, 256}}}},
         1},
        {"7:4 sixteenths whose durations add up past the beat: the next beat stays exact",
         160,
         MxTupletRun("16th", 7, 4, {23, 23, 23, 23, 23, 23, 23}) + MxNote("D4", 160, quarter),
         {{0, 256}, {146, 256}, {293, 256}, {439, 256}, {585, 256}, {731, 256}, {878, 256}, {1024, 1024}},
         {{0, {MxTupletDefinition{7, 256, 4, 256}}}},
         1},
        {"an 11:6 run of sixteenths over a dotted quarter, then an eighth",
         480,
         MxTupletRun("16th", 11, 6, {66, 65, 66, 65, 66, 65, 66, 65, 66, 65, 65}) +
             MxNote("D4", 240, "<type>eighth</type>"),
         {{0, 256},
          {140, 256},
          {279, 256},
          {419, 256},
          {559, 256},
          {698, 256},
          {838, 256},
          {977, 256},
          {1117, 256},
          {1257, 256},
          {1396, 256},
          {1536, 512}},
         {{0, {MxTupletDefinition{11, 256, 6, 256}}}},
         1},
        {"a 13:8 run of thirty-seconds over a quarter",
         96,
         MxTupletRun("32nd", 13, 8, {8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 7, 7, 7}) + MxNote("D4", 96, quarter),
         {{0, 128},
          {79, 128},
          {158, 128},
          {236, 128},
          {315, 128},
          {394, 128},
          {473, 128},
          {551, 128},
          {630, 128},
          {709, 128},
          {788, 128},
          {866, 128},
          {945, 128},
          {1024, 1024}},
         {{0, {MxTupletDefinition{13, 128, 8, 128}}}},
         1},
        {"a tuplet of 7:4 sixteenths opens a triplet of quarters (21:8 inside 3:2)",
         480,
         MxTupletRun("16th", 21, 8, {46, 46, 45, 46, 45, 46, 45}) + MxTupletRun("quarter", 3, 2, {320, 320}) +
             MxNote("D4", 960, "<type>half</type>"),
         {{0, 256},
          {98, 256},
          {195, 256},
          {293, 256},
          {390, 256},
          {488, 256},
          {585, 256},
          {683, 1024},
          {1365, 1024},
          {2048, 2048}},
         {{0, {MxTupletDefinition{3, 1024, 2, 1024}, MxTupletDefinition{7, 256, 4, 256}}}},
         2},
        {"a dotted eighth in a triplet of quarters takes its dot",
         2,
         MxNote("C5", 1, "<type>eighth</type><dot/>" + MxInTuplet(3, 2)) +
             MxNote("D5", 1, "<type>16th</type>" + MxInTuplet(3, 2)) + MxTupletRun("quarter", 3, 2, {1, 2}),
         {{0, 768}, {512, 256}, {683, 1024}, {1365, 1024}},
         {{0, {MxTupletDefinition{3, 1024, 2, 1024}}}},
         1},
        {"a triplet of eighths with durations that divide the unit places as before",
         3,
         MxTupletRun("eighth", 3, 2, {1, 1, 1}) + MxNote("D4", 3, quarter),
         {{0, 512}, {341, 512}, {683, 512}, {1024, 1024}},
         {{0, {MxTupletDefinition{3, 512, 2, 512}}}},
         1},
        {"a sextuplet keeps the counts of <time-modification>",
         6,
         MxTupletRun("16th", 6, 4, {1, 1, 1, 1, 1, 1}),
         {{0, 256}, {171, 256}, {341, 256}, {512, 256}, {683, 256}, {853, 256}},
         {{0, {MxTupletDefinition{6, 256, 4, 256}}}},
         1},
        {"a triplet of dotted quarters falls on whole units",
         1,
         MxNote("C5", 1, "<type>quarter</type><dot/>" + MxInTuplet(3, 2)) +
             MxNote("D5", 1, "<type>quarter</type><dot/>" + MxInTuplet(3, 2)) +
             MxNote("E5", 1, "<type>quarter</type><dot/>" + MxInTuplet(3, 2)),
         {{0, 1536}, {1024, 1536}, {2048, 1536}},
         {{0, {MxTupletDefinition{3, 1536, 2, 1536}}}},
         0},
    };
    for (const MxRoundedTupletCase& row : cases) {
        MxImported imported = MxImport(MxScore(MxPart(MxMeasure(MxDivisions(row.divisions) + row.notes))));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
        EXPECT_EQ(MxTimes(cell), row.layer0) << row.name;
        for (size_t i = 0; i < cell.size(); ++i) {
            auto expected = row.tuplets.find(i);
            EXPECT_EQ(MxTupletsOf(imported.document, cell[i].entryNumber),
                      expected == row.tuplets.end() ? std::vector<MxTupletDefinition>{} : expected->second)
                << row.name << ", entry " << i;
        }
        EXPECT_EQ(imported.report.roundedTuplets, row.rounded) << row.name;
        // Rounded runs whose written durations overshoot the beat must not count as overfull
        // measures.
        EXPECT_EQ(imported.report.overfullMeasures, 0) << row.name;
    }
}

// Each note sits at k × 3072 / 26 rounded, so the second is at 118.15, or 118, and the quarter
// after the run starts exactly at 3072. The definition takes the bracket's counts of 26 and 24
// thirty-seconds, not the reduced 13:12.
TEST(MusicXmlImportTuplets, ACadenzaOf26In24ShowsTheCountsItsBracketGives) {
    // 26 thirty-seconds in the time of 24 (three quarters), each written with
    // one division (eight to the quarter) where it takes 12/13 of one; the
    // ratio reduced to 13:12 in <time-modification>, the bracket saying 26
    // and 24 thirty-seconds. Beat 4 stays on its place.
    std::vector<int> durations(26, 1);
    std::string bracket =
        "<notations><tuplet type=\"start\"><tuplet-actual><tuplet-number>26</tuplet-number>"
        "<tuplet-type>32nd</tuplet-type></tuplet-actual><tuplet-normal><tuplet-number>24</tuplet-number>"
        "<tuplet-type>32nd</tuplet-type></tuplet-normal></tuplet></notations>";
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(
        MxDivisions(8) + MxTupletRun("32nd", 13, 12, durations, bracket) + MxNote("D4", 8, "<type>quarter</type>")))));
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<int> positions = {0,    118,  236,  354,  473,  591,  709,  827,  945,  1063, 1182, 1300, 1418,
                                        1536, 1654, 1772, 1890, 2009, 2127, 2245, 2363, 2481, 2599, 2718, 2836, 2954};
    std::vector<std::pair<int, int>> expected;
    for (int position : positions) expected.emplace_back(position, 128);
    expected.emplace_back(3072, 1024);
    const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
    EXPECT_EQ(MxTimes(cell), expected);
    EXPECT_EQ(MxTupletsOf(imported.document, cell[0].entryNumber),
              (std::vector<MxTupletDefinition>{{26, 128, 24, 128}}));
    EXPECT_EQ(imported.report.tuplets, 1);
    EXPECT_EQ(imported.report.roundedTuplets, 1);
    EXPECT_NE(musicxml::ReportText(imported.report)
                  .find("tuplets whose inner notes start between the host's units, placed at the nearest: 1\n"),
              std::string::npos);
}

// Voice 1 totals 161 + 160 = 321 divisions, so the backup of 321 returns exactly to 0. Voice 2's
// half then ends at 2048 beside voice 1's quarter at 1024, with no gap rest and no overfull
// measure.
TEST(MusicXmlImportTuplets, AVoiceAfterARoundedTupletKeepsItsPlaceBesideTheOthers) {
    // Voice 1's 7:4 run adds up one division past the beat; voice 2 after the
    // backup of the whole measure starts at 0, and both end on the barline.
    std::string time =
        "<attributes><divisions>160</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(
        time + MxTupletRun("16th", 7, 4, std::vector<int>(7, 23)) + MxNote("D4", 160, "<type>quarter</type>") +
        MxMove("backup", 321) + MxNote("C4", 320, "<voice>2</voice><type>half</type>")))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 0)).back(), (std::pair<int, int>{1024, 1024}));
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 1)), (std::vector<std::pair<int, int>>{{0, 2048}}));
    EXPECT_EQ(imported.report.overfullMeasures, 0);
    EXPECT_EQ(imported.report.gapRests, 0);
}

// The three chord notes become one entry of 2048 units. Their displacements count steps from
// middle C, so C4 is 0, E4 is 2 and Bb4 is 6 with raiseLower -1. Note ids run 1 to 3 in file
// order. The staccato on the third note merges into the first note's, leaving definitions 1 and 3
// and one combined mark in the report.
TEST(MusicXmlImportNotes, ChordIsOneEntryWithNotesInOrderAndEachKindOfMarkOnce) {
    MxImported imported = MxImport(MxOneMeasure(
        MxNote("C4", 2, MxMarks("<staccato/>")) + MxChordNote("E4", 2, "<tie type=\"start\"/>" + MxMarks("<accent/>")) +
        MxChordNote("Bb4", 2, "<accidental>flat</accidental>" + MxMarks("<staccato/>"))));
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
    ASSERT_EQ(cell.size(), 1u);
    const EXENTRY& entry = cell[0];
    EXPECT_EQ(pdk::Unpacked(entry.duration), 2048);
    ASSERT_EQ(pdk::Unpacked(entry.noteCount), 3);
    // Treble clef: displacement = steps from middle C.
    EXPECT_EQ(pdk::Unpacked(entry.notes[0].displacement), 0);
    EXPECT_EQ(pdk::Unpacked(entry.notes[1].displacement), 2);
    EXPECT_EQ(pdk::Unpacked(entry.notes[2].displacement), 6);
    EXPECT_EQ(pdk::Unpacked(entry.notes[2].raiseLower), -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pdk::Unpacked(entry.notes[i].noteID), i + 1);
    EXPECT_EQ(pdk::Unpacked(entry.notes[0].flags), 0x80010000u);
    EXPECT_EQ(pdk::Unpacked(entry.notes[1].flags), 0x80020000u | NOTEFLAG_TIE);
    EXPECT_EQ(pdk::Unpacked(entry.notes[2].flags), 0x80030000u | NOTEFLAG_ACCIDENTAL);
    EXPECT_EQ(pdk::Unpacked(entry.flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_ARTICULATION | ENTRYFLAG_BEAM_BEAT);
    EXPECT_EQ(MxArticulations(imported.document, entry.entryNumber), (std::vector<int>{1, 3}));
    // The staccato of the third note joined the first note's.
    EXPECT_EQ(imported.report.combinedChordMarks, 1);
    EXPECT_NE(musicxml::ReportText(imported.report)
                  .find("marks on several notes of one chord, combined into the entry's one articulation of their "
                        "kind: 1\n"),
              std::string::npos);
}

// G2 under the bass clef gets displacement 2, and a bare <unpitched> gets 6, the middle-line value
// the alto clef case also shows for middle C. The alterations 0.5 and -1.5 come out as raiseLower
// 1 and -2, and both are counted as microtonal.
TEST(MusicXmlImportNotes, UnpitchedNotesAndMicrotonalAlterations) {
    // Bass clef: a display pitch is placed through the clef; an unpitched note
    // without one sits on the middle line whatever the clef.
    std::string body = "<attributes><divisions>1</divisions><clef><sign>F</sign><line>4</line></clef></attributes>" +
                       std::string(
                           "<note><unpitched><display-step>G</display-step><display-octave>2</display-octave>"
                           "</unpitched><duration>1</duration></note>") +
                       "<note><unpitched/><duration>1</duration></note>" +
                       "<note><pitch><step>C</step><alter>0.5</alter><octave>3</octave></pitch><duration>1</duration>"
                       "</note>" +
                       "<note><pitch><step>C</step><alter>-1.5</alter><octave>3</octave></pitch><duration>1</duration>"
                       "</note>";
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(body))));
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
    ASSERT_EQ(cell.size(), 4u);
    EXPECT_EQ(pdk::Unpacked(cell[0].notes[0].displacement), 2);
    EXPECT_EQ(pdk::Unpacked(cell[1].notes[0].displacement), 6);
    EXPECT_EQ(pdk::Unpacked(cell[2].notes[0].raiseLower), 1);
    EXPECT_EQ(pdk::Unpacked(cell[3].notes[0].raiseLower), -2);
    EXPECT_EQ(imported.report.microtonalAlterations, 2);
}

// A beam "begin" and a rest set ENTRYFLAG_BEAM_BEAT, while "continue" and "end" do not. A stem
// "up" sets ENTRYFLAG_STEM_UP, and "down" leaves it clear.
TEST(MusicXmlImportNotes, FlagsOfStemsBeamsAndRests) {
    MxImported imported = MxImport(MxOneMeasure(
        MxNote("C4", 1, "<stem>up</stem><beam number=\"1\">begin</beam>") +
        MxNote("D4", 1, "<stem>up</stem><beam number=\"1\">continue</beam><beam number=\"2\">begin</beam>") +
        MxNote("E4", 1, "<stem>down</stem><beam number=\"1\">end</beam>") + MxRest(1)));
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<EXENTRY>& cell = MxCell(imported.document, 1, 1, 0);
    ASSERT_EQ(cell.size(), 4u);
    EXPECT_EQ(pdk::Unpacked(cell[0].flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP | ENTRYFLAG_BEAM_BEAT);
    EXPECT_EQ(pdk::Unpacked(cell[1].flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP);
    EXPECT_EQ(pdk::Unpacked(cell[2].flags), ENTRYFLAG_IS_NOTE);
    EXPECT_EQ(pdk::Unpacked(cell[3].flags), ENTRYFLAG_BEAM_BEAT);
    EXPECT_EQ(pdk::Unpacked(cell[3].noteCount), 0);
    // Entries are numbered in file order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pdk::Unpacked(cell[i].entryNumber), i + 1);
}

// The two-staff part takes staves 1 and 2 and the next part takes staff 3, in score order. The
// measure count follows the longer part, two measures from P2.
TEST(MusicXmlImportStaves, TwoStaffPartAndTheNextPartGetStavesInScoreOrder) {
    std::string piano = MxPart(
        MxMeasure("<attributes><divisions>1</divisions><staves>2</staves></attributes>" +
                  MxNote("C5", 4, "<staff>1</staff>") + MxMove("backup", 4) + MxNote("C3", 4, "<staff>2</staff>")),
        "P1");
    std::string violin = MxPart(MxMeasure(MxDivisions(1) + MxNote("G4", 4)) + MxMeasure(MxNote("A4", 4), "2"), "P2");
    MxImported imported = MxImport(MxScore(piano + violin));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.document.staffBySlot, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(imported.document.measureCount, 2);
    EXPECT_EQ(MxCell(imported.document, 1, 1, 0).size(), 1u);
    EXPECT_EQ(MxCell(imported.document, 1, 2, 0).size(), 1u);
    EXPECT_EQ(MxCell(imported.document, 1, 3, 0).size(), 1u);
    EXPECT_EQ(MxCell(imported.document, 2, 3, 0).size(), 1u);
    EXPECT_EQ(imported.report.staves, 3);
    EXPECT_EQ(imported.report.parts, 2);
}

// Voices are sorted by numeric value, so 2 takes layer 0 and 10 takes layer 1 on staff 1. Staff 2
// numbers its layers on its own, starting at 0 for voice 5. C5 is displacement 7 and E4 is 2.
TEST(MusicXmlImportVoices, VoicesOfAStaffBecomeLayersInVoiceOrder) {
    // Voice 10 comes after voice 2 (numbers, not text); the second staff's
    // voice 5 is its first layer.
    std::string body = "<attributes><divisions>1</divisions><staves>2</staves></attributes>" +
                       MxNote("C5", 4, "<voice>10</voice>") + MxMove("backup", 4) +
                       MxNote("E4", 4, "<voice>2</voice>") + MxMove("backup", 4) +
                       MxNote("C3", 4, "<voice>5</voice><staff>2</staff>");
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(body))));
    ASSERT_TRUE(imported.ok) << imported.error;
    ASSERT_EQ(MxCell(imported.document, 1, 1, 0).size(), 1u);
    EXPECT_EQ(pdk::Unpacked(MxCell(imported.document, 1, 1, 0)[0].notes[0].displacement), 2);  // E4, voice 2
    ASSERT_EQ(MxCell(imported.document, 1, 1, 1).size(), 1u);
    EXPECT_EQ(pdk::Unpacked(MxCell(imported.document, 1, 1, 1)[0].notes[0].displacement), 7);  // C5, voice 10
    EXPECT_EQ(MxCell(imported.document, 1, 2, 0).size(), 1u);
    EXPECT_EQ(imported.report.layersByStaff.at(1),
              (std::vector<std::string>{"voice 2 in layer 0", "voice 10 in layer 1"}));
    EXPECT_EQ(imported.report.layersByStaff.at(2), (std::vector<std::string>{"voice 5 in layer 0"}));
}

std::string MxInVoice(int voice) { return "<voice>" + std::to_string(voice) + "</voice>"; }

// cells maps (measure, layer) to expected times on staff 1. staff1 holds the report's layer lines,
// and packedMeasures is the report's count for the case.
struct MxPackingCase {
    const char* name;
    std::vector<std::string> measures;                                      // bodies, divisions 1
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> cells;  // measure, layer: times
    std::vector<std::string> staff1;                                        // the report's words on staff 1
    int packedMeasures;
};

// Voices that never sound together may share a layer. Voices 1, 3, 5 and 6 fill layer 0 beat by
// beat, while 2 and 4 share layer 1. A voice alone in a later measure takes layer 0 there, and the
// report gives each layer with its measure count. A rest holds its time in the layer, so voice 2
// opens with a rest in layer 1.
TEST(MusicXmlImportVoices, VoicesThatTakeTurnsShareALayer) {
    // Six voices, at most two at a time: 1 and 2 on beat 1, 3 and 4 on beat
    // 2, 5 on beat 3, 6 on beat 4.
    std::string sixVoices = MxNote("C5", 1, MxInVoice(1)) + MxMove("backup", 1) + MxNote("C4", 1, MxInVoice(2)) +
                            MxNote("D5", 1, MxInVoice(3)) + MxMove("backup", 1) + MxNote("D4", 1, MxInVoice(4)) +
                            MxNote("E5", 1, MxInVoice(5)) + MxNote("F5", 1, MxInVoice(6));
    const MxPackingCase cases[] = {
        {"six voices, two at a time, in two layers",
         {sixVoices},
         {{{1, 0}, {{0, 1024}, {1024, 1024}, {2048, 1024}, {3072, 1024}}}, {{1, 1}, {{0, 1024}, {1024, 1024}}}},
         {"voice 1 in layer 0", "voice 2 in layer 1", "voice 3 in layer 0", "voice 4 in layer 1", "voice 5 in layer 0",
          "voice 6 in layer 0"},
         1},
        {"a voice alone in a measure takes the first layer there",
         {MxNote("C5", 4, MxInVoice(1)) + MxMove("backup", 4) + MxNote("C4", 4, MxInVoice(2)),
          MxNote("C4", 4, MxInVoice(2))},
         {{{1, 0}, {{0, 4096}}}, {{1, 1}, {{0, 4096}}}, {{2, 0}, {{0, 4096}}}},
         {"voice 1 in layer 0", "voice 2 in layer 0 (1 measure), layer 1 (1 measure)"},
         0},
        {"a rest takes its time in the layer like a note",
         {MxNote("C5", 2, MxInVoice(1)) + MxRest(2, MxInVoice(1)) + MxMove("backup", 2) +
          MxNote("C4", 2, MxInVoice(2))},
         {{{1, 0}, {{0, 2048}, {2048, -2048}}}, {{1, 1}, {{0, -2048}, {2048, 2048}}}},
         {"voice 1 in layer 0", "voice 2 in layer 1"},
         0},
    };
    for (const MxPackingCase& row : cases) {
        std::string measures;
        for (size_t m = 0; m < row.measures.size(); ++m) {
            // Divisions appear only in the first measure, and measures are numbered 1 onward as
            // text.
            measures += MxMeasure((m == 0 ? MxDivisions(1) : "") + row.measures[m], std::to_string(m + 1).c_str());
        }
        MxImported imported = MxImport(MxScore(MxPart(measures)));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        for (const auto& cell : row.cells) {
            EXPECT_EQ(MxTimes(MxCell(imported.document, cell.first.first, 1, cell.first.second)), cell.second)
                << row.name << ", measure " << cell.first.first << ", layer " << cell.first.second;
        }
        EXPECT_EQ(imported.report.layersByStaff.at(1), row.staff1) << row.name;
        EXPECT_EQ(imported.report.packedMeasures, row.packedMeasures) << row.name;
    }
}

// ---------------------------------------------------------------------------
// Leniency: what notation programs accept, imported and reported.

TEST(MusicXmlImportLeniency, MovesPastTheMeasureStopAtItsBoundsAndAreCounted) {
    // A backup 1 division past the start; under 2/4, a forward past the end
    // leaves voice 3's note at the end of the measure (overfull, as written).
    std::string time =
        "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    // With 2 divisions per quarter and 2/4, the measure spans 4 divisions. The backup of 5 would
    // reach -1 and stops at 0. The forward of 3 from 4 would reach 7 and stops at 4. Voice 3's
    // 1-division note then starts at 2048 and lands after voice 1 in layer 0, making two clamped
    // moves.
    MxImported imported = MxImport(MxScore(
        MxPart(MxMeasure(time + MxNote("C5", 4, MxInVoice(1)) + MxMove("backup", 5) + MxNote("C4", 4, MxInVoice(2)) +
                         MxMove("forward", 3) + MxNote("E4", 1, MxInVoice(3))))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 1)), (std::vector<std::pair<int, int>>{{0, 2048}}));
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 0)),
              (std::vector<std::pair<int, int>>{{0, 2048}, {2048, 512}}));  // voice 3 after voice 1
    EXPECT_EQ(imported.report.clampedMoves, 2);
    EXPECT_NE(musicxml::ReportText(imported.report)
                  .find("<backup> and <forward> past the measure's bounds, stopped at its start or end: 2\n"),
              std::string::npos);
}

TEST(MusicXmlImportLeniency, AForwardFromNotesPastTheEndStopsAtTheirEnd) {
    // Voice 1 runs a quarter past 2/4; voice 2's forward stops where voice 1
    // ends, not at the time signature's end, which lies behind it.
    std::string time =
        "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "</attributes>";
    // Voice 1's dotted half ends at 3 quarters, past the 2/4 end at 2. Voice 2's forward from 1
    // would reach 4 and stops at 3, where voice 1 ends, so the rest spans 1024 to 3072.
    MxImported imported = MxImport(MxScore(
        MxPart(MxMeasure(time + MxNote("C5", 3, MxInVoice(1)) + MxMove("backup", 3) + MxNote("C4", 1, MxInVoice(2)) +
                         MxMove("forward", 3) + MxNote("D4", 1, MxInVoice(2))))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 1, 1)),
              (std::vector<std::pair<int, int>>{{0, 1024}, {1024, -2048}, {3072, 1024}}));
    EXPECT_EQ(imported.report.clampedMoves, 1);
}

TEST(MusicXmlImportLeniency, APartWithoutDivisionsIsReadAtOneDivisionPerQuarter) {
    std::string named = "<part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>";
    // P1's divisions of 2 do not carry over to P2, which is read at 1 per quarter: durations 1 and
    // 3 give 1024 and 3072. Only P1 is in the part list, so only one staff gets a name.
    MxImported imported = MxImport(MxScore(named + MxPart(MxMeasure(MxDivisions(2) + MxNote("C4", 2))) +
                                           MxPart(MxMeasure(MxNote("C4", 1) + MxNote("D4", 3)), "P2")));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxTimes(MxCell(imported.document, 1, 2, 0)), (std::vector<std::pair<int, int>>{{0, 1024}, {1024, 3072}}));
    EXPECT_EQ(imported.report.partsWithoutDivisions, std::vector<std::string>{"P2"});
    // P2 is missing from the part list: it has no name, and the report says so.
    EXPECT_EQ(imported.report.partsNotInPartList, std::vector<std::string>{"P2"});
    EXPECT_EQ(imported.report.staffNames, 1);
    std::string text = musicxml::ReportText(imported.report);
    EXPECT_NE(text.find("part P2: durations before any <divisions>, read at 1 division per quarter\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("part P2: not in the part list, imported without a name\n"), std::string::npos) << text;
}

struct MxClefCase {
    const char* name;
    const char* clef;  // the <clef> element, or "" for none
    const char* pitch;
    int displacement;
    int clefNumber;
    int offset;  // of that clef's definition
};

// Displacement is steps above C4 minus the clef's offset. Alto C4 gives 0 - (-6) = 6. Bass G2 is
// -10 steps, so -10 - (-12) = 2. Treble with octave-down C4 gives 7. Clef numbers come from a
// fixed set (treble 0, alto 1, tenor 2, bass 3, treble 8vb 5), and a clef outside it takes the
// next number, 6. Each number must have a clef definition.
TEST(MusicXmlImportClefs, DisplacementFollowsTheClefInEffect) {
    const MxClefCase cases[] = {
        {"no clef: treble", "", "E4", 2, 0, 0},
        {"treble", "<clef><sign>G</sign><line>2</line></clef>", "C4", 0, 0, 0},
        {"alto: middle C on the middle line", "<clef><sign>C</sign><line>3</line></clef>", "C4", 6, 1, -6},
        {"tenor", "<clef><sign>C</sign><line>4</line></clef>", "C4", 8, 2, -8},
        {"bass: G2 on the bottom line", "<clef><sign>F</sign><line>4</line></clef>", "G2", 2, 3, -12},
        {"treble an octave down",
         "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>", "C4", 7, 5, -7},
        {"a clef outside the standard set gets the next number", "<clef><sign>G</sign><line>1</line></clef>", "G4", 2,
         6, 2},
    };
    for (const MxClefCase& row : cases) {
        std::string body =
            std::string("<attributes><divisions>1</divisions>") + row.clef + "</attributes>" + MxNote(row.pitch, 4);
        MxImported imported = MxImport(MxScore(MxPart(MxMeasure(body))));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        const EXENTRY& entry = MxCell(imported.document, 1, 1, 0).at(0);
        EXPECT_EQ(pdk::Unpacked(entry.clef), row.clefNumber) << row.name;
        EXPECT_EQ(pdk::Unpacked(entry.notes[0].displacement), row.displacement) << row.name;
        const std::vector<uint8_t>* definition =
            imported.document.records.Find(NX_TAG_CLEF_DEF, simhost::OtherKey(static_cast<uint16_t>(row.clefNumber)));
        ASSERT_NE(definition, nullptr) << row.name;
        ASSERT_EQ(definition->size(), sizeof(EDTClefDef)) << row.name;
        // The first 16-bit word of the clef definition is its displacement offset.
        EXPECT_EQ(pdk::ReadPacked<int16_t>(definition->data(), 0), row.offset) << row.name;
    }
}

// Voice 1's whole note started before the change and keeps clef 0. Voice 2's second half follows
// it and gets clef 3, where C3 is -7 - (-12) = 5. Measure 2 inherits the bass clef.
TEST(MusicXmlImportClefs, ClefChangeReachesLaterNotesOfEveryVoiceAndTheNextMeasure) {
    // Voice 1 holds a whole note from the start; voice 2 plays two halves
    // around a change to the bass clef; measure 2 keeps the bass clef.
    std::string first = MxDivisions(1) + MxNote("C5", 4, "<voice>1</voice>") + MxMove("backup", 4) +
                        MxNote("C4", 2, "<voice>2</voice>") +
                        "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                        MxNote("C3", 2, "<voice>2</voice>");
    MxImported imported = MxImport(MxScore(MxPart(MxMeasure(first) + MxMeasure(MxNote("C3", 4), "2"))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(pdk::Unpacked(MxCell(imported.document, 1, 1, 0).at(0).clef), 0);
    const std::vector<EXENTRY>& voice2 = MxCell(imported.document, 1, 1, 1);
    ASSERT_EQ(voice2.size(), 2u);
    EXPECT_EQ(pdk::Unpacked(voice2[0].clef), 0);
    EXPECT_EQ(pdk::Unpacked(voice2[1].clef), 3);
    EXPECT_EQ(pdk::Unpacked(voice2[1].notes[0].displacement), 5);  // C3 in the bass clef
    EXPECT_EQ(pdk::Unpacked(MxCell(imported.document, 2, 1, 0).at(0).clef), 3);
}

struct MxArticulationCase {
    const char* name;
    std::string notes;
    std::vector<int> definitions;
    std::map<std::string, int> withoutDefinition;
};

// Each mark kind maps to a fixed definition number, and detached-legato maps to the
// staccato+tenuto composite, 6. Order within an entry follows the file. Marks without a definition
// are counted by name, including a <fermata> outside <articulations>. A rest takes marks too, and
// the articulation flag is set exactly when some definition was placed.
TEST(MusicXmlImportArticulations, EachKindMapsToItsDefinition) {
    const MxArticulationCase cases[] = {
        {"staccato", MxNote("C5", 1, MxMarks("<staccato/>")), {1}, {}},
        {"tenuto", MxNote("C5", 1, MxMarks("<tenuto/>")), {2}, {}},
        {"accent", MxNote("C5", 1, MxMarks("<accent/>")), {3}, {}},
        {"strong accent", MxNote("C5", 1, MxMarks("<strong-accent type=\"up\"/>")), {4}, {}},
        {"detached-legato is the staccato+tenuto composite", MxNote("C5", 1, MxMarks("<detached-legato/>")), {6}, {}},
        {"a pair keeps its order", MxNote("C5", 1, MxMarks("<accent/><staccato/>")), {3, 1}, {}},
        {"marks without a definition are counted",
         MxNote("C5", 1,
                "<notations><fermata/>" + std::string("<articulations><staccatissimo/><tenuto/>") +
                    "<staccatissimo/></articulations></notations>"),
         {2},
         {{"fermata", 1}, {"staccatissimo", 2}}},
        {"marks on a rest", MxRest(1, MxMarks("<tenuto/>")), {2}, {}},
    };
    for (const MxArticulationCase& row : cases) {
        MxImported imported = MxImport(MxOneMeasure(row.notes));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        const EXENTRY& entry = MxCell(imported.document, 1, 1, 0).at(0);
        EXPECT_EQ(MxArticulations(imported.document, entry.entryNumber), row.definitions) << row.name;
        EXPECT_EQ(imported.report.articulationsWithoutDefinition, row.withoutDefinition) << row.name;
        EXPECT_EQ((entry.flags & ENTRYFLAG_ARTICULATION) != 0, !row.definitions.empty()) << row.name;
    }
}

// Importing a single staccato still writes all eight definitions, numbered 1 to 8 in key order and
// all in font 1, named "Solvane". The placed articulation copies two bytes of its definition, the
// default vertical position in the existing comment.
TEST(MusicXmlImportArticulations, DocumentHoldsTheSinglesAndTheCompositesOfTheirPairs) {
    MxImported imported = MxImport(MxOneMeasure(MxNote("C5", 1, MxMarks("<staccato/>"))));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.document.fonts.at(1), "Solvane");
    const int characters[] = {46, 45, 62, 94, 172, 248, 249, 138};
    std::vector<_dataid> keys = imported.document.records.Keys(NX_TAG_ARTICULATION_DEF);
    ASSERT_EQ(keys.size(), 8u);
    for (int number = 1; number <= 8; ++number) {
        EXPECT_EQ(pdk::Unpacked(keys[static_cast<size_t>(number - 1)].other.cmper), number);
        const std::vector<uint8_t>& bytes =
            *imported.document.records.Find(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(static_cast<uint16_t>(number)));
        // Byte 0 of a definition holds its character and byte 2 its font number.
        EXPECT_EQ(bytes[0], characters[number - 1]) << "definition " << number;
        EXPECT_EQ(bytes[2], 1) << "definition " << number;  // font 1
    }
    // The articulation sits at its definition's default vertical position.
    const std::vector<uint8_t>& staccato =
        *imported.document.records.Find(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(1));
    const std::vector<uint8_t>& placed =
        *imported.document.records.Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 0));
    EXPECT_EQ(placed[6], staccato[20]);
    EXPECT_EQ(placed[7], staccato[21]);
}

// The timewise and partwise forms of the same music must write identical score files for the given
// tag set. The report also keeps which root element was read.
TEST(MusicXmlImportForms, TimewiseScoreImportsLikeItsPartwiseForm) {
    std::string n1 = MxNote("C4", 2, MxMarks("<staccato/><accent/>")) + MxNote("D4", 2);
    std::string n2 = MxNote("E4", 4, "<voice>1</voice>");
    std::string partwise =
        MxScore(MxPart(MxMeasure(MxDivisions(1) + n1) + MxMeasure(n2, "2"), "A") +
                MxPart(MxMeasure(MxDivisions(2) + MxNote("G4", 8)) + MxMeasure(MxRest(8), "2"), "B"));
    std::string timewise =
        "<score-timewise version=\"4.0\">"
        "<measure number=\"1\"><part id=\"A\">" +
        MxDivisions(1) + n1 + "</part><part id=\"B\">" + MxDivisions(2) + MxNote("G4", 8) +
        "</part></measure><measure number=\"2\"><part id=\"A\">" + n2 + "</part><part id=\"B\">" + MxRest(8) +
        "</part></measure></score-timewise>";
    MxImported fromPartwise = MxImport(partwise);
    MxImported fromTimewise = MxImport(timewise);
    ASSERT_TRUE(fromPartwise.ok) << fromPartwise.error;
    ASSERT_TRUE(fromTimewise.ok) << fromTimewise.error;
    std::set<uint32_t> tags{NX_TAG_CLEF_DEF};
    EXPECT_EQ(scorefile::WriteScore(fromTimewise.document, tags), scorefile::WriteScore(fromPartwise.document, tags));
    EXPECT_EQ(fromTimewise.report.scoreForm, "score-timewise");
}

// Part B first appears in measure 2 and must land in measure 2, leaving its measure 1 cell empty.
// E4 there is displacement 2.
TEST(MusicXmlImportForms, TimewisePartMissingFromAMeasureKeepsItsLaterMeasuresInPlace) {
    std::string timewise = "<score-timewise><measure number=\"1\"><part id=\"A\">" + MxDivisions(1) + MxNote("C4", 4) +
                           "</part></measure><measure number=\"2\"><part id=\"A\">" + MxNote("D4", 4) +
                           "</part><part id=\"B\">" + MxDivisions(1) + MxNote("E4", 4) +
                           "</part></measure></score-timewise>";
    MxImported imported = MxImport(timewise);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_TRUE(MxCell(imported.document, 1, 2, 0).empty());
    ASSERT_EQ(MxCell(imported.document, 2, 2, 0).size(), 1u);
    EXPECT_EQ(pdk::Unpacked(MxCell(imported.document, 2, 2, 0)[0].notes[0].displacement), 2);
}

// Elements score files cannot hold yet are skipped and counted by reason, in a fixed order. A
// dotted bar style, a blank <words> and an empty <dynamics>, a lyric, and measure number "X1" are
// among them. P2's light-light barline, which differs from the earlier part's, is another.
// Elements the import does not read at all, such as print, repeat and wedge, are tallied by
// element name.
TEST(MusicXmlImportReport, SkippedThingsAreCounted) {
    std::string directions =
        "<direction><direction-type><dynamics/></direction-type></direction>"
        "<direction><direction-type><words>  </words></direction-type></direction>"
        "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>";
    std::string measures =
        MxMeasure(MxDivisions(1) + directions + MxNote("C4", 4) + "<barline><bar-style>dotted</bar-style></barline>",
                  "1") +
        MxMeasure(MxNote("C4", 4, "<lyric><text>la</text></lyric>") +
                      "<barline location=\"middle\"><bar-style>regular</bar-style></barline>",
                  "X1") +
        MxMeasure("<print new-system=\"yes\"/>" + MxNote("C4", 4) +
                      "<barline><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>",
                  "3");
    std::string other = MxMeasure(MxDivisions(1) + MxNote("C4", 4), "1") + MxMeasure(MxNote("C4", 4), "2") +
                        MxMeasure(MxNote("C4", 4) + "<barline><bar-style>light-light</bar-style></barline>", "3");
    MxImported imported = MxImport(MxScore(MxPart(measures) + MxPart(other, "P2")));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.report.skipped,
              (std::vector<std::pair<std::string, int>>{{"barline styles without a host style", 2},
                                                        {"barlines that differ from an earlier part's", 1},
                                                        {"measure numbers that are not numbers (the count goes on)", 1},
                                                        {"dynamics and words without text", 2},
                                                        {"lyrics", 1}}));
    EXPECT_EQ(imported.report.otherElements, (std::map<std::string, int>{{"print", 1}, {"repeat", 1}, {"wedge", 1}}));
    EXPECT_EQ(imported.report.barlines, 1);
    EXPECT_EQ(imported.report.expressions, 0);
    std::string text = musicxml::ReportText(imported.report);
    // The report text gives these counts on one line, with expressions and their definitions.
    EXPECT_NE(text.find("staff names: 0, barlines: 1, measure-number regions: 1, expressions: 0 (0 definitions)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("skipped, not held by score files yet: barline styles without a host style 2, barlines that "
                        "differ from an earlier part's 1, measure numbers that are not numbers (the count goes on) 1, "
                        "dynamics and words without text 2, lyrics 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("articulations without a definition: none\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Part names, barlines, measure numbers, dynamics and words.

// The text a text block names, through its raw text of the tag.
std::string MxTextOfBlock(const simhost::Document& document, uint32_t rawTextTag, uint16_t blockNumber) {
    // Follows a text block to its raw text under the given tag and drops the raw text's closing
    // NUL. Failures return text in angle brackets, which a real name cannot equal, so a mismatch
    // shows which step failed.
    const std::vector<uint8_t>* block = document.records.Find(NX_TAG_TEXT_BLOCK, simhost::OtherKey(blockNumber));
    if (block == nullptr || block->size() != sizeof(EDTTextBlock)) return "<no text block>";
    const auto record = pdk::ReadPacked<EDTTextBlock>(block->data(), 0);
    const std::vector<uint8_t>* raw =
        document.records.Find(rawTextTag, simhost::OtherKey(static_cast<uint16_t>(record.rawTextNumber)));
    if (raw == nullptr || raw->empty() || raw->back() != 0) return "<no raw text>";
    return std::string(raw->begin(), raw->end() - 1);
}

// The full name of a staff, "" without a staff record.
std::string MxFullName(const simhost::Document& document, int staff) {
    // A staff record of the wrong size is reported by size instead of being read.
    const std::vector<uint8_t>* bytes =
        document.records.Find(NX_TAG_STAFF, simhost::OtherKey(static_cast<uint16_t>(staff)));
    if (bytes == nullptr) return "";
    if (bytes->size() != sizeof(EDTStaff)) return "<staff record of " + std::to_string(bytes->size()) + " bytes>";
    const auto record = pdk::ReadPacked<EDTStaff>(bytes->data(), 0);
    return MxTextOfBlock(document, NX_TAG_RAW_TEXT, record.fullNameTextBlock);
}

// A part's name goes to the full name of its first staff only, with its UTF-8 bytes unchanged. A
// name of only a space gives no name, so two staves are named. The name must survive writing a
// score file and reading it back.
TEST(MusicXmlImportTexts, PartNamesBecomeTheFullNamesOfTheirFirstStaves) {
    std::string list =
        "<part-list><score-part id=\"P1\"><part-name>Fl\xC3\xBBte</part-name></score-part>"
        "<score-part id=\"P2\"><part-name>Piano</part-name></score-part>"
        "<score-part id=\"P3\"><part-name> </part-name></score-part></part-list>";
    std::string piano = MxPart(
        MxMeasure("<attributes><divisions>1</divisions><staves>2</staves></attributes>" + MxNote("C4", 4)), "P2");
    MxImported imported = MxImport(MxScore(list + MxPart(MxMeasure(MxDivisions(1) + MxNote("C5", 4))) + piano +
                                           MxPart(MxMeasure(MxDivisions(1) + MxNote("C3", 4)), "P3")));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxFullName(imported.document, 1), "Fl\xC3\xBBte");
    EXPECT_EQ(MxFullName(imported.document, 2), "Piano");
    EXPECT_EQ(MxFullName(imported.document, 3), "");  // the piano's lower staff
    EXPECT_EQ(MxFullName(imported.document, 4), "");  // a part without a name
    EXPECT_EQ(imported.report.staffNames, 2);
    // The score file holds them as full names and reads them back.
    std::string text = scorefile::WriteScore(imported.document, {});
    EXPECT_NE(text.find("\"fullName\": \"Piano\""), std::string::npos) << text;
    simhost::Document again;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(text, "score.json", again, error)) << error;
    EXPECT_EQ(MxFullName(again, 2), "Piano");
}

struct MxBarlineCase {
    const char* name;
    std::string barlines;  // of measure 1
    int right, left;       // styles in the measure record
};

// Each bar style maps to a host style number stored through BarlineStyleBits: right styles go to
// meFlags, left styles to newFlags. A barline without a location counts as right. "heavy-heavy"
// and a barline with only a repeat leave both at 0.
TEST(MusicXmlImportMeasures, BarStylesBecomeTheMeasuresBarlines) {
    auto bar = [](const char* style, const char* location = nullptr) {
        std::string attribute = location == nullptr ? "" : std::string(" location=\"") + location + "\"";
        return "<barline" + attribute + "><bar-style>" + style + "</bar-style></barline>";
    };
    const MxBarlineCase cases[] = {
        {"none given", "", 0, 0},
        {"a final barline, right by default", bar("light-heavy"), 3, 0},
        {"a double barline on the left", bar("light-light", "left"), 0, 2},
        {"both sides", bar("heavy", "left") + bar("dashed", "right"), 5, 4},
        {"no barline and a tick", bar("none") + bar("tick", "left"), 0, 6},
        {"a regular one", bar("regular"), 1, 0},
        {"a style the host lacks", bar("heavy-heavy"), 0, 0},
        {"a barline without style", "<barline><repeat direction=\"forward\"/></barline>", 0, 0},
    };
    for (const MxBarlineCase& row : cases) {
        MxImported imported = MxImport(MxOneMeasure(MxNote("C4", 4) + row.barlines));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        const std::vector<uint8_t>* bytes = imported.document.records.Find(NX_TAG_MEASURE, simhost::OtherKey(1));
        ASSERT_NE(bytes, nullptr) << row.name;
        ASSERT_EQ(bytes->size(), sizeof(EDTMeasure)) << row.name;
        const auto record = pdk::ReadPacked<EDTMeasure>(bytes->data(), 0);
        EXPECT_EQ(pdk::Unpacked(record.meFlags), pdk::BarlineStyleBits(row.right)) << row.name;
        EXPECT_EQ(pdk::Unpacked(record.newFlags), pdk::BarlineStyleBits(row.left)) << row.name;
    }
}

// The signature fields and display flags of a measure's record.
struct MxSignatures {
    int key, beats, beatDuration;
    uint16_t meFlags;
    // Compares only the fields the signature tests set, so unrelated record fields do not matter.
    bool operator==(const MxSignatures& other) const {
        return key == other.key && beats == other.beats && beatDuration == other.beatDuration &&
               meFlags == other.meFlags;
    }
};
// Lets gtest print both sides of a failed comparison.
std::ostream& operator<<(std::ostream& out, const MxSignatures& s) {
    return out << "{key " << s.key << ", " << s.beats << " beats of " << s.beatDuration << ", me flags " << s.meFlags
               << "}";
}

// Reads measures 1 to measureCount in order. A missing or wrongly sized record fails the test and
// is skipped, which shortens the result.
std::vector<MxSignatures> MxMeasureSignatures(const simhost::Document& document) {
    std::vector<MxSignatures> measures;
    for (uint16_t measure = 1; measure <= static_cast<uint16_t>(document.measureCount); ++measure) {
        const std::vector<uint8_t>* bytes = document.records.Find(NX_TAG_MEASURE, simhost::OtherKey(measure));
        if (bytes == nullptr || bytes->size() != sizeof(EDTMeasure)) {
            ADD_FAILURE() << "measure " << measure << " has no measure record";
            continue;
        }
        const auto record = pdk::ReadPacked<EDTMeasure>(bytes->data(), 0);
        measures.push_back({record.keySignature, record.timeBeats, record.timeBeatDuration, record.meFlags});
    }
    return measures;
}

std::string MxAttributes(const std::string& signatures) { return "<attributes>" + signatures + "</attributes>"; }
std::string MxTime(const char* beats, const char* beatType) {
    return std::string("<time><beats>") + beats + "</beats><beat-type>" + beatType + "</beat-type></time>";
}
std::string MxKey(int fifths, const char* mode = nullptr) {
    return "<key><fifths>" + std::to_string(fifths) + "</fifths>" +
           (mode == nullptr ? "" : std::string("<mode>") + mode + "</mode>") + "</key>";
}

// Measure records hold the signatures in effect, so measure 2 repeats measure 1's. meFlags is
// non-zero only on measures that set signatures. Beat durations follow the beat type: quarters
// 1024, eighths 512. P2 sets the same time but a different key, counted as differing from the
// earlier part, and the values must survive a score file round trip.
TEST(MusicXmlImportMeasures, EveryMeasureRecordHoldsTheSignaturesInEffect) {
    // Measure 1 sets 3/4 in C minor (3 flats), measure 2 goes on, measure 3
    // changes to 6/8 in D major; the second part's transposed key differs.
    std::string first =
        MxMeasure(MxDivisions(1) + MxAttributes(MxKey(-3, "minor") + MxTime("3", "4")) + MxNote("C4", 3)) +
        MxMeasure(MxNote("C4", 3), "2") + MxMeasure(MxAttributes(MxKey(2) + MxTime("6", "8")) + MxNote("C4", 3), "3");
    std::string second =
        MxMeasure(MxDivisions(1) + MxAttributes(MxKey(0, "minor") + MxTime("3", "4")) + MxNote("C4", 3));
    MxImported imported = MxImport(MxScore(MxPart(first) + MxPart(second, "P2")));
    ASSERT_TRUE(imported.ok) << imported.error;
    const int cMinor = 0x0100 | 0xFD;
    const std::vector<MxSignatures> expected = {{cMinor, 3, 1024, 0x0C00}, {cMinor, 3, 1024, 0}, {2, 6, 512, 0x0C00}};
    EXPECT_EQ(MxMeasureSignatures(imported.document), expected);
    EXPECT_EQ(imported.report.measureRecords, 3);
    EXPECT_EQ(imported.report.timeSignatures, 2);
    EXPECT_EQ(imported.report.keySignatures, 2);
    EXPECT_EQ(
        imported.report.skipped,
        (std::vector<std::pair<std::string, int>>{{"key and time signatures that differ from an earlier part's", 1}}));
    // A score file keeps them.
    simhost::Document again;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(scorefile::WriteScore(imported.document, {}), "score.json", again, error))
        << error;
    EXPECT_EQ(MxMeasureSignatures(again), expected);
}

// Implicit measures take the length of their longest part: the pick-up's 3 × 512 comes from P2's
// dotted quarter, 1536. The X1 measure holds two eighths, 1024, and X2's dotted eighth gives 3 ×
// 256 = 768. A counted 2/4 measure that is short still keeps its full 2048.
TEST(MusicXmlImportMeasures, EveryMeasureIsAsLongAsItsTimeSignaturePickUpsTheirNotes) {
    // A pick-up in 3/4 (the second part's dotted quarter is its longest
    // note), a change to 6/8 with a measure outside the count after it, a
    // dotted eighth's pick-up into 2/4, and a 2/4 measure that is short but
    // counted, which keeps its signature.
    auto implicit = [](const std::string& body, const char* number) {
        // implicit="yes" marks a measure outside the count, which the import treats as a pick-up.
        return std::string("<measure number=\"") + number + "\" implicit=\"yes\">" + body + "</measure>";
    };
    std::string first = implicit(MxDivisions(2) + MxAttributes(MxTime("3", "4")) + MxNote("C4", 2), "0") +
                        MxMeasure(MxNote("C4", 2) + MxNote("D4", 2) + MxNote("E4", 2), "1") +
                        MxMeasure(MxAttributes(MxTime("6", "8")) + MxNote("C4", 6), "2") +
                        implicit(MxNote("C4", 1) + MxNote("D4", 1), "X1") +
                        implicit(MxDivisions(4) + MxAttributes(MxTime("2", "4")) + MxNote("C4", 3), "X2") +
                        MxMeasure(MxNote("C4", 4), "3");
    std::string second = MxMeasure(MxDivisions(2) + MxNote("G3", 3));
    MxImported imported = MxImport(MxScore(MxPart(first) + MxPart(second, "P2")));
    ASSERT_TRUE(imported.ok) << imported.error;
    const std::vector<MxSignatures> records = {{0, 3, 512, 0x0400}, {0, 3, 1024, 0},     {0, 6, 512, 0x0400},
                                               {0, 2, 512, 0},      {0, 3, 256, 0x0400}, {0, 2, 1024, 0}};
    EXPECT_EQ(MxMeasureSignatures(imported.document), records);
    // The substitute host answers the same lengths for the measures' frames.
    const std::vector<int32_t> lengths = {1536, 3072, 3072, 1024, 768, 2048};
    for (size_t m = 0; m < lengths.size(); ++m) {
        EXPECT_EQ(simhost::MeasureLength(imported.document, static_cast<int16_t>(m + 1)), lengths[m])
            << "measure " << m + 1;
    }
    EXPECT_EQ(imported.report.shortMeasures, 3);
    EXPECT_EQ(imported.report.timeSignatures, 3);
    EXPECT_NE(musicxml::ReportText(imported.report)
                  .find("pick-ups shorter than their time signature, kept at their length: 3\n"),
              std::string::npos);
}

struct MxSignatureCase {
    const char* name;
    std::string attributes;
    MxSignatures measure1;
    const char* skipped;  // the skipped count it makes, or null
};

// Summed beats and cut time convert, senza misura and unusable beat types or beats are dropped and
// counted. Seven sharps are kept, and a dorian key is kept as major and counted. A key given by
// steps without fifths is dropped and counted.
TEST(MusicXmlImportMeasures, SignaturesTheHostCannotHoldAreCounted) {
    const MxSignatureCase cases[] = {
        {"beats added up", MxTime("3+2", "8"), {0, 5, 512, 0x0400}, nullptr},
        {"a cut time", MxTime("2", "2"), {0, 2, 2048, 0x0400}, nullptr},
        {"senza misura", "<time><senza-misura/></time>", {0, 0, 0, 0}, "time signatures the host cannot hold"},
        {"a beat type off the host's units", MxTime("4", "3"), {0, 0, 0, 0}, "time signatures the host cannot hold"},
        {"beats that are no number", MxTime("x", "4"), {0, 0, 0, 0}, "time signatures the host cannot hold"},
        {"seven sharps", MxKey(7), {7, 0, 0, 0x0800}, nullptr},
        {"a dorian mode",
         MxKey(-1, "dorian"),
         {0xFF, 0, 0, 0x0800},
         "key modes other than major and minor (kept as major)"},
        {"a key without fifths",
         "<key><key-step>C</key-step><key-alter>1</key-alter></key>",
         {0, 0, 0, 0},
         "key signatures the host cannot hold"},
    };
    for (const MxSignatureCase& row : cases) {
        // A whole note: a first measure that its notes do not fill is a pick-up.
        MxImported imported = MxImport(MxOneMeasure(MxAttributes(row.attributes) + MxNote("C4", 4)));
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        EXPECT_EQ(MxMeasureSignatures(imported.document), std::vector<MxSignatures>{row.measure1}) << row.name;
        auto wanted = row.skipped == nullptr ? std::vector<std::pair<std::string, int>>{}
                                             : std::vector<std::pair<std::string, int>>{{row.skipped, 1}};
        EXPECT_EQ(imported.report.skipped, wanted) << row.name;
    }
}

struct MxNumberingCase {
    const char* name;
    std::vector<const char*> numbers;  // the number attribute of each measure
    std::vector<simhost::MeasureNumberRegion> regions;
};

// Each region is {first measure, last measure, first number}. A restart or a jump opens a new
// region, and numbers that are not numbers continue the count. An empty first number starts at 1
// before the 5 takes over.
TEST(MusicXmlImportMeasures, MeasureNumbersBecomeRegions) {
    const MxNumberingCase cases[] = {
        {"counted from 1", {"1", "2", "3"}, {{1, 3, 1}}},
        {"a pick-up numbered 0", {"0", "1", "2"}, {{1, 3, 0}}},
        {"a restart", {"1", "2", "1", "2"}, {{1, 2, 1}, {3, 4, 1}}},
        {"a jump", {"1", "2", "10", "11"}, {{1, 2, 1}, {3, 4, 10}}},
        {"names that are no numbers go on with the count", {"1", "X1", "3", "4a"}, {{1, 4, 1}}},
        {"no number at the start", {"", "5"}, {{1, 1, 1}, {2, 2, 5}}},
    };
    for (const MxNumberingCase& row : cases) {
        std::string measures;
        for (size_t i = 0; i < row.numbers.size(); ++i) {
            measures += MxMeasure((i == 0 ? MxDivisions(1) : "") + MxNote("C4", 4), row.numbers[i]);
        }
        MxImported imported;
        imported.document.hostVersion = 0x0E000000;  // the short layout is kept too
        imported.ok = musicxml::ImportMusicXml(MxScore(MxPart(measures)), "score.musicxml", imported.document,
                                               imported.report, imported.error);
        ASSERT_TRUE(imported.ok) << row.name << ": " << imported.error;
        EXPECT_EQ(imported.document.hostVersion, 0x0E000000u) << row.name;
        // One region record per expected region, keyed 1, 2 and so on in order.
        ASSERT_EQ(imported.document.records.Count(NX_TAG_MEASNUM_REGION), row.regions.size()) << row.name;
        for (size_t i = 0; i < row.regions.size(); ++i) {
            const std::vector<uint8_t>* bytes =
                imported.document.records.Find(NX_TAG_MEASNUM_REGION, simhost::OtherKey(static_cast<uint16_t>(i + 1)));
            ASSERT_NE(bytes, nullptr) << row.name;
            simhost::MeasureNumberRegion region;
            ASSERT_TRUE(simhost::DecodeMeasureNumberRegion(0x0E000000, *bytes, region)) << row.name;
            EXPECT_EQ(region.startMeasure, row.regions[i].startMeasure) << row.name << " region " << i + 1;
            EXPECT_EQ(region.endMeasure, row.regions[i].endMeasure) << row.name << " region " << i + 1;
            EXPECT_EQ(region.startNumber, row.regions[i].startNumber) << row.name << " region " << i + 1;
        }
    }
}

// P1 has one measure and P2 two, and the single region must end at measure 2.
TEST(MusicXmlImportMeasures, TheLastRegionReachesTheLongestPart) {
    std::string first = MxPart(MxMeasure(MxDivisions(1) + MxNote("C4", 4), "1"));
    std::string second =
        MxPart(MxMeasure(MxDivisions(1) + MxNote("C4", 4), "1") + MxMeasure(MxNote("C4", 4), "2"), "P2");
    MxImported imported = MxImport(MxScore(first + second));
    ASSERT_TRUE(imported.ok) << imported.error;
    simhost::MeasureNumberRegion region;
    ASSERT_TRUE(simhost::DecodeMeasureNumberRegion(
        imported.document.hostVersion, *imported.document.records.Find(NX_TAG_MEASNUM_REGION, simhost::OtherKey(1)),
        region));
    EXPECT_EQ(region.endMeasure, 2);
}

// An expression as measure, staff and text.
struct MxExpression {
    int measure, staff;
    std::string text, description;
    bool operator==(const MxExpression& other) const {
        return measure == other.measure && staff == other.staff && text == other.text &&
               description == other.description;
    }
};
std::ostream& operator<<(std::ostream& out, const MxExpression& e) {
    return out << "{" << e.measure << ", " << e.staff << ", " << e.text << ", " << e.description << "}";
}

// Walks each measure's expressions by incidence until one is missing. Each expression must have
// zero flags. Its definition's head names the text block, read under the expression text tag. The
// description follows the head and is cut at its first NUL.
std::vector<MxExpression> MxExpressions(const simhost::Document& document) {
    std::vector<MxExpression> found;
    for (int16_t measure = 1; measure <= document.measureCount; ++measure) {
        for (int16_t inci = 0;; ++inci) {
            const std::vector<uint8_t>* bytes =
                document.records.Find(NX_TAG_EXPRESSION, simhost::OtherKey(static_cast<uint16_t>(measure), inci));
            if (bytes == nullptr) break;
            if (bytes->size() != sizeof(EDTExpression)) {
                ADD_FAILURE() << "an expression record of " << bytes->size() << " bytes";
                break;
            }
            const auto expression = pdk::ReadPacked<EDTExpression>(bytes->data(), 0);
            EXPECT_EQ(pdk::Unpacked(expression.flags), 0);
            const std::vector<uint8_t>* definition =
                document.records.Find(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(expression.definition));
            if (definition == nullptr || definition->size() < sizeof(EDTTextExpressionDefHead)) {
                ADD_FAILURE() << "no definition " << expression.definition;
                break;
            }
            const auto head = pdk::ReadPacked<EDTTextExpressionDefHead>(definition->data(), 0);
            std::string description(definition->begin() + sizeof head, definition->end());
            found.push_back({measure, expression.staff, MxTextOfBlock(document, NX_TAG_EXPRESSION_TEXT, head.textBlock),
                             description.substr(0, description.find('\0'))});
        }
    }
    return found;
}

// Expressions are kept per measure in the order read across parts. The piano's staves are 2 and 3,
// so its staff-2 words land on staff 3. Adjacent <words> join into "con brio", and dynamics in
// <notations> join into "sfp". A dynamic and a words "p" get separate definitions, five in all for
// six expressions.
TEST(MusicXmlImportExpressions, DynamicsAndWordsBecomeExpressionsOnTheirStaves) {
    auto direction = [](const std::string& types, const char* staff = nullptr) {
        return "<direction><direction-type>" + types + "</direction-type>" +
               (staff == nullptr ? std::string() : std::string("<staff>") + staff + "</staff>") + "</direction>";
    };
    std::string flute = MxPart(MxMeasure(MxDivisions(1) + direction("<dynamics><p/></dynamics>") + MxNote("C5", 4)) +
                               MxMeasure(MxNote("C5", 4, "<notations><dynamics><sf/><p/></dynamics></notations>")));
    std::string piano =
        MxPart(MxMeasure("<attributes><divisions>1</divisions><staves>2</staves></attributes>" +
                         direction("<words>con </words><words font-style=\"italic\">brio</words>", "2") +
                         direction("<dynamics><p/></dynamics>", "1") + MxNote("C4", 4)) +
                   MxMeasure(direction("<dynamics><other-dynamics>pocof</other-dynamics></dynamics><words>p</words>") +
                             MxNote("C4", 4)),
               "P2");
    MxImported imported = MxImport(MxScore(flute + piano));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(MxExpressions(imported.document), (std::vector<MxExpression>{
                                                    {1, 1, "p", "dynamics"},
                                                    {1, 3, "con brio", "words"},
                                                    {1, 2, "p", "dynamics"},
                                                    {2, 1, "sfp", "dynamics"},
                                                    {2, 2, "pocof", "dynamics"},
                                                    {2, 2, "p", "words"},
                                                }));
    // One definition per text and kind: "p" the dynamic and "p" the words differ.
    EXPECT_EQ(imported.document.records.Count(NX_TAG_TEXTEXPR_DEF), 5u);
    EXPECT_EQ(imported.report.expressions, 6);
    EXPECT_EQ(imported.report.expressionDefinitions, 5);
    EXPECT_TRUE(imported.report.skipped.empty());
    // The score file holds them and reads them back.
    simhost::Document again;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(scorefile::WriteScore(imported.document, {}), "score.json", again, error))
        << error;
    EXPECT_EQ(MxExpressions(again), MxExpressions(imported.document));
}

struct MxRefusalCase {
    const char* name;
    std::string xml;
    const char* message;  // after "score.musicxml: "
};

// Every bad score must fail with a message that starts with the file name and the place. The
// document's preset measure count shows a refused import leaves it as it was. Only the start of
// the message is compared, because the XML parser's own wording follows the colon.
TEST(MusicXmlImportRefusals, BadScoresAreRefusedWithPlaceAndReasonAndLeaveTheDocument) {
    // Voices 1 to 4 hold the first half of the measure, voice 5 meets each.
    std::string fiveVoices;
    // Voices 1 to 4 each hold divisions 0 to 2. Voice 5 backs up 1 to start at division 1, so it
    // overlaps all four and no layer is left.
    for (int voice = 1; voice <= 5; ++voice) {
        if (voice > 1) fiveVoices += MxMove("backup", voice == 5 ? 1 : 2);
        fiveVoices += MxNote("C4", voice == 5 ? 1 : 2, "<voice>" + std::to_string(voice) + "</voice>");
    }
    std::string triplet =
        "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
        "</time-modification>";
    std::string bigChord = MxNote("C4", 1);
    // One note plus 12 chord notes makes 13, one past the limit the message states.
    for (int i = 0; i < 12; ++i) bigChord += MxChordNote("D4", 1);
    const MxRefusalCase cases[] = {
        {"not XML", "this is not XML", "not well-formed XML: "},
        {"XML cut short", "<score-partwise><part id=\"P1\">", "not well-formed XML: "},
        {"another document", "<html><body/></html>",
         "not a MusicXML score: the root element is <html>, not <score-partwise> or <score-timewise>"},
        {"no parts", MxScore(""), "the score has no parts"},
        {"no measures", MxScore(MxPart("")), "the score has no measures"},
        {"two parts with one id", MxScore(MxPart(MxMeasure(MxDivisions(1))) + MxPart(MxMeasure(MxDivisions(1)))),
         "two parts with the id P1"},
        {"a timewise part twice in a measure",
         "<score-timewise><measure><part id=\"A\"/><part id=\"A\"/></measure></score-timewise>",
         "part A appears twice in measure 1"},
        {"a part without an id", MxScore("<part>" + MxMeasure(MxDivisions(1)) + "</part>"), "a <part> without an id"},
        {"a zero duration", MxOneMeasure(MxNote("C4", 0)),
         "part P1, measure 1, note 1: duration \"0\" is not a positive number"},
        {"a note without a duration", MxOneMeasure("<note>" + MxPitch("C4") + "</note>"),
         "part P1, measure 1, note 1: <note> without a <duration>"},
        {"a note without pitch or rest", MxOneMeasure("<note><duration>1</duration></note>"),
         "part P1, measure 1, note 1: a note without <pitch>, <unpitched> or <rest>"},
        {"a step that is no step", MxOneMeasure(MxNote("C4", 1) + MxNote("H4", 1)),
         "part P1, measure 1, note 2: step \"H\" is not one of A to G"},
        {"a note on a staff the part lacks", MxOneMeasure(MxNote("C4", 1, "<staff>2</staff>")),
         "part P1, measure 1, note 1: the note is on staff 2; the part has 1 staff"},
        {"a chord note first", MxOneMeasure(MxChordNote("C4", 1)),
         "part P1, measure 1, note 1: a chord note (<chord/>) with no note before it"},
        {"notes of one voice overlapping", MxOneMeasure(MxNote("C4", 2) + MxMove("backup", 1) + MxNote("D4", 1)),
         "part P1, measure 1, note 2: the entry of voice 1 starts at position 1024, inside the entry before it, which "
         "ends at 2048"},
        {"five voices sounding at once", MxOneMeasure(fiveVoices),
         "part P1, measure 1, note 5: staff 1 of the part: voice 5 sounds at the same time as a voice in each of the "
         "host's 4 layers (voices 1, 2, 3, 4 in this measure)"},
        {"a tuplet note whose duration is far from its written value",
         MxScore(MxPart(MxMeasure(MxDivisions(3) + MxNote("C4", 1, "<type>half</type>" + triplet)))),
         "part P1, measure 1, note 1: a note of a 3:2 tuplet written as 2048 units takes 1365 units in its tuplet, but "
         "its duration gives 341 units (1024 to the quarter), more than a division apart"},
        {"a chord of 13 notes", MxOneMeasure(bigChord), "part P1, measure 1, note 13: a chord of more than 12 notes"},
        {"a duration beyond an entry", MxOneMeasure(MxNote("C4", 40)),
         "part P1, measure 1, note 1: a duration of 40960 units (1024 to the quarter); an entry holds 1 to 32767"},
        {"a clef that is not MusicXML's", MxOneMeasure("<attributes><clef><sign>X</sign></clef></attributes>"),
         "part P1, measure 1: clef sign \"X\" is not a MusicXML clef"},
        {"the measure's own number is named too",
         MxScore(MxPart(MxMeasure(MxDivisions(1) + MxNote("C4", 1), "0") +
                        MxMeasure(MxNote("C4", 1, "<staff>3</staff>"), "1"))),
         "part P1, measure 2 (numbered \"1\"), note 1: the note is on staff 3"},
        {"a direction on a staff the part lacks",
         MxOneMeasure("<direction><direction-type><words>dolce</words></direction-type><staff>2</staff></direction>"),
         "part P1, measure 1: a direction on staff 2; the part has 1 staff"},
    };
    for (const MxRefusalCase& row : cases) {
        MxImported imported;
        imported.document.measureCount = 77;  // a document that must stay as it was
        imported.ok =
            musicxml::ImportMusicXml(row.xml, "score.musicxml", imported.document, imported.report, imported.error);
        EXPECT_FALSE(imported.ok) << row.name;
        EXPECT_EQ(imported.error.rfind(std::string("score.musicxml: ") + row.message, 0), 0u)
            << row.name << ": " << imported.error;
        EXPECT_EQ(imported.document.measureCount, 77) << row.name;
    }
}

// ---------------------------------------------------------------------------
// Files: plain and compressed.

class MusicXmlImportFiles : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so folder must be a writable array and not a string
    // literal.
    void SetUp() override {
        char folder[] = "/tmp/musicxml-import-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        // Removes the folder and everything the case wrote. The quotes keep the path one shell
        // word.
        std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Empty(const std::string& name) const {
        // The temporary stream is closed at the end of the statement, leaving a zero-byte file.
        std::ofstream(Path(name), std::ios::binary);
        return Path(name);
    }

    // A zip archive holding the given members, compressed or stored.
    std::string Archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members,
                        bool stored = false) {
        std::string path = Path(name);
        int code = 0;
        // ZIP_TRUNCATE makes a fresh archive even if the name exists.
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr) return path;
        for (const auto& member : members) {
            // With freep 0 the buffer stays owned by members, which outlive zip_close, where
            // libzip reads it.
            zip_source_t* source = zip_source_buffer(archive, member.second.data(), member.second.size(), 0);
            zip_int64_t index = zip_file_add(archive, member.first.c_str(), source, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0);
            // Stored members keep their bytes unchanged in the file, which Patch relies on to find
            // and edit them.
            if (stored) {
                EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
            }
        }
        // The archive is only written at zip_close, so its result is checked.
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    // The bytes of a file with every `from` replaced by `to` (of one size).
    static void Patch(const std::string& path, const std::string& from, const std::string& to) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t found = 0;
        int patched = 0;
        // Replaces every occurrence, and to must be the same size so the archive's offsets stay
        // valid. At least one match is required so a silent no-op fails.
        while ((found = bytes.find(from, found)) != std::string::npos) {
            bytes.replace(found, from.size(), to);
            ++patched;
        }
        EXPECT_GT(patched, 0) << path;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // A stored score whose bytes changed after they were stored: its text is
    // still MusicXML, only the checksum tells.
    std::string ChangedStoredScore(const std::string& score) {
        std::string path =
            Archive("changed.mxl",
                    {{"META-INF/container.xml", Container("<rootfile full-path=\"s.xml\"/>")}, {"s.xml", score}}, true);
        // The changed text is still valid MusicXML, so only the stored CRC can reveal the change.
        Patch(path, "<step>C</step>", "<step>D</step>");
        return path;
    }

    // A member whose sizes in the archive claim 300 MB once decompressed.
    std::string OversizedMember(const std::string& score) {
        std::string padded = score + std::string(1000, ' ');
        std::string path = Archive(
            "oversized.mxl",
            {{"META-INF/container.xml", Container("<rootfile full-path=\"s.xml\"/>")}, {"s.xml", padded}}, true);
        // Encodes a 32-bit value in little-endian byte order, as zip headers hold sizes.
        auto little = [](uint32_t value) {
            return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        };
        // Stored: both sizes are the length; both headers carry them.
        std::string size = little(static_cast<uint32_t>(padded.size()));
        // The two identical size fields sit side by side, and both are set to 300 MB, past the
        // reader's 256 MB limit.
        Patch(path, size + size, little(300u << 20) + little(300u << 20));
        return path;
    }

    static std::string Container(const std::string& rootfiles) {
        return "<?xml version=\"1.0\"?><container><rootfiles>" + rootfiles + "</rootfiles></container>";
    }

    std::string folder_;
};

// The container names an empty path first and the real score second. The reader must pass over the
// empty one and return the root file's text unchanged, which then imports with both marks.
TEST_F(MusicXmlImportFiles, CompressedScoreReadsItsRootFile) {
    std::string score = MxOneMeasure(MxNote("C4", 4, MxMarks("<staccato/><tenuto/>")));
    std::string path = Archive(
        "score.mxl",
        {{"mimetype", "application/vnd.recordare.musicxml"},
         {"META-INF/container.xml", Container("<rootfile full-path=\"\"/><rootfile full-path=\"music/score.xml\" "
                                              "media-type=\"application/vnd.recordare.musicxml+xml\"/>")},
         {"music/score.xml", score}});
    std::string xml, error;
    ASSERT_TRUE(musicxml::ReadMusicXmlFile(path, xml, error)) << error;
    EXPECT_EQ(xml, score);
    MxImported imported = MxImport(xml);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.report.articulations, 2);
}

TEST_F(MusicXmlImportFiles, PlainScoreIsReadAsItIs) {
    std::string score = MxOneMeasure(MxNote("C4", 4));
    std::ofstream(Path("score.musicxml"), std::ios::binary) << score;
    std::string xml, error;
    ASSERT_TRUE(musicxml::ReadMusicXmlFile(Path("score.musicxml"), xml, error)) << error;
    EXPECT_EQ(xml, score);
}

// Each message must begin with the path and ": ". A directory and empty plain or compressed files
// get their own messages rather than a parse error.
TEST_F(MusicXmlImportFiles, BadFilesAreRefusedWithTheirName) {
    std::string score = MxOneMeasure(MxNote("C4", 4));
    struct Row {
        const char* name;
        std::string path;
        const char* message;  // after the path and ": "
    };
    const Row rows[] = {
        {"missing file", Path("missing.musicxml"), "cannot open the file"},
        {"no container", Archive("a.mxl", {{"score.xml", score}}),
         "a compressed MusicXML file without META-INF/container.xml"},
        {"container without a root file",
         Archive("b.mxl", {{"META-INF/container.xml", Container("")}, {"score.xml", score}}),
         "META-INF/container.xml names no root file"},
        {"root file missing",
         Archive("c.mxl", {{"META-INF/container.xml", Container("<rootfile full-path=\"x.xml\"/>")}}),
         "\"x.xml\" is not in the archive"},
        {"container not XML", Archive("d.mxl", {{"META-INF/container.xml", "<container"}}),
         "META-INF/container.xml is not well-formed XML: "},
        {"a directory", folder_, "a directory, not a file"},
        {"an empty file", Empty("empty.musicxml"), "the file is empty, not a MusicXML score"},
        {"an empty compressed file", Empty("empty.mxl"), "the file is empty, not a MusicXML score"},
        {"a stored member whose bytes changed", ChangedStoredScore(score),
         "\"s.xml\" cannot be read: the archive is damaged (CRC error)"},
        {"a member too large once decompressed", OversizedMember(score), "\"s.xml\" decompresses to more than 256 MB"},
    };
    // The zip signature followed by junk is checked apart with find, since only part of its
    // message is fixed.
    std::ofstream(Path("broken.mxl"), std::ios::binary) << "PK\x03\x04 and nothing else";
    for (const Row& row : rows) {
        std::string xml, error;
        EXPECT_FALSE(musicxml::ReadMusicXmlFile(row.path, xml, error)) << row.name;
        EXPECT_EQ(error.rfind(row.path + ": " + row.message, 0), 0u) << row.name << ": " << error;
    }
    std::string xml, error;
    EXPECT_FALSE(musicxml::ReadMusicXmlFile(Path("broken.mxl"), xml, error));
    EXPECT_NE(error.find("not a readable compressed MusicXML file"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// Hostile scores: each ends in a correct import or a refusal that names the
// place, never in an abort or a wrapped value.

// `count` notes of one measure, each in a voice of its own, at one place.
std::string MxVoices(const std::vector<std::string>& voices) {
    // Every note after the first backs up 1, so all start at division 0 and sound together.
    std::string body;
    for (size_t i = 0; i < voices.size(); ++i) {
        body += (i == 0 ? "" : MxMove("backup", 1)) + MxNote("C4", 1, "<voice>" + voices[i] + "</voice>");
    }
    return body;
}

// "01", "1" and "001" read as the same number but stay separate voices, each in its own layer. The
// report orders them 001, 01, 1.
TEST(MusicXmlImportHostile, VoicesThatReadAsOneNumberStayApart) {
    MxImported imported = MxImport(MxOneMeasure(MxVoices({"01", "1", "001"})));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.report.layersByStaff.at(1),
              (std::vector<std::string>{"voice 001 in layer 0", "voice 01 in layer 1", "voice 1 in layer 2"}));
    for (int layer = 0; layer < 3; ++layer) EXPECT_EQ(MxCell(imported.document, 1, 1, layer).size(), 1u) << layer;
}

TEST(MusicXmlImportHostile, BeatsBeyondAnyMeasureLeaveTheMeasureUntimed) {
    // Beats that overflow or sum to a negative are dropped, so the measure has no length and five
    // quarters are not counted as overfull.
    for (const char* beats : {"9223372036854775807+1", "99999999999999999999", "3+-1", "9999+9999"}) {
        std::string time =
            std::string("<attributes><time><beats>") + beats + "</beats><beat-type>4</beat-type></time></attributes>";
        MxImported imported = MxImport(MxOneMeasure(time + MxNote("C4", 5)));
        ASSERT_TRUE(imported.ok) << beats << ": " << imported.error;
        EXPECT_EQ(imported.report.overfullMeasures, 0) << beats;
    }
}

TEST(MusicXmlImportHostile, RefusalsNameTheirPlaceAndStayShort) {
    // Eight notes of 300000 quarters, each written as 30 quarters: the eighth
    // starts at 2150400000 units, past the host's signed 32-bit positions.
    std::string stretched;
    // Each note takes 300000 quarters, so the eighth starts at 7 × 300000 × 1024 = 2150400000,
    // past 2147483647.
    for (int i = 0; i < 8; ++i) {
        stretched += MxNote("C4", 300000,
                            "<time-modification><actual-notes>1</actual-notes>"
                            "<normal-notes>10000</normal-notes></time-modification>");
    }
    std::vector<std::string> manyVoices;
    // The import refuses at voice 5, long before the ten-thousandth.
    for (int i = 1; i <= 10000; ++i) manyVoices.push_back(std::to_string(i));
    // Voices 1 to 12 take turns and share layer 0, voices 13 to 15 sound
    // over all of them in layers 1 to 3: voice 16 fits no layer, and the
    // message names the first few of the fifteen voices that were placed.
    std::string turns;
    // Voices 1 to 12 play one after another, filling 12 divisions in layer 0. Voices 13 to 16 each
    // back up 12 and last the whole span, so 13 to 15 take layers 1 to 3 and 16 has none. The
    // message lists eight voices and says "7 more".
    for (int voice = 1; voice <= 12; ++voice) turns += MxNote("C4", 1, "<voice>" + std::to_string(voice) + "</voice>");
    for (int voice = 13; voice <= 16; ++voice) {
        turns += MxMove("backup", 12) + MxNote("C4", 12, "<voice>" + std::to_string(voice) + "</voice>");
    }
    std::string dynamics = "<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>";
    std::string manyDynamics;
    // With P1's one dynamic, the measure holds 32768 across parts, one past the limit.
    for (int i = 0; i < 32767; ++i) manyDynamics += dynamics;
    const MxRefusalCase cases[] = {
        {"an entry past the host's positions", MxOneMeasure(stretched),
         "part P1, measure 1, note 8: the entry of voice 1 starts at position 2150400000; the host's positions end "
         "at 2147483647"},
        {"divisions too fine",
         MxScore(MxPart(MxMeasure("<attributes><divisions>1000000000000</divisions></attributes>" + MxNote("C4", 1)))),
         "part P1, measure 1, note 1: durations too fine or too long to place"},
        {"co-prime division changes",
         MxScore(
             MxPart(MxMeasure(MxDivisions(1) + MxNote("C4", 1)) +
                        MxMeasure(MxDivisions(999983) + MxMove("forward", 1) +
                                      "<attributes><divisions>999979</divisions></attributes>" + MxMove("forward", 1),
                                  "2"),
                    "P7")),
         "part P7, measure 2: durations too fine or too long to place"},
        {"ten thousand voices", MxOneMeasure(MxVoices(manyVoices)),
         "part P1, measure 1, note 5: staff 1 of the part: voice 5 sounds at the same time as a voice in each of the "
         "host's 4 layers (voices 1, 2, 3, 4 in this measure)"},
        {"fifteen voices placed before one that fits no layer", MxOneMeasure(turns),
         "part P1, measure 1, note 16: staff 1 of the part: voice 16 sounds at the same time as a voice in each of the "
         "host's 4 layers (voices 1, 2, 3, 4, 5, 6, 7, 8 and 7 more in this measure)"},
        {"too many dynamics in one measure",
         MxScore(MxPart(MxMeasure(MxDivisions(1) + dynamics)) + MxPart(MxMeasure(MxDivisions(1) + manyDynamics), "P2")),
         "part P2, measure 1: more than 32767 dynamics and words in the measure (all parts together)"},
    };
    for (const MxRefusalCase& row : cases) {
        MxImported imported = MxImport(row.xml);
        EXPECT_FALSE(imported.ok) << row.name;
        // These messages are compared whole, so they must name the place and add nothing more.
        EXPECT_EQ(imported.error, std::string("score.musicxml: ") + row.message) << row.name;
    }
}

}  // namespace
