#include "general_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr int significant_digits = 6;
constexpr double powers_of_ten[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};

// The common case, 1 <= |value| < 10^6 in fixed form, in integer arithmetic. Returns nullptr when
// the value is outside it or rounds up to 10^6, for the general conversion.
char* write_fixed_six_digits(char* text, float value)
{
    const double magnitude = std::fabs(static_cast<double>(value));
    if (!(magnitude >= 1.0 && magnitude < powers_of_ten[significant_digits])) return nullptr;
    int integer_digits = 1;
    while (magnitude >= powers_of_ten[integer_digits]) ++integer_digits;
    // Exact: a float is m * 2^e with m below 2^24, and m * 10^5 fits in the 53 bits of a double.
    const double scaled = magnitude * powers_of_ten[significant_digits - integer_digits];
    auto digits = static_cast<std::uint64_t>(scaled);
    const double rest = scaled - static_cast<double>(digits);
    if (rest > 0.5 || (rest == 0.5 && digits % 2 == 1)) ++digits;  // to nearest, ties to even
    if (digits >= 1000000) return nullptr;                        // one more integer digit

    char six[significant_digits];
    for (int i = significant_digits - 1; i >= 0; --i) {
        six[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int end = significant_digits;
    while (end > integer_digits && six[end - 1] == '0') --end;
    if (value < 0.0f) *text++ = '-';
    for (int i = 0; i < integer_digits; ++i) *text++ = six[i];
    if (end > integer_digits) {
        *text++ = '.';
        for (int i = integer_digits; i < end; ++i) *text++ = six[i];
    }
    return text;
}

}  // namespace

char* write_general(char* text, float value)
{
    if (char* end = write_fixed_six_digits(text, value)) return end;
    return std::to_chars(text, text + general_text_room, value, std::chars_format::general, significant_digits).ptr;
}
