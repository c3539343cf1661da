// Exact time of the MusicXML import: a time or duration is a fraction of a
// quarter note, worked out exactly from <divisions> (which may change
// anywhere), decimal durations, <backup> and <forward>, and turned into the
// host's units (1024 to the quarter) only at the end, to the nearest unit.
//
// Denominators come from <divisions> and decimal durations. They are kept at
// most kMaxDenominator and numerators at most kMaxMagnitude in size, so that
// every product stays inside 64 bits: a result beyond either throws
// TimeOutOfRange, which the import turns into a refusal (naming the place
// where it is reading a measure, kTimeOutOfRange elsewhere).
#ifndef DOCUMENTS_MUSICXML_EXACT_TIME_H
#define DOCUMENTS_MUSICXML_EXACT_TIME_H

#include <cstdint>
#include <string>

namespace musicxml {

constexpr int kUnitsPerQuarter = 1024;
constexpr int64_t kMaxDenominator = 1000000;
constexpr int64_t kMaxMagnitude = 1000000000000;

// Thrown when exact time would leave its range.
struct TimeOutOfRange {};
constexpr char kTimeOutOfRange[] = "durations too fine or too long to place";

// A fraction in lowest terms with a positive denominator.
struct Rational {
    int64_t num = 0;
    int64_t den = 1;
};

// num / den reduced; throws TimeOutOfRange beyond the range.
Rational Make(int64_t num, int64_t den);
Rational operator+(Rational a, Rational b);
Rational operator-(Rational a, Rational b);
// a * num / den.
Rational Times(Rational a, int64_t num, int64_t den);
Rational Divide(Rational a, Rational b);
bool operator<(Rational a, Rational b);
bool operator>(Rational a, Rational b);

// Quarters to host units, to the nearest unit (halves away from zero).
int64_t Units(Rational quarters);
// To the nearest whole number (halves away from zero).
int64_t Rounded(Rational value);
// A decimal number of MusicXML ("2", "0.5", "-1.25"), exactly; false for
// anything else and for more digits than the range holds.
bool ParseDecimal(const std::string& text, Rational& value);

}  // namespace musicxml

#endif
