// The score files' room (documents/scorefile/, library scorefile, namespace
// scorefile): documents kept as files, read and written.
//
// Score files: a document of the substitute host as JSON, read into a
// simhost::Document and written back from one.
//
// The format (every field not marked optional is required; unknown fields are
// errors, so that a misspelt name is caught rather than ignored). Integers are
// JSON numbers or strings of hexadecimal digits after "0x".
//
//   {
//     "documentId": 1,                       optional, default 1
//     "measures": 3,                         number of measures, 1..32767
//     "staves": [1, 2],                      staff number at each slot, slot 1 first;
//                                            an element may be a staff object (below)
//     "shownLayers": [true, true, false],    optional, default four shown layers;
//                                            the host's layer count is its length
//     "fonts": {"1": "Solvane"},             optional; font number (0..255) to name
//     "articulationDefinitions": [           optional; host order is this order
//       {"number": 3,                        1..65534
//        "font": "Solvane",                  a name from "fonts" or a number 0..255
//        "character": 46, "size": 24,        0..255 each
//        "defaultVertical": 12,              optional, signed 16-bit
//        "flags": 0,                         optional, symbol flags byte (2: no character)
//        "autoPosition": 0,                  optional, automatic positioning word
//        "bytes": "<96 hex digits>"}         optional, the whole 48-byte record, on
//     ],                                     which the fields above are then set
//     "cells": [                             optional; the note entries of one
//       {"measure": 1, "staff": 1, "layer": 0,   measure, staff number and layer
//        "entries": [
//          {"number": 7,                     entry number, unique, above 0
//           "duration": 1024, "position": 0,
//           "flags": "0x40200000",           optional, see below
//           "flags2": 0, "clef": 0,          optional
//           "notes": [{"displacement": 0, "raiseLower": 0, "id": 1,
//                      "flags": "0x80000000"}],   optional, at most 12
//           "articulations": [               optional; incidences 0, 1, ... in order
//             {"definition": 3, "horizontal": 0, "vertical": 12,
//              "bytes": "<20 hex digits>"}]}]}   optional base record, as above
//     ],
//     "measureRecords": [                    optional; measure records (26 bytes)
//       {"measure": 2,                       a measure of the document
//        "auxFlags": "0x0020", "meFlags": "0x0800", "newFlags": 0,   optional, 0
//        "keySignature": 258,                optional, 0: the key value (pdk EDTMeasure)
//        "timeBeats": 3,                     optional, 0: time signature beats
//        "timeBeatDuration": 1024,           optional, 0: the beat, 1024 to the quarter
//        "bytes": "<52 hex digits>"}         optional, the whole record, on which the
//     ],                                     fields given are then set
//     "measureNumberRegions": [              optional; in the layout of the host version
//       {"number": 1,                        being played (196 bytes from 0x0F000000 on,
//        "startMeasure": 1,                  88 bytes below): 1..65534
//        "endMeasure": 8,                    stored as 9
//        "startNumber": 1,                   stored as 0
//        "bytes": "<hex>"}                   optional, a whole record of that layout
//     ],
//     "pages": [{"number": 1, "firstSystem": 1, "bytes": "<48 hex digits>"}],   optional
//     "expressions": [                       optional; the expressions of a measure
//       {"measure": 1,
//        "inci": 0,                          optional: one above the measure's last one
//        "definition": 3, "staff": 1,
//        "flags": "0x2000", "staffList": 5,  optional, 0
//        "bytes": "<48 hex digits>"}
//     ],
//     "textExpressionDefinitions": [         optional
//       {"number": 3, "textBlock": 7,        1..65534; a text block number
//        "category": 5,                      optional: the whole word (low 14 bits: category)
//        "description": "loud",              optional, 7-bit text without zero bytes
//        "bytes": "<hex>"}                   optional, at least the 34-byte head; a
//     ],                                     "description" replaces everything after it
//     "midiExpressions": [                   optional; the MIDI expressions of a cell
//       {"measure": 1, "staff": 1,           a measure and a staff of the document
//        "inci": 0,                          optional, as for expressions
//        "position": 512, "status": "0xb0",
//        "controller": 7, "value": 100,      optional, 0
//        "bytes": "<20 hex digits>"}
//     ],
//     "rawTexts": [                          optional; raw texts
//       {"number": 9,                        0..32767
//        "tag": "txxp",                      optional, "txbl" (default) or "txxp"
//        "text": "dolce"}                    the text; its record is the bytes and a
//     ],                                     zero. Or "bytes" (hex) instead of "text"
//     "textBlocks": [                        optional
//       {"number": 4, "rawText": 9,          1..65534; the raw text it names
//        "bytes": "<52 hex digits>"}         optional, the whole 26-byte record
//     ],
//     "clefDefinitions": [                   optional
//       {"number": 0,                        0..32767
//        "displacementOffset": -12,          optional, signed 16-bit
//        "bytes": "<36 hex digits>"}         optional, the whole 18-byte record
//     ],
//     "staffLists": [                        optional; list elements at incidences
//       {"kind": "otDC",                     0, 1, ... in order. "otDC" (default),
//        "number": 5,                        "otdc", "otIO" or "otio"; 1..65534
//        "staves": [3, 1]}                   staves of /staves
//     ],
//     "records": [                           optional; any other record, after the
//       {"tag": "SOMS" or "0x4F044958",      readable ones in host order
//        "key": "<16 hex digits>", "bytes": "<hex>"}
//     ]
//   }
//
// Staff objects. A staff given as an object in "staves" has a staff record
// ('SOIS', 114 bytes); one given as a number has none.
//
//   {"number": 3,                            1..32767
//    "fullName": "Violin I",                 optional; the full name (below)
//    "fullNameTextBlock": 4,                 optional; the text block of the full name
//    "fullNameRawText": 9,                   optional, only with "fullName"
//    "transposition": "0x2f3e",              optional, the transposition word
//    "bytes": "<228 hex digits>",            optional, the whole record, on which the
//                                            fields above are then set
//    "specChanges": [                        optional; staff setting changes
//      {"measure": 2, "position": 512,       a place of the score; the record in
//       "transposition": "0x0041",           effect from there on (simhost/staves.h),
//       "bytes": "<228 hex digits>"}]}       set like the staff's own record
//
// A "fullName" makes a text block and a txbl raw text holding the name (its
// bytes and a zero), numbered as given, else one above the highest text
// block and raw text number of the document at that point; the staff record
// names that text block. "fullNameTextBlock" alone only sets the record's word.
// Staff objects are read after every other part of the file, so that their
// numbers can be checked against all others.
//
// Entry flags. Without "flags" an entry gets the note flag when it has notes
// and the articulation flag when it lists articulations. Given "flags" are
// taken exactly as written, even when the articulation flag disagrees with
// the articulations listed: the host keeps both either way, and such a file
// is the way to describe an entry whose flag was lost.
//
// Record lists. The lists from "measureRecords" to "midiExpressions" carry one
// record kind each, in host order. Their key fields are required; a field
// marked required above ("startMeasure", "endMeasure", "startNumber",
// "firstSystem", "definition", "staff", "textBlock", "position", "status") may
// be left out only when "bytes" is given. Fields take the range of their
// width and sign in the record, and values that the record stores shifted
// (end measure, start number) wrap at 16 bits as the host's reading does. A
// text expression definition without "bytes" gets an empty description
// when none is given.
//
// Checks. Loading stops at the first fault and names the file, the place in
// the document (a JSON pointer such as /cells/0/entries/2/number) and what is
// wrong: malformed JSON (with its line and column; a number too large for a
// double, such as 1e400, also with the pointer to it), a key given twice in
// one object (at the pointer of the second), a missing or unknown field, a
// value of the wrong type or out of range, a measure, staff or layer outside the document, a cell
// given twice, an entry number used twice, a definition number used twice, a
// font name that is not in "fonts" (or names two fonts), more than 12 notes,
// a generic record whose key is already used, and a generic articulation
// record for an entry that is not in the document; for the record lists: a
// record given twice in one list, a staff of a MIDI expression that is not in
// "staves"; for the staff and text
// parts: a record given twice (readably or among the generic records), a text
// holding a zero byte, a raw text of another tag, a staff list of another kind
// or naming a staff outside /staves, a staff setting change outside the
// measures or given twice at one place, and a generic 'SOSC' record (staff
// settings exist only as changes). Input that a message quotes (a field
// name, a text, a token) is cut to its first 40 bytes, with its length. On
// failure the target document is left as it was.
//
// Of several faults, the one reported is the first met reading the text from
// its start. The text is read as it comes: a fault of the text itself
// (malformed JSON, a key given twice) where the parser meets it; an unknown
// top-level field when its name is read; a section when its value is
// complete, a list ("cells", "records", ...) one element at a time as each
// is complete, so that a fault of an element comes before any fault of the
// text after it. A section read before the sections it needs is kept until
// their turn ("cells" needs "measures", "staves" and "shownLayers";
// "articulationDefinitions" needs "fonts"; the record lists need "measures"
// and "staves"; "records" needs "cells"; "staffLists" needs "staves"), or,
// when one of them is left out, until the end of the text: what is kept then,
// and the required sections left out, are read once the whole text is known
// to be well-formed, in the order "documentId", "measures", "staves" (their
// numbers), "shownLayers", "fonts", "articulationDefinitions", "cells", the
// record lists, "records", "rawTexts", "textBlocks", "clefDefinitions",
// "staffLists"; the staves given as objects are read last of all. Inside an
// element or a small section: an unknown field first (the first in byte
// order), then its fields in the order they are read. A readable record and
// a generic one under the same key are reported alike whichever comes first
// in the file (at the readable record for raw texts, text blocks, clef
// definitions and staff lists, else at the generic record).
//
// Writing. The written file lists fonts, staves, layers, cells and entries in
// a fixed order (cells by measure, staff, layer). Articulation definitions
// (48 bytes, inci 0) and the articulations of each entry (10 bytes, incidences
// from 0 without gaps) are written readably, the first in host order; every
// other record of the tags asked for goes to "records". The record lists are
// written when they hold something: every record of their tag whose size and
// key they can carry, with "bytes" only when the fields alone would not give
// the record back; other records of those tags go to "records". Entry records are
// written field by field; their reserved bytes, and tuplet records, are not
// part of the format. A staff with a staff record or changes is written as an
// object, with its full name readably when its text block is a plain one that
// names a txbl raw text holding a text (JSON text: UTF-8, one zero at the
// end); raw texts, text blocks, clef definitions and staff lists are written
// readably in host order when their records fit the forms above (and the
// sections only when not empty); every other record of those tags goes to
// "records". Staff setting changes of staves outside /staves are not
// written. Reading a written file gives the same document.
#ifndef DOCUMENTS_SCOREFILE_SCORE_FILE_H
#define DOCUMENTS_SCOREFILE_SCORE_FILE_H

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

#include "simhost/document.h"

namespace scorefile {

// Reads a score from JSON text; `source` names it in error messages. On
// success the document is replaced (its host version is kept, and measure-
// number regions are laid out for it) and `genericTags` (when given) receives
// the tags of the file's generic records.
bool ReadScore(const std::string& text, const std::string& source, simhost::Document& document, std::string& error,
               std::set<uint32_t>* genericTags = nullptr);
// The same for a file.
bool ReadScoreFile(const std::string& path, simhost::Document& document, std::string& error,
                   std::set<uint32_t>* genericTags = nullptr);

// The document as score file text (ends in a line feed). The articulation
// tags are always written; `otherTags` names the further tags to write as
// generic records (the record store cannot list its tags).
std::string WriteScore(const simhost::Document& document, const std::set<uint32_t>& otherTags);
// The same text, written to a stream as it is made: a large score is not held
// as one string besides.
void WriteScore(std::ostream& out, const simhost::Document& document, const std::set<uint32_t>& otherTags);

// The readable form of a tag: its four characters when all are printable
// (and not a quote or backslash), else "0x" and eight hexadecimal digits.
std::string TagText(uint32_t tag);

}  // namespace scorefile

#endif
