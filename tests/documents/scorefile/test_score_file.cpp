// Score files: what a file puts into the substitute host's document, how a
// bad file is refused, and that a written document reads back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

#include "documents/scorefile/score_file.h"
#include "pdk/packed_value.h"
#include "simhost/document.h"

namespace {

const char kMinimal[] = R"({"measures": 2, "staves": [1, 2]})";

// A document with something of every kind the format carries.
const char kFull[] = R"({
  "documentId": 7,
  "measures": 2,
  "staves": [2, 1],
  "shownLayers": [true, false, true],
  "fonts": {"1": "Solvane", "2": "Bopline", "3": "0x12"},
  "articulationDefinitions": [
    {"number": 4, "font": "Solvane", "character": 249, "size": 24, "defaultVertical": -18},
    {"number": 1, "font": 2, "character": 46, "size": 20, "flags": 2, "autoPosition": "0x000b",
     "bytes": "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ff"},
    {"number": 2, "font": 3, "character": 62}
  ],
  "cells": [
    {"measure": 2, "staff": 1, "layer": 2, "entries": [
      {"number": 5, "duration": 512, "position": 1024, "flags2": 3, "clef": 1,
       "notes": [{"displacement": -3, "raiseLower": 1, "id": 2, "flags": "0x80010000"}, {"id": 3}],
       "articulations": [{"definition": 4, "horizontal": 2, "vertical": -6},
                         {"definition": 1, "bytes": "0100 0000 3412 0000 feff"}]}]},
    {"measure": 1, "staff": 2, "layer": 0, "entries": [
      {"number": 9, "duration": 1024, "position": 0, "flags": "0x40000000",
       "articulations": [{"definition": 2}]},
      {"number": 3, "duration": 1024, "position": 1024}]}
  ],
  "records": [
    {"tag": "SOMS", "key": "0100000000000000", "bytes": "0a0b0c"},
    {"tag": "0x01020304", "key": "0001020000000000", "bytes": ""},
    {"tag": "edIM", "key": "0900000005000000", "bytes": "02000000000000000000"}
  ]
})";

// Every read here goes under the name "score.json", which is why each expected error below begins
// with "score.json: ". The result is false when the text is refused, and the reason is then left
// in `error`.
bool Read(const std::string& text, simhost::Document& document, std::string& error) {
    return scorefile::ReadScore(text, "score.json", document, error);
}

// A missing record comes back as the one-byte vector {0xEE} rather than as an empty one. That
// keeps it apart from a record that is present but holds no bytes, such as the 0x01020304 record
// in kFull, whose "bytes" is "".
std::vector<uint8_t> Bytes(const simhost::Document& document, uint32_t tag, const _dataid& key) {
    const std::vector<uint8_t>* bytes = document.records.Find(tag, key);
    return bytes == nullptr ? std::vector<uint8_t>{0xEE} : *bytes;
}

TEST(ScoreFile, FullDocumentLandsInTheHostsStores) {
    simhost::Document document;
    std::string error;
    // The read is asserted, not just expected, so that the checks below never run on a document
    // the reader refused.
    ASSERT_TRUE(Read(kFull, document, error)) << error;

    EXPECT_EQ(document.id, 7);
    EXPECT_EQ(document.measureCount, 2);
    // The staves stay in the file's order, 2 then 1, as staffBySlot; they are not sorted by staff
    // number.
    EXPECT_EQ(document.staffBySlot, (std::vector<int16_t>{2, 1}));
    EXPECT_EQ(document.shownLayers, (std::vector<bool>{true, false, true}));
    // The font named "0x12" stays as text. Font names are strings even when they look like the
    // "0x" form that number fields accept.
    EXPECT_EQ(document.fonts.at(3), "0x12");

    // Definitions keep the file's order as host order; readable fields are set
    // on the given bytes.
    std::vector<_dataid> keys = document.records.Keys(NX_TAG_ARTICULATION_DEF);
    // kFull gives three definitions, so the tag holds exactly three keys.
    ASSERT_EQ(keys.size(), 3u);
    // The file lists definition 4 before definition 1, and host order follows the file. So keys[0]
    // is 4 even though 1 is the smaller number.
    EXPECT_EQ(pdk::Unpacked(keys[0].other.cmper), 4);
    EXPECT_EQ(pdk::Unpacked(keys[1].other.cmper), 1);
    std::vector<uint8_t> definition = Bytes(document, NX_TAG_ARTICULATION_DEF, simhost::OtherKey(1));
    // Definition 1 is given as 96 hex digits, which is 48 bytes, the size DefinitionBytesTooShort
    // asks for. Its readable fields (character 46, flags 2, size 20, font 2, autoPosition 0x000b)
    // are written over those bytes at the offsets checked next. Byte 47 keeps the file's ff.
    ASSERT_EQ(definition.size(), 48u);
    EXPECT_EQ(definition[0], 46);
    EXPECT_EQ(definition[2], 2);
    EXPECT_EQ(definition[3], 20);
    EXPECT_EQ(definition[10], 0x0b);
    EXPECT_EQ(definition[22], 2);
    EXPECT_EQ(definition[47], 0xff);
    // Definition 4 gives no bytes, so its record is built from its fields alone. defaultVertical
    // lands in bytes 20 and 21 as a little-endian 16-bit value: -18 is 0xFFEE, stored as EE then
    // FF.
    definition = Bytes(document, NX_TAG_ARTICULATION_DEF, simhost::OtherKey(4));
    EXPECT_EQ(definition[20], 0xEE);  // -18
    EXPECT_EQ(definition[21], 0xFF);

    // Entries and their articulations, incidences in file order.
    const std::vector<EXENTRY>& cell = document.entries.Entries(2, 1, 2);
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(pdk::Unpacked(cell[0].entryNumber), 5);
    EXPECT_EQ(pdk::Unpacked(cell[0].duration), 512);
    EXPECT_EQ(pdk::Unpacked(cell[0].durationPos), 1024);
    // Entry 5 has no "flags" field in the file, so this value comes from the reader and not from
    // the text.
    EXPECT_EQ(pdk::Unpacked(cell[0].flags), 0x40200000u);  // derived: notes and articulations
    EXPECT_EQ(pdk::Unpacked(cell[0].flags2), 3);
    EXPECT_EQ(pdk::Unpacked(cell[0].clef), 1);
    // Two notes are listed, so noteCount is 2. The second gives only its id, 3, and its other
    // fields are left to the reader's defaults.
    EXPECT_EQ(pdk::Unpacked(cell[0].noteCount), 2);
    EXPECT_EQ(pdk::Unpacked(cell[0].notes[0].displacement), -3);
    // The note's flags are given as the text "0x80010000" and read as an unsigned 32-bit value.
    EXPECT_EQ(pdk::Unpacked(cell[0].notes[0].flags), 0x80010000u);
    EXPECT_EQ(pdk::Unpacked(cell[0].notes[1].noteID), 3);
    // Entry 5's articulations are stored under its number with 0 and 1 in file order. Each field
    // takes two little-endian bytes: definition 4 gives 04 00, horizontal 2 gives 02 00, and
    // vertical -6 is 0xFFFA, stored as FA FF at bytes 6 and 7.
    EXPECT_EQ(Bytes(document, NX_TAG_ARTICULATION, simhost::EntryDetailKey(5, 0)),
              (std::vector<uint8_t>{4, 0, 2, 0, 0, 0, 0xFA, 0xFF, 0, 0}));
    // This articulation gives raw bytes, and the spaces between groups of digits are skipped. The
    // ten bytes are kept as written, so "3412" stays 0x34, 0x12, and the leading 01 00 agrees with
    // "definition": 1.
    EXPECT_EQ(Bytes(document, NX_TAG_ARTICULATION, simhost::EntryDetailKey(5, 1)),
              (std::vector<uint8_t>{1, 0, 0, 0, 0x34, 0x12, 0, 0, 0xFE, 0xFF}));

    // Given flags stand, even without the articulation flag.
    const std::vector<EXENTRY>& other = document.entries.Entries(1, 2, 0);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(pdk::Unpacked(other[0].flags), 0x40000000u);
    EXPECT_EQ(pdk::Unpacked(other[1].flags), 0u);  // a rest without articulations
    // The edIM record in /records has the key 09000000 05000000, which is read as entry 9 with 5.
    // Its bytes 02 00 followed by zeros come back unchanged.
    EXPECT_EQ(Bytes(document, NX_TAG_ARTICULATION, simhost::EntryDetailKey(9, 5)),
              (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A generic record's 16 hex digits are its 8 key bytes: "0100000000000000" is OtherKey(1), and
    // its bytes 0a0b0c are stored as given.
    EXPECT_EQ(Bytes(document, MakeTag('S', 'O', 'M', 'S'), simhost::OtherKey(1)), (std::vector<uint8_t>{10, 11, 12}));
    // The tag written as "0x01020304" reads as that number. The key 00 01 02 00 … gives
    // little-endian 16-bit values 0x0100 = 256 and 0x0002 = 2, hence OtherKey(256, 2). Its empty
    // "bytes" gives an empty record, not the 0xEE sentinel.
    EXPECT_EQ(Bytes(document, 0x01020304u, simhost::OtherKey(256, 2)), std::vector<uint8_t>{});
}

// The written document read back is the same document, record for record.
TEST(ScoreFile, WrittenDocumentReadsBackTheSame) {
    simhost::Document original;
    std::string error;
    std::set<uint32_t> tags;
    // With the optional set, ReadScore also reports the tags of the records given in /records. The
    // edIM record's tag is NX_TAG_ARTICULATION, which is why that constant appears in the expected
    // set.
    ASSERT_TRUE(scorefile::ReadScore(kFull, "score.json", original, error, &tags)) << error;
    EXPECT_EQ(tags, (std::set<uint32_t>{MakeTag('S', 'O', 'M', 'S'), 0x01020304u, NX_TAG_ARTICULATION}));
    // WriteScore is handed those tags, so records of those tags are written back as generic
    // records next to the readable sections.
    std::string written = scorefile::WriteScore(original, tags);

    simhost::Document reread;
    // On failure the written text is printed too, since the fault may lie in what was written
    // rather than in the reader.
    ASSERT_TRUE(Read(written, reread, error)) << error << "\n" << written;
    // Writing the reread document must give the same text again, so one round trip reaches a fixed
    // point.
    EXPECT_EQ(scorefile::WriteScore(reread, tags), written);
    EXPECT_EQ(reread.id, original.id);
    EXPECT_EQ(reread.staffBySlot, original.staffBySlot);
    EXPECT_EQ(reread.shownLayers, original.shownLayers);
    EXPECT_EQ(reread.fonts, original.fonts);
    for (uint32_t tag : {NX_TAG_ARTICULATION_DEF, NX_TAG_ARTICULATION, MakeTag('S', 'O', 'M', 'S'), 0x01020304u}) {
        std::vector<_dataid> keys = original.records.Keys(tag);
        // Counts are compared before keys, so a record that exists only in the reread document
        // also fails the test.
        ASSERT_EQ(reread.records.Count(tag), keys.size()) << scorefile::TagText(tag);
        for (const _dataid& key : keys) {
            EXPECT_EQ(Bytes(reread, tag, key), Bytes(original, tag, key)) << scorefile::TagText(tag);
        }
    }
    // Definition 4 still comes first after the round trip, so writing keeps host order and does
    // not sort by number.
    EXPECT_EQ(pdk::Unpacked(reread.records.Keys(NX_TAG_ARTICULATION_DEF)[0].other.cmper), 4);  // host order kept
    ASSERT_EQ(reread.entries.cells.size(), original.entries.cells.size());
    for (const auto& cell : original.entries.cells) {
        const std::vector<EXENTRY>& again = reread.entries.cells.at(cell.first).entries;
        ASSERT_EQ(again.size(), cell.second.entries.size());
        for (size_t i = 0; i < again.size(); ++i) {
            // memcmp compares every byte of each EXENTRY, so fields this test never names must
            // also survive the round trip.
            EXPECT_EQ(memcmp(&again[i], &cell.second.entries[i], sizeof(EXENTRY)), 0) << "entry " << i;
        }
    }
}

// Numbers are read on a quick path while in range: the ends of each range
// still read as given, whatever their sign.
TEST(ScoreFile, NumbersAtTheEndsOfTheirRangesAreRead) {
    // Each value sits at an end of its field's range: 2147483647 is the largest 32-bit number,
    // -32768 and 32767 are the 16-bit ends, and "0xFFFFFFFF" and "0xffff" set every bit.
    // -2147483648 has no positive 32-bit counterpart, so it tests the lowest end on its own.
    const std::string text =
        R"({"measures": 1, "staves": [1], "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": [
             {"number": 2147483647, "duration": -32768, "position": -2147483648, "clef": 32767,
              "flags": "0xFFFFFFFF", "flags2": "0xffff",
              "articulations": [{"definition": -32768, "horizontal": 32767, "vertical": -32768}]}]}]})";
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(Read(text, document, error)) << error;
    // FindEntry looks up the entry by its number alone, wherever its cell is.
    const EXENTRY* entry = document.entries.FindEntry(2147483647);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->duration, -32768);
    EXPECT_EQ(entry->durationPos, INT32_MIN);
    EXPECT_EQ(entry->clef, 32767);
    EXPECT_EQ(entry->flags, 0xFFFFFFFFu);
    EXPECT_EQ(entry->flags2, 0xFFFF);
    // The struct starts zeroed, so a failed GetRecord leaves no stray values to compare against.
    EDTArticulation articulation{};
    // The only articulation of the entry is stored under its number with 0, the first in file
    // order.
    ASSERT_TRUE(document.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(2147483647, 0), articulation));
    EXPECT_EQ(articulation.articID, -32768);
    EXPECT_EQ(articulation.horzPos, 32767);
    EXPECT_EQ(articulation.vertPos, -32768);
}

TEST(ScoreFile, RefusedFileLeavesTheDocumentAsItWas) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(Read(kFull, document, error)) << error;
    // This second read is refused because font number 300 is outside 0..255. The checks that
    // follow show the document still holding what the first read put there, so a refused file
    // changes nothing.
    EXPECT_FALSE(Read(R"({"measures": 1, "staves": [1], "fonts": {"300": "x"}})", document, error));
    EXPECT_EQ(document.id, 7);
    EXPECT_EQ(document.records.Count(NX_TAG_ARTICULATION_DEF), 3u);
}

TEST(ScoreFile, MissingFileIsReported) {
    simhost::Document document;
    std::string error;
    // The error names the path given, followed by ": cannot open the file".
    EXPECT_FALSE(scorefile::ReadScoreFile("/nonexistent/score.json", document, error));
    EXPECT_EQ(error, "/nonexistent/score.json: cannot open the file");
}

#ifndef _WIN32
// A file is read in one piece by its size; a pipe has no size and is read as
// it comes. Both give the document of the text.
TEST(ScoreFile, FilesAndPipesReadTheSame) {
    // The file is written in binary so that its bytes are exactly those of kFull.
    const std::string file = ::testing::TempDir() + "score_file_regular.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << kFull;
    }
    simhost::Document fromFile;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScoreFile(file, fromFile, error)) << error;
    unlink(file.c_str());

    const std::string pipe = ::testing::TempDir() + "score_file_pipe.json";
    // A FIFO left under this name by an earlier run would make mkfifo fail, so the name is removed
    // first.
    unlink(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writing is done on a
    // thread while this thread reads.
    std::thread writer([&pipe] {
        std::ofstream out(pipe, std::ios::binary);
        out << kFull;
    });
    simhost::Document fromPipe;
    // The result is only kept here; it is asserted after join and unlink. A failing assertion
    // would otherwise leave the test with a joinable std::thread, which ends the program, and
    // would leave the FIFO behind.
    const bool read = scorefile::ReadScoreFile(pipe, fromPipe, error);
    writer.join();
    unlink(pipe.c_str());
    ASSERT_TRUE(read) << error;

    simhost::Document fromText;
    ASSERT_TRUE(Read(kFull, fromText, error)) << error;
    // The three documents are compared through their written text with no tags, rather than field
    // by field.
    EXPECT_EQ(scorefile::WriteScore(fromFile, {}), scorefile::WriteScore(fromText, {}));
    EXPECT_EQ(scorefile::WriteScore(fromPipe, {}), scorefile::WriteScore(fromText, {}));
}
#endif

// A file is parsed piece by piece as it is read. A number too large for the
// parser is placed by the reader itself: at its line and column in the whole
// text, wherever the pieces end (the parser places syntax errors on its own).
TEST(ScoreFile, NumberTooLargeInALargeFileIsPlacedInTheWholeText) {
    // `column` is the 1-based column of the number's last character. For 3000 spaces and "1e400"
    // that is 3000 + 5 = 3005; for "\n  1e400" it is 2 + 5 = 7.
    struct Case {
        size_t before;       // bytes of text before the faulty line
        std::string ending;  // the faulty line
        int column;
    };
    // The sizes are set just below 1 << 20 and just past 1 << 21. Combined with the 3000-space
    // lines, this puts the number after the boundary where its line began, one or two pieces on.
    std::vector<Case> cases = {
        {(size_t{1} << 20) - 1000, std::string(3000, ' ') + "1e400}", 3005},  // a line begun in the piece before
        {(size_t{1} << 20) - 1000, "\n  1e400}", 7},
        {(size_t{1} << 21) + 17, std::string(3000, ' ') + "1e400}", 3005},  // two pieces on
    };
    // In the first piece, the line feed before the number at every offset
    // within a word of the text.
    for (int indent = 0; indent < 8; ++indent)
        cases.push_back({100, "\n" + std::string(indent, ' ') + "1e400}", indent + 5});

    // One temporary file is rewritten for each case.
    const std::string file = ::testing::TempDir() + "score_file_large.json";
    for (const Case& c : cases) {
        // The faulty number is the value of "measures", which is why the expected place ends in
        // "at /measures".
        std::string text = "{\"measures\": ";
        // Lines of 0 to 12 bytes, so that line feeds fall at every offset
        // within a word of the text.
        for (size_t line = 0; text.size() < c.before; ++line) text += std::string(line % 13, ' ') + "\n";
        // The filler loop stops once the text reaches `before`, so the text can run up to 13 bytes
        // past it. The expected line is therefore counted in the finished text, not derived from
        // `before`.
        text += c.ending;
        {
            std::ofstream out(file, std::ios::binary);
            out << text;
        }
        simhost::Document fromFile, fromText;
        std::string fileError, textError;
        // The file read and the string read must both fail, and with identical messages; each
        // starts from its own fresh document.
        EXPECT_FALSE(scorefile::ReadScoreFile(file, fromFile, fileError));
        EXPECT_FALSE(scorefile::ReadScore(text, file, fromText, textError));
        EXPECT_EQ(fileError, textError) << c.before;
        // The number is on the last line, because only "}" follows it. Its line is one more than
        // the count of line feeds in the whole text, including any line feed inside `ending`.
        const auto line = 1 + std::count(text.begin(), text.end(), '\n');
        EXPECT_NE(fileError.find("parse error at line " + std::to_string(line) + ", column " +
                                 std::to_string(c.column) + ", at /measures: number overflow"),
                  std::string::npos)
            << fileError;
    }
    // std::remove is used here rather than unlink because this test also runs where the POSIX
    // header is not included.
    std::remove(file.c_str());
}

// notavo-sim and notavo-gen stream the text; tests and the importer take it
// as a string. Both must be the same bytes.
TEST(ScoreFile, StreamedTextIsTheStringText) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(Read(kFull, document, error)) << error;
    const std::set<uint32_t> tags{MakeTag('S', 'O', 'M', 'S')};
    std::ostringstream streamed;
    // The stream overload writes into any std::ostream; the string overload returns the text. Both
    // are given the same document and tags.
    scorefile::WriteScore(streamed, document, tags);
    EXPECT_EQ(streamed.str(), scorefile::WriteScore(document, tags));
}

TEST(ScoreFile, TagsAreWrittenReadably) {
    // Four letters are written as they are. The other cases come out in hex: a tag containing a
    // double quote, and one whose characters are "0x12", which would otherwise read back as the
    // hex tag 0x12.
    EXPECT_EQ(scorefile::TagText(MakeTag('e', 'd', 'I', 'M')), "edIM");
    EXPECT_EQ(scorefile::TagText(NX_TAG_ARTICULATION_DEF), "0x4f044958");
    EXPECT_EQ(scorefile::TagText(MakeTag('a', '"', 'b', 'c')), "0x61226263");
    EXPECT_EQ(scorefile::TagText(MakeTag('0', 'x', '1', '2')), "0x30783132");
}

// `error` is an expected prefix: only that many leading bytes of the actual message are compared,
// so the parser's wording after it can vary.
struct BadFile {
    const char* name;
    std::string text;
    std::string error;
};

// gtest calls this to print a failing parameter, so a case is shown by its name and not by its
// whole text, which can be long.
void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

// A valid start, then one fault.
std::string With(const std::string& more) {
    // The base is a valid score with two measures, two staves, two shown layers, fonts 1 and 2,
    // and definition 1. Hence measure 3 is outside 1..2 and layer 2 is outside 0..1 below. `more`
    // goes before the closing brace, so it must start with ", ".
    return R"({"measures": 2, "staves": [1, 2], "shownLayers": [true, true], "fonts": {"1": "Solvane", "2": "Bopline"},
              "articulationDefinitions": [{"number": 1, "font": "Solvane", "character": 46, "size": 24}])" +
           more + "}";
}

std::string WithCells(const std::string& entries) {
    // The entries are placed in a single cell at measure 1, staff 1, layer 0 of that base score.
    return With(R"(, "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": [)" + entries + "]}]");
}

// Entries numbered `first`, then 1 to `count`, then `last`.
std::string NumberedEntries(int first, int count, int last) {
    // Each entry has duration 1 and position 0, so only its number can be at fault.
    auto entry = [](int number) {
        return R"({"number": )" + std::to_string(number) + R"(, "duration": 1, "position": 0})";
    };
    // (2000000000, 3, 2000000000) gives indexes 0 to 4, with the repeat at index 4; (5000, 1000,
    // 5000) puts the repeat at index 1001. Both match the expected paths /cells/0/entries/4 and
    // /cells/0/entries/1001.
    std::string entries = entry(first);
    for (int number = 1; number <= count; ++number) entries += ", " + entry(number);
    return entries + ", " + entry(last);
}

// Each text has one fault, and the message must give its place as a JSON Pointer and its reason.
// Keys in paths are escaped as JSON Pointer tokens, "~" as "~0" and "/" as "~1", so "a/~b" appears
// as "a~1~0b". Cases that share a message differ only in order, or in a hex or decimal spelling.
const BadFile kBadFiles[] = {
    {"NotJson", "{\"measures\": 2,", "score.json: not a JSON document: parse error at line 1, column 16"},
    {"Empty", "", "score.json: not a JSON document: "},
    {"NotAnObject", "[1, 2]", "score.json: at the top level: expected an object, found an array"},
    {"MissingMeasures", R"({"staves": [1]})", "score.json: at the top level: missing field \"measures\""},
    {"MisspeltField", R"({"measures": 1, "staves": [1], "mesures": 2})",
     "score.json: at the top level: unknown field \"mesures\""},
    {"NoMeasures", R"({"measures": 0, "staves": [1]})", "score.json: at /measures: value 0 is outside 1..32767"},
    {"MeasuresAsText", R"({"measures": "two", "staves": [1]})",
     "score.json: at /measures: expected an integer or \"0x\" and up to 16 hexadecimal digits, found \"two\""},
    {"NoStaves", R"({"measures": 1, "staves": []})", "score.json: at /staves: a score has at least one staff"},
    {"StaffTwice", R"({"measures": 1, "staves": [1, 1]})", "score.json: at /staves/1: staff 1 is listed twice"},
    {"NoLayers", R"({"measures": 1, "staves": [1], "shownLayers": []})",
     "score.json: at /shownLayers: a score has 1 to 32 layers"},
    {"LayerNotBoolean", R"({"measures": 1, "staves": [1], "shownLayers": [1]})",
     "score.json: at /shownLayers/0: expected true or false, found an integer"},
    {"FontNumberTooHigh", R"({"measures": 1, "staves": [1], "fonts": {"256": "x"}})",
     "score.json: at /fonts/256: a font number is 0..255, found \"256\""},
    {"FontNumberNotANumber", R"({"measures": 1, "staves": [1], "fonts": {"one": "x"}})",
     "score.json: at /fonts/one: a font number is 0..255, found \"one\""},
    {"FontNumberTwice", R"({"measures": 1, "staves": [1], "fonts": {"1": "x", "01": "y"}})",
     "score.json: at /fonts/1: font number 1 is given twice"},
    // Faults are found in byte order of the fields, whatever order the file gives.
    {"FontNumberTwiceOtherOrder", R"({"measures": 1, "staves": [1], "fonts": {"01": "y", "1": "x"}})",
     "score.json: at /fonts/1: font number 1 is given twice"},
    // Top-level fields are read as they come: the first unknown one in the text.
    {"TwoUnknownFields", R"({"zz": 1, "measures": 1, "staves": [1], "mesures": 2})",
     "score.json: at the top level: unknown field \"zz\""},
    {"FontNameNotText", R"({"measures": 1, "staves": [1], "fonts": {"1": 5}})",
     "score.json: at /fonts/1: expected a string, found an integer"},
    {"CharacterTooHigh",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": 0, "character": 256}]})",
     "score.json: at /articulationDefinitions/0/character: value 256 is outside 0..255"},
    {"NegativeCharacter",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": 0, "character": -1}]})",
     "score.json: at /articulationDefinitions/0/character: value -1 is outside 0..255"},
    {"FontNumberOfDefinitionTooHigh",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": 300, "character": 1}]})",
     "score.json: at /articulationDefinitions/0/font: value 300 is outside 0..255"},
    {"UnknownFontName",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": "Nope", "character": 1}]})",
     "score.json: at /articulationDefinitions/0/font: font \"Nope\" is not in /fonts"},
    {"AmbiguousFontName", R"({"measures": 1, "staves": [1], "fonts": {"2": "Bopline", "3": "Bopline"},
                                  "articulationDefinitions": [{"number": 1, "font": "Bopline", "character": 1}]})",
     "score.json: at /articulationDefinitions/0/font: font \"Bopline\" names fonts 2 and 3; give the number"},
    {"DefinitionNumberTwice",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": 0}, {"number": 1, "font": 0}]})",
     "score.json: at /articulationDefinitions/1/number: definition number 1 is already used at "
     "/articulationDefinitions/0"},
    {"DefinitionNumberZero", R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 0}]})",
     "score.json: at /articulationDefinitions/0/number: value 0 is outside 1..65534"},
    {"DefinitionBytesTooShort",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "bytes": "00"}]})",
     "score.json: at /articulationDefinitions/0/bytes: expected 48 bytes, found 1"},
    {"CellMeasureOutside", With(R"(, "cells": [{"measure": 3, "staff": 1, "layer": 0, "entries": []}])"),
     "score.json: at /cells/0/measure: value 3 is outside 1..2"},
    {"CellStaffNotInScore", With(R"(, "cells": [{"measure": 1, "staff": 9, "layer": 0, "entries": []}])"),
     "score.json: at /cells/0/staff: staff 9 is not in /staves"},
    {"CellLayerOutside", With(R"(, "cells": [{"measure": 1, "staff": 1, "layer": 2, "entries": []}])"),
     "score.json: at /cells/0/layer: value 2 is outside 0..1"},
    {"CellTwice", With(R"(, "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": []},
                         {"measure": 1, "staff": 1, "layer": 0, "entries": []}])"),
     "score.json: at /cells/1: this measure, staff and layer are already at /cells/0"},
    // Cells out of order: given twice out of order, and again after others.
    {"CellTwiceOutOfOrder", With(R"(, "cells": [{"measure": 2, "staff": 1, "layer": 0, "entries": []},
                         {"measure": 1, "staff": 2, "layer": 0, "entries": []},
                         {"measure": 1, "staff": 2, "layer": 0, "entries": []}])"),
     "score.json: at /cells/2: this measure, staff and layer are already at /cells/1"},
    {"CellTwiceAfterOthers", With(R"(, "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": []},
                         {"measure": 2, "staff": 1, "layer": 0, "entries": []},
                         {"measure": 1, "staff": 2, "layer": 1, "entries": []},
                         {"measure": 1, "staff": 1, "layer": 0, "entries": []}])"),
     "score.json: at /cells/3: this measure, staff and layer are already at /cells/0"},
    {"EntriesNotAnArray", With(R"(, "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": {}}])"),
     "score.json: at /cells/0/entries: expected an array, found an object"},
    {"EntryNumberTwice",
     With(
         R"(, "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": [{"number": 4, "duration": 1, "position": 0}]},
                         {"measure": 2, "staff": 2, "layer": 1, "entries": [{"number": 4, "duration": 1, "position": 0}]}])"),
     "score.json: at /cells/1/entries/0/number: entry number 4 is already used at /cells/0/entries/0"},
    // Numbers far above the count read so far, and one that is again given
    // once many others are read.
    {"EntryNumberTwiceFarAbove", WithCells(NumberedEntries(2000000000, 3, 2000000000)),
     "score.json: at /cells/0/entries/4/number: entry number 2000000000 is already used at /cells/0/entries/0"},
    {"EntryNumberTwiceAfterMany", WithCells(NumberedEntries(5000, 1000, 5000)),
     "score.json: at /cells/0/entries/1001/number: entry number 5000 is already used at /cells/0/entries/0"},
    {"EntryNumberZero", WithCells(R"({"number": 0, "duration": 1, "position": 0})"),
     "score.json: at /cells/0/entries/0/number: value 0 is outside 1..2147483647"},
    {"DurationWithFraction", WithCells(R"({"number": 1, "duration": 1.5, "position": 0})"),
     "score.json: at /cells/0/entries/0/duration: expected an integer, found a number with a fraction"},
    {"DurationTooLong", WithCells(R"({"number": 1, "duration": 40000, "position": 0})"),
     "score.json: at /cells/0/entries/0/duration: value 40000 is outside -32768..32767"},
    {"DurationBelowItsRange", WithCells(R"({"number": 1, "duration": -32769, "position": 0})"),
     "score.json: at /cells/0/entries/0/duration: value -32769 is outside -32768..32767"},
    {"FlagsTooWide", WithCells(R"({"number": 1, "duration": 1, "position": 0, "flags": "0x100000000"})"),
     "score.json: at /cells/0/entries/0/flags: value 0x100000000 is outside 0..4294967295"},
    {"EntryNumberZeroInHex", WithCells(R"({"number": "0x0", "duration": 1, "position": 0})"),
     "score.json: at /cells/0/entries/0/number: value 0 is outside 1..2147483647"},
    {"DurationInHexAboveItsRange", WithCells(R"({"number": 1, "duration": "0x8000", "position": 0})"),
     "score.json: at /cells/0/entries/0/duration: value 0x8000 is outside -32768..32767"},
    {"FlagsNotHex", WithCells(R"({"number": 1, "duration": 1, "position": 0, "flags": "0xZZ"})"),
     "score.json: at /cells/0/entries/0/flags: expected hexadecimal digits after \"0x\", found \"0xZZ\""},
    {"ThirteenNotes",
     WithCells(
         R"({"number": 1, "duration": 1, "position": 0, "notes": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})"),
     "score.json: at /cells/0/entries/0/notes: an entry has at most 12 notes, found 13"},
    {"ArticulationWithoutDefinition",
     WithCells(R"({"number": 1, "duration": 1, "position": 0, "articulations": [{"horizontal": 1}]})"),
     "score.json: at /cells/0/entries/0/articulations/0: missing field \"definition\""},
    {"ArticulationBytesOdd",
     WithCells(R"({"number": 1, "duration": 1, "position": 0, "articulations": [{"definition": 1, "bytes": "0"}]})"),
     "score.json: at /cells/0/entries/0/articulations/0/bytes: expected pairs of hexadecimal digits, found \"0\""},
    {"RecordTagOfThreeCharacters", With(R"(, "records": [{"tag": "SOM", "key": "0000000000000000", "bytes": ""}])"),
     "score.json: at /records/0/tag: expected four characters or \"0x\" and hexadecimal digits, found \"SOM\""},
    {"RecordKeyTooShort", With(R"(, "records": [{"tag": "SOMS", "key": "0000", "bytes": ""}])"),
     "score.json: at /records/0/key: expected 8 bytes, found 2"},
    {"RecordOverADefinition", With(R"(, "records": [{"tag": "0x4f044958", "key": "0100000000000000", "bytes": ""}])"),
     "score.json: at /records/0/key: the document already holds a record of tag 0x4f044958 with this key"},
    {"ArticulationRecordWithoutEntry",
     With(R"(, "records": [{"tag": "edIM", "key": "2a00000000000000", "bytes": "00000000000000000000"}])"),
     "score.json: at /records/0/key: articulation record for entry 42, which is not in the document"},
    {"FieldGivenTwice", R"({"measures": 1, "measures": 3, "staves": [1]})",
     "score.json: at /measures: field \"measures\" is given twice"},
    {"EntryNumberGivenTwiceInOneEntry",
     WithCells(R"({"number": 1, "duration": 1, "position": 0}, {"number": 2, "duration": 1, "number": 3})"),
     "score.json: at /cells/0/entries/1/number: field \"number\" is given twice"},
    {"FontGivenTwiceUnderOneKey", R"({"measures": 1, "staves": [1], "fonts": {"1": "x", "1": "y"}})",
     "score.json: at /fonts/1: field \"1\" is given twice"},
    {"KeyWithSlashGivenTwice", R"({"measures": 1, "staves": [1], "fonts": {"a/~b": "x", "a/~b": "y"}})",
     "score.json: at /fonts/a~1~0b: field \"a/~b\" is given twice"},
    // Keys are told apart by every byte: this one shares its first eight
    // bytes, and its length, with "horizontal".
    {"UnknownKeyLikeAKnownOne",
     WithCells(R"({"number": 1, "duration": 1, "position": 0, "articulations": [{"definition": 1, "horizontaX": 1}]})"),
     "score.json: at /cells/0/entries/0/articulations/0: unknown field \"horizontaX\""},
    // Past sixteen fields an object's keys are kept in a set, which must hold
    // the keys read before it was made.
    {"KeyGivenTwiceAfterSixteenFields",
     R"({"measures": 1, "staves": [1], "fonts": {"1": "a", "2": "a", "3": "a", "4": "a", "5": "a", "6": "a",
        "7": "a", "8": "a", "9": "a", "10": "a", "11": "a", "12": "a", "13": "a", "14": "a", "15": "a", "16": "a",
        "17": "a", "2": "b"}})",
     "score.json: at /fonts/2: field \"2\" is given twice"},
    {"NumberTooLarge", R"({"measures": 1e400, "staves": [1]})",
     "score.json: not a JSON document: parse error at line 1, column 18, at /measures: "
     "number overflow parsing '1e400'"},
    {"NumberTooLargeInAnArrayOnALaterLine", "{\"measures\": 1,\n \"staves\": [1, -2e999]}",
     "score.json: not a JSON document: parse error at line 2, column 21, at /staves/1: "
     "number overflow parsing '-2e999'"},
    {"NumberTooLargeAtTheTop", "1e400",
     "score.json: not a JSON document: parse error at line 1, column 5, at the top level: "
     "number overflow parsing '1e400'"},
    // Sections are read as the text comes, a list element by element; one
    // that comes before a section it needs is kept until its turn.
    {"SectionGivenTwice", R"({"measures": 1, "staves": [1], "cells": [], "cells": []})",
     "score.json: at /cells: field \"cells\" is given twice"},
    {"ListThatIsNoList", R"({"measures": 1, "staves": [1], "shownLayers": [true], "cells": 3})",
     "score.json: at /cells: expected an array, found an integer"},
    {"FaultInAKeptSection",
     R"({"cells": [{"measure": 3, "staff": 1, "layer": 0, "entries": []}], "measures": 2, "staves": [1]})",
     "score.json: at /cells/0/measure: value 3 is outside 1..2"},
    {"KeptSectionWhoseNeedIsLeftOut", R"({"cells": [{"measure": 3}], "staves": [1]})",
     "score.json: at the top level: missing field \"measures\""},
    {"FaultInAReadElementBeforeASyntaxError",
     With(R"(, "cells": [{"measure": 5, "staff": 1, "layer": 0, "entries": []}] x)"),
     "score.json: at /cells/0/measure: value 5 is outside 1..2"},
    {"SyntaxErrorBeforeTheTurnOfAKeptSection", R"({"cells": [{"measure": 5}], "measures": 2, "staves": [1], x})",
     "score.json: not a JSON document: parse error at line 1, column 59"},
    {"ReadableTextBeforeAGenericRecordOfItsKey",
     R"({"measures": 1, "staves": [1], "rawTexts": [{"number": 9, "text": "a"}],
         "records": [{"tag": "txbl", "key": "0900000000000000", "bytes": "00"}]})",
     "score.json: at /rawTexts/0/number: raw text txbl 9 is already given in /records"},
    {"GenericRecordBeforeADefinitionOfItsKey",
     R"({"measures": 1, "staves": [1], "shownLayers": [true], "fonts": {}, "cells": [],
         "records": [{"tag": "0x4f044958", "key": "0200000000000000", "bytes": ""}],
         "articulationDefinitions": [{"number": 2, "font": 0}]})",
     "score.json: at /records/0/key: the document already holds a record of tag 0x4f044958 with this key"},
};

// The fixture is empty; it exists only so that TEST_P can take BadFile parameters.
class BadScoreFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadScoreFiles, AreRefusedWithPlaceAndReason) {
    simhost::Document document;
    std::string error;
    // Each case starts from a fresh document, so no earlier case's state can affect its refusal.
    EXPECT_FALSE(Read(GetParam().text, document, error));
    EXPECT_EQ(error.substr(0, GetParam().error.size()), GetParam().error) << error;
}

// Test names come from BadFile::name, so every name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadScoreFiles, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A file whose top-level fields come in any order gives the document of the
// ordered file, host order included: sections are read in their turn, and a
// tag's generic records stay before or after its readable ones as they are
// when read in the written order.
std::string ScoreText(const std::vector<std::string>& sections) {
    // text.size() > 1 is true once any section follows the "{", so ", " goes only between
    // sections.
    std::string text = "{";
    for (const std::string& section : sections) text += (text.size() > 1 ? ", " : "") + section;
    return text + "}";
}

// The list is tag text plus the eight raw key bytes for each record, in the store's tag order and
// then key order. Comparing two lists therefore checks order as well as contents.
std::vector<std::string> HostOrder(const simhost::Document& document) {
    std::vector<std::string> order;
    for (uint32_t tag : document.records.Tags()) {
        for (const _dataid& key : document.records.Keys(tag)) {
            // The length is given explicitly, so zero bytes in the key are kept in the string
            // instead of ending it.
            order.push_back(scorefile::TagText(tag) + std::string(reinterpret_cast<const char*>(key.bytes), 8));
        }
    }
    return order;
}

struct ReorderedFile {
    const char* name;
    std::vector<std::string> sections;  // in the written order
};

void PrintTo(const ReorderedFile& file, std::ostream* out) { *out << file.name; }

// Each list is in an order where every section comes after what it needs. The texts case mixes
// rawTexts with a generic txbl record of another key. The definitions case mixes definition 1 with
// a generic record of the same tag under key 2, so the keys do not collide.
const ReorderedFile kReorderedFiles[] = {
    {"EverySectionAfterWhatItNeeds",
     {R"("measures": 2)", R"("staves": [1, 2])", R"("shownLayers": [true, true])", R"("fonts": {"1": "Solvane"})",
      R"("articulationDefinitions": [{"number": 1, "font": "Solvane", "character": 46}])",
      R"("cells": [{"measure": 2, "staff": 2, "layer": 1, "entries": [{"number": 5, "duration": 1024, "position": 0}]}])",
      R"("staffLists": [{"number": 1, "staves": [2]}])",
      R"("expressions": [{"measure": 2, "definition": 3, "staff": 2}])",
      R"("records": [{"tag": "edIM", "key": "0500000000000000", "bytes": "01000000000000000000"}])"}},
    {"TextsAndGenericTextsOfOneTag",
     {R"("measures": 1)", R"("staves": [1])", R"("rawTexts": [{"number": 3, "text": "a"}])",
      R"("records": [{"tag": "txbl", "key": "0900000000000000", "bytes": "ff"}])"}},
    {"DefinitionsAndGenericDefinitions",
     {R"("measures": 1)", R"("staves": [1])", R"("shownLayers": [true])", R"("fonts": {})",
      R"("articulationDefinitions": [{"number": 1, "font": 0}])", R"("cells": [])",
      R"("records": [{"tag": "0x4f044958", "key": "0200000000000000", "bytes": "00"}])"}},
};

class ReorderedScoreFiles : public ::testing::TestWithParam<ReorderedFile> {};

TEST_P(ReorderedScoreFiles, ReadAsTheOrderedFile) {
    // Reversing puts sections ahead of what they need, such as "records" and "cells" before
    // "measures" and "staves". The reader must hold those sections until their turn.
    std::vector<std::string> reversed = GetParam().sections;
    std::reverse(reversed.begin(), reversed.end());
    simhost::Document ordered;
    simhost::Document reordered;
    std::string error;
    ASSERT_TRUE(Read(ScoreText(GetParam().sections), ordered, error)) << error;
    ASSERT_TRUE(Read(ScoreText(reversed), reordered, error)) << error;
    // txbl is passed so that the generic txbl record is written, letting the comparison cover it.
    const std::set<uint32_t> tags{MakeTag('t', 'x', 'b', 'l')};
    EXPECT_EQ(scorefile::WriteScore(reordered, tags), scorefile::WriteScore(ordered, tags));
    // Equal written text alone could hide a different order inside the stores, so host order is
    // compared too.
    EXPECT_EQ(HostOrder(reordered), HostOrder(ordered));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReorderedScoreFiles, ::testing::ValuesIn(kReorderedFiles),
                         [](const ::testing::TestParamInfo<ReorderedFile>& info) {
                             return std::string(info.param.name);
                         });

// Offending input of any length is quoted by its first bytes only.
struct HugeInput {
    const char* name;
    std::string text;
    std::string errorStart;
};

void PrintTo(const HugeInput& huge, std::ostream* out) { *out << huge.name; }

// It is 1048576 bytes, the count the messages below quote after the shortened prefix.
const std::string kMegabyte(1 << 20, 'a');

// A quote keeps the first 40 bytes of the offending text and then gives its full size as "...(N
// bytes)". For the control character, the column is 1 for "{", plus 1 for the quote, plus 1048576
// letters, plus 1: 1048579.
const HugeInput kHugeInputs[] = {
    {"UnknownFieldName", R"({"measures": 1, "staves": [1], ")" + kMegabyte + R"(": 1})",
     "score.json: at the top level: unknown field \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...(1048576 bytes)\""},
    {"FieldNameGivenTwice", R"({"measures": 1, "fonts": {")" + kMegabyte + R"(": "x", ")" + kMegabyte + R"(": "y"}})",
     "score.json: at /fonts/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...(1048576 bytes): field \"aaaa"},
    {"FontNumber", R"({"measures": 1, "staves": [1], "fonts": {")" + kMegabyte + R"(": "x"}})",
     "score.json: at /fonts/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...(1048576 bytes): a font number is 0..255"},
    {"HexDigits", WithCells(R"({"number": 1, "duration": 1, "position": 0, "flags": "0xZ)" + kMegabyte + R"("})"),
     "score.json: at /cells/0/entries/0/flags: expected an integer or \"0x\""},
    {"FontName",
     R"({"measures": 1, "staves": [1], "articulationDefinitions": [{"number": 1, "font": ")" + kMegabyte + R"("}]})",
     "score.json: at /articulationDefinitions/0/font: font \"aaaa"},
    {"StringWithAControlCharacter", "{\"" + kMegabyte + "\x01\": 1}",
     "score.json: not a JSON document: parse error at line 1, column 1048579: syntax error"},
    {"NumberTooLarge", R"({"measures": 1)" + std::string(1 << 20, '0') + "}",
     "score.json: not a JSON document: parse error at line 1, column"},
};

class HugeScoreInput : public ::testing::TestWithParam<HugeInput> {};

// Besides the expected start, the whole message must stay under 400 bytes, however large the
// input.
TEST_P(HugeScoreInput, IsQuotedByAShortPrefix) {
    simhost::Document document;
    std::string error;
    EXPECT_FALSE(Read(GetParam().text, document, error));
    // Only the first 400 bytes are printed on failure, so a failing case cannot flood the log.
    EXPECT_EQ(error.substr(0, GetParam().errorStart.size()), GetParam().errorStart) << error.substr(0, 400);
    EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeScoreInput, ::testing::ValuesIn(kHugeInputs),
                         [](const ::testing::TestParamInfo<HugeInput>& info) { return std::string(info.param.name); });

// A multi-byte character is never cut in two when a quote is shortened.
TEST(ScoreFile, ShortenedQuoteKeepsWholeCharacters) {
    // 30 copies of the two-byte é make a 60-byte key. A 40-byte cut falls right after the 20th
    // character, so exactly 20 whole characters are expected, and the count reports all 60 bytes.
    std::string name;
    for (int i = 0; i < 30; ++i) name += "\xc3\xa9";  // e with an acute accent
    simhost::Document document;
    std::string error;
    EXPECT_FALSE(Read(R"({"measures": 1, "staves": [1], ")" + name + R"(": 1})", document, error));
    std::string expected = "unknown field \"";
    for (int i = 0; i < 20; ++i) expected += "\xc3\xa9";
    EXPECT_NE(error.find(expected + "...(60 bytes)\""), std::string::npos) << error;
}

}  // namespace
