// The MusicXML import's room (documents/musicxml/, library musicxml_import,
// namespace musicxml): documents made from real scores.
//
// MusicXML import: turns a MusicXML score into a document of the substitute
// host, as the host would hold the same music, so that plug-ins can run over
// real scores. `notavo-import` (tools/notavo_import.cpp) writes the result as
// a score file (documents/scorefile/score_file.h).
//
// Input. A plain MusicXML file, or a compressed one (.mxl, recognised by its
// zip signature rather than its name): its META-INF/container.xml names the
// root file, the first <rootfile> with a full-path. Both score forms are
// read: <score-partwise>, and <score-timewise>, which is taken measure by
// measure into the same parts (a part missing from a measure has an empty
// measure there). The XML goes through pugixml; a document type
// declaration is skipped, never fetched.
//
// What the document gets:
// - Staves. Every part gets as many staves as its <staves> says (at most the
//   largest value given, 1 without one), in part order; staff numbers and
//   slots run 1, 2, ... down the score.
// - Measures. The measures of a part in order; the document has as many as
//   the longest part. The measure's number attribute is not the host's
//   measure number (see measure-number regions below).
// - Staff names. A part's <part-name> (trimmed; none when empty) is the full
//   name of the part's first staff: a staff record (SOIS, 114 bytes, the
//   other bytes 0) names a text block (SOTX) that names a txbl raw text
//   holding the name and a zero. Further staves of the part (a piano's lower
//   staff) get no staff record: the name shows once for the part, and the
//   staves go by number.
// - Texts. Text blocks and raw texts are numbered together, 1 up: the staff
//   names in part order, then the texts of the expression definitions; a
//   text block and its raw text have the same number.
// - Measure records. Every measure of the document gets a measure record
//   (SOMS, 26 bytes, the bytes not named here 0) holding its barlines and the
//   time and key signatures in effect: the fields keySignature (offset 18),
//   timeBeats (20) and timeBeatDuration (22), and the display flags where a
//   signature is given, as musicxml_signatures.h says. The time signature is
//   the measure's length in the document (simhost::MeasureLength): a
//   pick-up (the first measure, or one marked implicit="yes", whose notes in
//   all parts end before its signature's length) holds its own length as
//   its signature (a quarter in 3/4: 1 beat of 1024); the report counts
//   these.
// - Barlines. A <barline> whose <bar-style> the host has sets the style of
//   its measure's right barline (location "right", the default) or left one
//   (location "left") in the measure record: none 0, regular 1, light-light
//   2, light-heavy 3, heavy 4, dashed 5, tick 6; a side without one has style
//   0. The first part that gives a side of a measure sets
//   it; a different style from a later part is counted. Other bar styles
//   (dotted, heavy-light, heavy-heavy, short) and middle barlines are
//   counted; repeats, endings and the like inside a barline are counted by
//   name.
// - Measure-number regions (SOMN, in the layout of the target document's
//   host version, which the import keeps), from the first part's number
//   attributes: a region starts at the first measure (with its number, or 1
//   when it has none that reads as a whole number) and wherever a measure's
//   number is not the one the region's count gives it (a restart or a
//   jump; a pick-up numbered 0 followed by 1, 2 is one region). A number that
//   is not a whole number ("X1", "12a") is counted and the count goes on.
//   The last region ends at the document's last measure. Regions are
//   numbered 1 up.
// - Expressions. Each <dynamics> (of a <direction>, or in a note's
//   <notations>) and the <words> of one <direction> together (MusicXML cuts
//   a text into runs where its formatting changes) become an expression
//   (SODY, 24 bytes, the other bytes 0) of the measure, assigned to the
//   direction's <staff> (1 without one) or the note's staff; the expressions
//   of a measure are numbered from inci 0 in the order met, part by part.
//   Their place inside the measure is not kept. The text of a dynamics is
//   its marks' names in order (<sf/><p/> is "sfp"), with an
//   <other-dynamics>' own text; the text of words is their texts joined and
//   trimmed; one without text is counted. Each text of a kind has one text
//   expression definition (SODT, numbered 1 up in the order first met,
//   category word 0, description "dynamics" or "words"), whose text block
//   names a txxp raw text holding the text.
// - Layers. In each measure, the voices of a staff are packed into the
//   host's four layers (voice_packing.h): in the order of their voice
//   numbers (numerically where they are numbers; "1" and "01" are two
//   voices, in the order of their texts), each voice goes into the
//   lowest layer whose voices none of its entries sound with, so voices
//   that always sound together keep voice order as layer order, and voices
//   that take turns share a layer. The report says each voice's layers and
//   how many measures had voices sharing one. A note without <voice> is in
//   voice 1, without <staff> on staff 1; a chord note stays with its chord's
//   first note.
// - Entries. Positions and durations are in the host's units, 1024 to the
//   quarter, worked out exactly from <divisions> (which may change anywhere),
//   <backup> and <forward>, and rounded to the nearest unit only at the end.
//   Durations that come before any <divisions> of their part are read at one
//   division per quarter (reported with the part). A <backup> or <forward>
//   that would leave the measure stops at its start, or under a time
//   signature at its end (or the end of its notes when they run past it);
//   each is counted. Notes marked <chord/> join the previous note's entry
//   (at most 12 notes). Rests are entries without notes. Grace notes are left out (counted). Within a layer
//   each entry must start where the one before it ended: a gap (a voice that
//   starts late, or a <forward> inside a voice) is filled with a rest of the
//   gap's length (counted); an entry that starts inside the previous one is
//   refused.
// - Tuplets. A note entry's duration is its written value: a note under
//   <time-modification> keeps its notated value, from <type> and its
//   <dot>s (an eighth of a triplet is 512; without <type>, its duration
//   under the ratio to the nearest unit), while its position follows the
//   time elapsed as written: each tuplet note takes its written value under
//   the ratio (a sixteenth of a 7:4 tuplet 1024/7 units), so a tuplet ends
//   exactly where its notated span ends, and positions inside it are
//   rounded to the nearest unit (the report counts the tuplets where that
//   happened). Exporting programs round the durations of such notes to
//   whole divisions; a duration may lie up to one division from its note's
//   written time, and the later entries of the voice in the measure move by
//   what the durations were off, so the rest of the measure stays exact.
//   The tuplets of each voice, nested ones too, are found as
//   musicxml_tuplets.h says and kept as tuplet definitions (the counts that
//   <tuplet-actual> and <tuplet-normal>, or <time-modification>, show),
//   entry details of the entry that starts each (with the entry's tuplet
//   flag), which a layer clone carries along.
// - Entry flags: note (for entries with notes), articulation (when it carries
//   some), tuplet (when it starts one), stem up (<stem>up</stem>), and
//   Beam/Beat on every entry that does not continue or end a beam of level 1.
// - Notes. Note IDs 1, 2, ... in chord order, flag word 0x80000000 with the
//   ID copy of the host's clean-up, the tie bit for <tie type="start"/>, the
//   accidental bit where an <accidental> is shown. Raise/lower is <alter>
//   (rounded to whole semitones; microtonal ones are counted). Unpitched
//   notes use their display step and octave; without them they sit on the
//   middle line of the staff, whatever the clef.
// - Clefs. The document holds clef definitions (tag gbcf, 18 bytes, key = the
//   clef number) whose first word is the clef's displacement offset. Numbers
//   0 to 5 are treble, alto, tenor, bass, percussion and treble 8vb; any other
//   clef met gets the next number. A note's actual displacement (steps from
//   middle C, C4 = 0) is its displacement plus the offset of the clef in
//   effect at its entry, whose number is the entry's clef field. A clef takes
//   effect at its place in time on its staff, so a clef change mid-measure
//   reaches the notes after it in every voice. Without a clef a staff is
//   treble.
// - Articulations. The document gets a fixed set of definitions in the music
//   font "Solvane" (font 1), numbered 1 up: staccato 46, tenuto 45, accent 62,
//   strong accent 94, then the composite of every pair of the merge table's
//   "Solvane" rows whose two symbols are among these four (172, 248, 249,
//   138 in table order). An entry gets one articulation per kind found on any
//   of its notes, in the order met (a kind repeated on the notes of a chord
//   counts once, and the report counts the marks so combined), at
//   horizontal 0 and the definition's default vertical
//   position. <detached-legato> is the composite of staccato and tenuto.
//   Other articulations and fermatas have no definition: they are counted by
//   name in the report, never dropped in silence.
// - Entry numbers 1, 2, ... in the order the score file lists entries
//   (measure, staff, layer, position).
//
// Skipped, and counted in the report: what the sections above name,
// transpositions, lyrics, and every other element by its name. A measure
// whose notes, placed as written, run past its time signature is imported
// as written and counted. A
// part that is not in the part list is imported without a name and named in
// the report.
//
// Refusals. The first fault ends the import with no document change and a
// message that names the file, the place (part, measure, note where there is
// one: "part P1, measure 3, note 2"; measures count from 1 in the part, with
// the number attribute added when it differs; notes count the measure's
// <note> elements from 1) and the reason: a file that cannot be read or is
// larger than 512 MB (a compressed file's member: larger than 256 MB once
// decompressed, or whose bytes do not match their checksum), XML
// that is not well formed, a root element that is not a MusicXML score, a
// compressed file without container, root file or a readable root file, a
// part without an id or with the id of another part (or twice in one
// timewise measure), a duration that is not a positive number, a tuplet
// note whose duration lies more than one division from its written value
// under the ratio (no placement agrees with both) or a tuplet that does not
// fit a tuplet definition, a note without pitch or rest, a pitch or clef that is not
// MusicXML's, a note or direction on a staff the part does not have, a chord note with no
// note before it or joined to a rest, an entry that starts inside the
// previous one of its layer, a measure where a voice sounds at the same time
// as a voice of each of the four layers (at that voice's first note there),
// more than 12 notes in a chord, more than 16383 entries in one
// measure of one layer (a frame counts its entries, gap rests included, in 16
// bits), more than 4,000,000 notes and rests in the score, more than 32767
// expressions in one measure or texts in the score, an entry that starts
// past position 2147483647,
// a duration, gap, measure count or staff count beyond the host's
// range.
#ifndef DOCUMENTS_MUSICXML_MUSICXML_IMPORT_H
#define DOCUMENTS_MUSICXML_MUSICXML_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simhost/document.h"

namespace musicxml {

// The clef definitions (NX_TAG_CLEF_DEF) are the generic records of an
// imported score.
// The music font of the imported articulation definitions.
constexpr char kArticulationFont[] = "Solvane";

// Limits that keep a hostile or mistaken file from taking the machine's
// memory: a plain file, a compressed file's member once decompressed, and the
// notes and rests of a score (chord notes join their entry; a gap rest is not
// counted). notavo-import's help states them.
constexpr uint64_t kMaxScoreBytes = 512ull * 1024 * 1024;
constexpr uint64_t kMaxMemberBytes = 256ull * 1024 * 1024;
constexpr size_t kMaxScoreEntries = 4000000;

// What an import did and what it left out.
struct ImportReport {
    std::string scoreForm;  // "score-partwise" or "score-timewise"
    int parts = 0, staves = 0, measures = 0;
    int entries = 0, rests = 0, notes = 0, articulations = 0;
    int staffNames = 0, barlines = 0, measureNumberRegions = 0, expressions = 0, expressionDefinitions = 0;
    int gapRests = 0, graceNotes = 0, graceArticulations = 0, microtonalAlterations = 0, overfullMeasures = 0;
    int tuplets = 0, nestedTuplets = 0;
    // Tuplets whose notes after the first start off the host's units, placed
    // to the nearest unit.
    int roundedTuplets = 0;
    // Pick-ups: measures kept shorter than their time signature.
    int shortMeasures = 0;
    int measureRecords = 0, timeSignatures = 0, keySignatures = 0;
    // Measures of a staff where voices share a layer.
    int packedMeasures = 0;
    // Leniencies: <backup> and <forward> kept inside their measure; parts
    // whose durations came before any <divisions>; parts not in the part list.
    int clampedMoves = 0;
    std::vector<std::string> partsWithoutDivisions, partsNotInPartList;
    // Marks of one kind on several notes of a chord, combined into the
    // entry's one articulation of that kind.
    int combinedChordMarks = 0;
    // Staff number, then one text per voice in voice order: "voice 1 in
    // layer 0", or "voice 5 in layer 0 (3 measures), layer 2 (1 measure)".
    std::map<int, std::vector<std::string>> layersByStaff;
    // Staff number to the id of its part.
    std::map<int, std::string> partOfStaff;
    // Articulations without a definition, by MusicXML name.
    std::map<std::string, int> articulationsWithoutDefinition;
    // What the score file cannot hold yet, by description, in a fixed order.
    std::vector<std::pair<std::string, int>> skipped;
    // Other elements not imported, by MusicXML name.
    std::map<std::string, int> otherElements;
};

// The MusicXML text of a plain or compressed file; false with a message that
// names the file.
bool ReadMusicXmlFile(const std::string& path, std::string& xml, std::string& error);

// Imports MusicXML text; `source` names it in messages. On success the
// document is replaced; on failure it is left as it was. The text is parsed
// where it lies (hand it over with std::move to spare a copy) and freed, with
// its parse, before the function returns.
bool ImportMusicXml(std::string xml, const std::string& source, simhost::Document& document, ImportReport& report,
                    std::string& error);

// The report as text lines (ends in a line feed).
std::string ReportText(const ImportReport& report);

}  // namespace musicxml

#endif
