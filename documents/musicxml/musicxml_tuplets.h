// Tuplets of the MusicXML import: which notes of a voice form a tuplet, how
// tuplets nest, and the tuplet definition the host keeps for each.
//
// MusicXML gives every note under a tuplet its <time-modification>: the
// ratio of all tuplets around it together (a triplet inside a triplet is
// 9:4), and, where the exporting program writes them, <tuplet> brackets that
// start and stop. The host keeps a tuplet as a definition attached to the
// entry that starts it (an entry detail, tag NX_TAG_TUPLET_DEF, keyed by the
// entry number and the tuplet's number on that entry from 0, outermost
// first; the entry's tuplet flag says it has some). The entry's duration
// stays its written value; the definition says how written time turns into
// elapsed time, which is how a layer clone carries tuplets along.
//
// Tuplet definition (the 30-byte record of a tuplet, little-endian):
//   offset 0  signed 16-bit  actual count: notes of the unit the tuplet holds (3)
//   offset 2  signed 16-bit  actual unit: the written unit, 1024 to the quarter (512)
//   offset 4  signed 16-bit  normal count: in the time of this many (2)
//   offset 6  signed 16-bit  normal unit: of this written unit (512)
//   offset 8  22 bytes       0
// A triplet of eighths is {3, 512, 2, 512}: 3 written eighths take the time
// of 2.
//
// Finding the tuplets of one voice in one measure, note by note in written
// order (a chord is one note here):
// - A note outside tuplets (ratio 1:1) ends every open tuplet.
// - A note whose ratio is that of an open tuplet belongs to it; tuplets
//   opened inside that one end. A <tuplet type="start"> on such a note, when
//   its tuplet already holds notes, ends it and starts the next one of the
//   same ratio.
// - A note whose ratio is none of the open ones starts a tuplet inside the
//   innermost open one, with the ratio that is left (9:4 inside 3:2 is 3:2).
//   When a later note of the run (up to the first note outside tuplets, at
//   most kTupletLookahead notes on) has a ratio between, the note starts two
//   tuplets at once: the outer one with that ratio, the inner one with the
//   rest (three eighths of 9:4 followed by quarters of 3:2 are a triplet of
//   eighths opening a triplet of quarters).
// - A tuplet ends when its notes fill it (actual count times its unit in
//   written time), at a <tuplet type="stop">, or at the end of the measure;
//   a full inner tuplet counts as its normal count of units in the tuplet
//   around it. Brackets go by their number: the tuplets a note starts take
//   the numbers of its start brackets, innermost last, and a stop ends the
//   open tuplet of its number (none when its notes already filled it). The unit is <normal-type> when given, else the written value
//   of the tuplet's first note; a tuplet that ends full takes its unit from
//   its notes (their written time over the actual count), so that a tuplet
//   that starts with a longer note gets the unit its bracket shows.
// - Counts. A tuplet's own ratio decides where it ends and how it nests; the
//   definition keeps the counts the notation shows: those of its start
//   bracket's <tuplet-actual> and <tuplet-normal> (with the unit of their
//   <tuplet-type> and <tuplet-dot>) where they give them and agree with the
//   ratio, else, for a tuplet inside no other, the counts of
//   <time-modification> as written (6:4 stays 6:4, 26:24 stays 26:24),
//   else the ratio in lowest terms.
// Refused: a tuplet whose counts or unit do not fit the definition's 16 bits.
#ifndef DOCUMENTS_MUSICXML_MUSICXML_TUPLETS_H
#define DOCUMENTS_MUSICXML_MUSICXML_TUPLETS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace musicxml {

#pragma pack(push, 1)
struct TupletDefinition {
    int16_t actualCount;
    int16_t actualUnit;
    int16_t normalCount;
    int16_t normalUnit;
    uint8_t reserved8[22];
};
#pragma pack(pop)
static_assert(sizeof(TupletDefinition) == 30, "a tuplet definition is 30 bytes");

// How far ahead a note that starts a tuplet looks for the ratio of a tuplet
// around it: the search stays bounded, so the import stays linear.
constexpr size_t kTupletLookahead = 64;

// A <tuplet type="start"> bracket: its number, and what its <tuplet-actual>
// and <tuplet-normal> show (0 where they do not say).
struct TupletBracket {
    int number = 1;
    int64_t actual = 0, normal = 0;
    int64_t unit = 0;  // written value of <tuplet-type> and its dots
};

// One note (or chord, or rest) of a voice, as the tuplet search needs it.
struct TupletNote {
    int64_t written = 0;                       // written value, 1024 to the quarter
    int64_t actualNotes = 1, normalNotes = 1;  // <time-modification>; 1:1 outside tuplets
    int64_t normalType = 0;                    // written value of <normal-type>, 0 when none
    // Its start brackets and the numbers of its stop brackets, in order.
    std::vector<TupletBracket> bracketStarts;
    std::vector<int> bracketStops;
};

// A tuplet found: the notes it holds (first to last), its definition and how
// many tuplets hold it (0: none).
struct FoundTuplet {
    size_t note;
    size_t last;
    TupletDefinition definition;
    int depth;
};

// The tuplets of one voice of one measure, in the order they start (outer
// before inner at one note). False with `faultNote` and `reason` when a
// tuplet cannot be held.
bool FindTuplets(const std::vector<TupletNote>& notes, std::vector<FoundTuplet>& tuplets, size_t& faultNote,
                 std::string& reason);

}  // namespace musicxml

#endif
