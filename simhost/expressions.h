// The host's expressions, text expression definitions and MIDI expressions.
//
// All three are ordinary records of the record store (records.h); the host
// has no callback of its own for them, and a document holds only the records
// put into it (by a score file's lists, score_file.h, or by a caller).
//
// - Expressions (SODY, 24 bytes) are keyed by the measure (cmper) and the
//   expression's place among the measure's expressions (inci, from 0). Word 0
//   names the definition, word 8 the staff the expression is assigned to,
//   word 10 its flags (0x2000: not a text expression), word 14 the staff list
//   on whose staves it also shows (0: none; the lists are the staff-list
//   records otDC, otdc, otIO and otio, one record kind per mode).
// - Text expression definitions (SODT) are keyed by their number. A record
//   is a 34-byte head (word 0: the text block; word 26: the category word,
//   whose low 14 bits are the category) and a zero-terminated description;
//   its size is the record's own, and a load without buffer answers it (the
//   size query of records.h). The text is reached through the text block
//   (SOTX) the head names and that block's raw text, kept under the tag txxp
//   (raw texts of staff names use txbl).
// - MIDI expressions (dtME, 10 bytes) are details of a cell: the key's
//   `detail` layout holds the staff (cmper1), the measure (cmper2) and the
//   place among the cell's MIDI expressions (inci, from 0). Bytes 0-3 hold the
//   position in the measure, byte 4 the MIDI status (0xB0: a controller
//   event), words 6 and 8 the controller number and value.
//
// Walks over incidences (a measure's expressions, a cell's MIDI expressions,
// a staff list) stop at the first incidence that does not load, as the host's
// callers do; the store itself keeps gaps as they were given.
#ifndef SIMHOST_EXPRESSIONS_H
#define SIMHOST_EXPRESSIONS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdk/notavo_records.h"
#include "pdk/packed_value.h"

namespace simhost {

// A text expression definition record: the head with its text block and
// category word, then the description and, when `terminated`, its zero.
inline std::vector<uint8_t> TextExpressionDefRecord(uint16_t textBlock, uint16_t categoryWord,
                                                    const std::string& description, bool terminated = true) {
    EDTTextExpressionDefHead head{};
    head.textBlock = textBlock;
    head.categoryWord = categoryWord;
    // Sized once and filled in place: the record is the head, the text and
    // (when terminated) the zero that the sizing already put there.
    std::vector<uint8_t> record(sizeof head + description.size() + (terminated ? 1 : 0), 0);
    pdk::WritePacked(record.data(), 0, head);
    std::copy(description.begin(), description.end(), record.begin() + static_cast<std::ptrdiff_t>(sizeof head));
    return record;
}

}  // namespace simhost

#endif
