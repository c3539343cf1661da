/*
 * Exact fraction arithmetic for score time, kept in lowest terms with a positive denominator.
 * Every result passes through Make, which enforces the range and throws TimeOutOfRange beyond it.
 * Units and Rounded turn fractions into whole numbers only at the end, rounding halves away from
 * zero.
 */
#include "exact_time.h"

#include <numeric>

namespace musicxml {

Rational Make(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // gcd(0, den) is den, so a zero result always becomes 0/1.
    int64_t divisor = std::gcd(num < 0 ? -num : num, den);
    if (divisor > 1) {
        num /= divisor;
        den /= divisor;
    }
    // With numerators at most 1e12 and denominators at most 1e6, any cross product (as in
    // operator<) stays below 1e18, inside 64 bits.
    if (den > kMaxDenominator || num > kMaxMagnitude || num < -kMaxMagnitude) {
        throw TimeOutOfRange{};
    }
    return {num, den};
}

Rational operator+(Rational a, Rational b) {
    // Dividing by the denominators' gcd puts the sum over their least common multiple: 1/6 + 1/4
    // has divisor 2, giving (1*2 + 1*3) / (3*4) = 5/12.
    int64_t divisor = std::gcd(a.den, b.den);
    return Make(a.num * (b.den / divisor) + b.num * (a.den / divisor), a.den / divisor * b.den);
}
Rational operator-(Rational a, Rational b) { return a + Rational{-b.num, b.den}; }
Rational Times(Rational a, int64_t num, int64_t den) {
    // Reduce crosswise first so that the products stay small.
    int64_t g1 = std::gcd(a.num < 0 ? -a.num : a.num, den);
    int64_t g2 = std::gcd(num, a.den);
    // Both gcd operands can be zero only when a.num and den are both zero; the guards keep the
    // divisions defined.
    if (g1 == 0) g1 = 1;
    if (g2 == 0) g2 = 1;
    return Make((a.num / g1) * (num / g2), (a.den / g2) * (den / g1));
}
// A negative b.num becomes a negative denominator here, which Make moves onto the numerator.
Rational Divide(Rational a, Rational b) { return Times(a, b.den, b.num); }
bool operator<(Rational a, Rational b) { return a.num * b.den < b.num * a.den; }
bool operator>(Rational a, Rational b) { return b < a; }

int64_t Units(Rational quarters) {
    int64_t scaled = quarters.num * kUnitsPerQuarter;
    int64_t whole = scaled / quarters.den;
    int64_t rest = scaled % quarters.den;
    // Division truncates toward zero, so the remainder decides the step away from zero. 1/2048
    // quarter gives scaled 1024, whole 0, rest 1024; since 2048 >= 2048, the result is 1 unit.
    if (2 * (rest < 0 ? -rest : rest) >= quarters.den) whole += scaled < 0 ? -1 : 1;
    return whole;
}

int64_t Rounded(Rational value) {
    // Adds half (den / 2den) toward the value's sign before truncating: 5/2 gives 12 / 4 = 3, and
    // -5/2 gives -12 / 4 = -3.
    int64_t twice = 2 * value.num + (value.num < 0 ? -value.den : value.den);
    return twice / (2 * value.den);
}

bool ParseDecimal(const std::string& text, Rational& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t num = 0, den = 1;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A second '.' falls through to the refusing branch.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // The limits are checked before the digit is added, so num and den never pass them.
            // "5." and ".5" are both accepted.
            if (num > kMaxMagnitude / 10 || (point && den >= kMaxDenominator)) return false;
            num = num * 10 + (c - '0');
            if (point) den *= 10;
            digits = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    // "-1.25" reaches here as 125/100 and becomes -5/4.
    value = Make(negative ? -num : num, den);
    return true;
}

}  // namespace musicxml
