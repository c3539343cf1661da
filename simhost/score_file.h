// Score files: a document of the substitute host as JSON, read into a
// Document and written back from one.
//
// The format (every field not marked optional is required; unknown fields are
// errors, so that a misspelt name is caught rather than ignored). Integers are
// JSON numbers or strings of hexadecimal digits after "0x".
//
//   {
//     "documentId": 1,                       optional, default 1
//     "measures": 3,                         number of measures, 1..32767
//     "staves": [1, 2],                      staff number at each slot, slot 1 first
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
//     "records": [                           optional; any other record, after the
//       {"tag": "SOMS" or "0x4F044958",      readable ones in host order
//        "key": "<16 hex digits>", "bytes": "<hex>"}
//     ]
//   }
//
// Entry flags. Without "flags" an entry gets the note flag when it has notes
// and the articulation flag when it lists articulations. Given "flags" are
// taken exactly as written, even when the articulation flag disagrees with
// the articulations listed: the host keeps both either way, and such a file
// is the way to describe an entry whose flag was lost.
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
// record for an entry that is not in the document. Input that a message
// quotes (a field name, a text, a token) is cut to its first 40 bytes, with
// its length. On failure the target document is left as it was.
//
// Writing. The written file lists fonts, staves, layers, cells and entries in
// a fixed order (cells by measure, staff, layer). Articulation definitions
// (48 bytes, inci 0) and the articulations of each entry (10 bytes, incidences
// from 0 without gaps) are written readably, the first in host order; every
// other record of the tags asked for goes to "records". Entry records are
// written field by field; their reserved bytes, and tuplet records, are not
// part of the format. Reading a written file gives the same document.
#ifndef SIMHOST_SCORE_FILE_H
#define SIMHOST_SCORE_FILE_H

#include <cstdint>
#include <set>
#include <string>

#include "document.h"

namespace simhost {

// Reads a score from JSON text; `source` names it in error messages. On
// success the document is replaced and `genericTags` (when given) receives
// the tags of the file's generic records.
bool ReadScore(const std::string& text, const std::string& source, Document& document, std::string& error,
               std::set<uint32_t>* genericTags = nullptr);
// The same for a file.
bool ReadScoreFile(const std::string& path, Document& document, std::string& error,
                   std::set<uint32_t>* genericTags = nullptr);

// The document as score file text (ends in a line feed). The articulation
// tags are always written; `otherTags` names the further tags to write as
// generic records (the record store cannot list its tags).
std::string WriteScore(const Document& document, const std::set<uint32_t>& otherTags);

// The readable form of a tag: its four characters when all are printable
// (and not a quote or backslash), else "0x" and eight hexadecimal digits.
std::string TagText(uint32_t tag);

}  // namespace simhost

#endif
