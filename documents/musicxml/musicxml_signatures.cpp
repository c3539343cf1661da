/*
 * Reads MusicXML time and key signatures into host form and fills the signature fields of measure
 * records. A time signature is held as a beat count and a beat length in host units; a key is held
 * as fifths in the low byte with a minor bit above it. MeasureSignatures keeps the first signature
 * given for each measure, counting later differing ones. FillRecord carries the signature in
 * effect from measure to measure, so measures must be filled in order.
 */
#include "musicxml_signatures.h"

#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <string>

namespace musicxml {

namespace {

// Four quarters of 1024 units.
constexpr int64_t kWholeNote = 4096;  // host units

// A whole number in range, surrounding blanks allowed.
bool ReadWhole(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks itself; trailing ones are skipped by the loop below.
    long long read = std::strtoll(begin, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Rejects an empty field, other characters after the number, overflow, and values outside
    // [min, max].
    if (end == begin || *end != '\0' || errno == ERANGE || read < min || read > max) return false;
    value = read;
    return true;
}

}  // namespace

TimeSignature ReadTimeSignature(pugi::xml_node time) {
    TimeSignature signature;
    // Senza-misura, like any unreadable field below, returns the signature as default-constructed.
    if (time.child("senza-misura")) return signature;
    // "3+2" beats are added up.
    std::string text = time.child_value("beats");
    int64_t beats = 0;
    // Using <= lets a trailing "+" produce an empty part, which ReadWhole refuses. "3+2" sums to
    // 5.
    for (size_t start = 0; start <= text.size();) {
        size_t plus = text.find('+', start);
        std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        int64_t value = 0;
        if (!ReadWhole(part, 1, INT16_MAX, value)) return signature;
        beats += value;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    int64_t beatType = 0;
    if (beats > INT16_MAX || !ReadWhole(time.child_value("beat-type"), 1, kWholeNote, beatType) ||
        kWholeNote % beatType != 0) {
        return signature;
    }
    signature.beats = static_cast<int16_t>(beats);
    signature.beatDuration = static_cast<int16_t>(kWholeNote / beatType);
    return signature;
}

TimeSignature SignatureOfLength(int64_t length, int16_t beatDuration) {
    TimeSignature signature;
    if (length < 1 || beatDuration < 1) return signature;
    // Keeps the beat when the length is a multiple of it, and otherwise uses their gcd. 1536 units
    // under a 1024 beat gives 3 beats of 512, and 1024 under 1024 gives 1 beat.
    int64_t beat = length % beatDuration == 0 ? beatDuration : std::gcd(length, static_cast<int64_t>(beatDuration));
    if (length / beat > INT16_MAX) return signature;
    signature.beats = static_cast<int16_t>(length / beat);
    signature.beatDuration = static_cast<int16_t>(beat);
    return signature;
}

KeySignature ReadKeySignature(pugi::xml_node key) {
    KeySignature signature;
    int64_t fifths = 0;
    if (!key.child("fifths") || !ReadWhole(key.child_value("fifths"), -127, 127, fifths)) {
        signature.held = false;
        return signature;
    }
    std::string mode = key.child_value("mode");
    int minor = mode == "minor" ? 1 : 0;
    // An empty mode counts as major without being counted; other modes are kept as major.
    signature.modeKept = !mode.empty() && mode != "major" && mode != "minor";
    // Fifths go in the low byte as two's complement and minor sets bit 8: minor with -3 fifths
    // gives 0x1FD.
    signature.value = static_cast<int16_t>((minor << 8) | (static_cast<int>(fifths) & 0xFF));
    return signature;
}

void MeasureSignatures::GiveTime(int measure, const TimeSignature& signature) {
    // emplace keeps the first signature of a measure; only a later unequal one is counted.
    auto given = times_.emplace(measure, signature);
    if (!given.second && !(given.first->second == signature)) ++counts_.differing;
}

void MeasureSignatures::GiveKey(int measure, const KeySignature& signature) {
    auto given = keys_.emplace(measure, signature);
    if (!given.second && !(given.first->second == signature)) ++counts_.differing;
}

void MeasureSignatures::FillRecord(int measure, EDTMeasure& record) {
    auto time = times_.find(measure);
    if (time != times_.end()) {
        // An unheld signature also replaces the one carried forward, and only a measure that gives
        // a held signature gets the display flag.
        time_ = time->second;
        if (time_.beats > 0) {
            record.meFlags |= NX_MEASURE_ME_TIME_DISPLAY_1;
            ++counts_.timeSignatures;
        } else {
            ++counts_.unheldTimes;
        }
    }
    auto key = keys_.find(measure);
    if (key != keys_.end()) {
        key_ = key->second;
        if (key_.held) {
            record.meFlags |= NX_MEASURE_ME_KEY_DISPLAY_1;
            ++counts_.keySignatures;
            counts_.keptModes += key_.modeKept ? 1 : 0;
        } else {
            ++counts_.unheldKeys;
        }
    }
    record.timeBeats = time_.beats;
    record.timeBeatDuration = time_.beatDuration;
    // An unheld key writes 0.
    record.keySignature = key_.held ? key_.value : 0;
}

}  // namespace musicxml
