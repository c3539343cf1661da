// Time and key signatures of the MusicXML import, as the measure records
// (SOMS, pdk EDTMeasure) hold them.
//
// Fields of the measure record that the import fills, every measure of the
// document getting a record:
// - keySignature (offset 18): the key in effect in the measure, the host's
//   key value: low byte the signed count of accidentals (<fifths>: sharps
//   above 0, flats below), high byte the mode (1 for <mode>minor</mode>, 0
//   otherwise). 0 (C major) before any key.
// - timeBeats (offset 20) and timeBeatDuration (offset 22): the time
//   signature in effect: the beats (added up: "3+2" is 5) and the duration of
//   one beat, 1024 to the quarter (<beat-type> 8 is 512). Both 0 before any
//   time signature and after one the host cannot hold.
//   Their product is the measure's length, which the substitute host answers
//   for the measure (simhost::MeasureLength). A pick-up, the first measure
//   or one marked implicit whose notes (all parts together) end before the
//   signature's length, holds its own length as its signature instead
//   (SignatureOfLength); the record has no field for the signature it
//   shows, and the measures after it hold the signature in effect.
// - Display flags: where a measure gives a signature, it shows it (display
//   value 1: me flags 0x0400 for the time, 0x0800 for the key).
// The first part that gives a signature for a measure sets it; a different
// one from a later part (a transposing instrument's key) is counted.
// Signatures the host cannot hold are counted and end the one in effect:
// <senza-misura>, a beat type that is not a whole number of host units, a
// key without <fifths> (a non-traditional key), beats or fifths out of range.
// A mode other than major and minor is kept as major and counted.
#ifndef DOCUMENTS_MUSICXML_MUSICXML_SIGNATURES_H
#define DOCUMENTS_MUSICXML_MUSICXML_SIGNATURES_H

#include <cstdint>
#include <map>

#include <pugixml.hpp>

#include "pdk/notavo_records.h"

namespace musicxml {

struct TimeSignature {
    int16_t beats = 0;         // 0: none the host can hold
    int16_t beatDuration = 0;  // 1024 to the quarter
    bool operator==(const TimeSignature& other) const {
        return beats == other.beats && beatDuration == other.beatDuration;
    }
};

struct KeySignature {
    int16_t value = 0;      // the host's key value
    bool held = true;       // false: the host cannot hold it
    bool modeKept = false;  // a mode other than major and minor, kept as major
    bool operator==(const KeySignature& other) const { return value == other.value && held == other.held; }
};

// A <time>; beats 0 when the host cannot hold it.
TimeSignature ReadTimeSignature(pugi::xml_node time);
// The signature of a measure `length` units long (1 to the signature's own
// length), in the signature's beat where the length is a whole number of
// them (a quarter's pick-up in 4/4 is 1 beat of 1024), else in the longest
// beat that divides both (a dotted eighth's in 4/4 is 3 of 256); beats 0
// when none fits 16 bits.
TimeSignature SignatureOfLength(int64_t length, int16_t beatDuration);
// A <key>.
KeySignature ReadKeySignature(pugi::xml_node key);

struct SignatureCounts {
    int timeSignatures = 0, keySignatures = 0;  // given and held
    int unheldTimes = 0, unheldKeys = 0, keptModes = 0, differing = 0;
};

// The signatures given in each measure, first part first.
class MeasureSignatures {
public:
    void GiveTime(int measure, const TimeSignature& signature);
    void GiveKey(int measure, const KeySignature& signature);
    // Sets the signature fields and display flags of the records of measures
    // 1, 2, ... in order (each called once, in measure order).
    void FillRecord(int measure, EDTMeasure& record);
    const SignatureCounts& Counts() const { return counts_; }

private:
    std::map<int, TimeSignature> times_;
    std::map<int, KeySignature> keys_;
    TimeSignature time_;
    KeySignature key_;
    SignatureCounts counts_;
};

}  // namespace musicxml

#endif
