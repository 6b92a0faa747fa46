#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

// The text of a real in the pattern "0.#…#" with a given number of decimals: rounded half away from
// zero on its 18-digit decimal expansion (so 0.125 is an exact half), trailing zeros of the
// fraction dropped down to one, "NAN", "INF", "-INF". The console's value texts and the exercise's
// results file both write numbers this way. Qt-free and header only, so the number-text library
// and its fuzzer take it without another library to link.

namespace vasorel {

namespace fixedtext {

// Digits of magnitude × 10^decimals rounded to a whole number, half away from zero.
inline std::string ScaledDigits(double magnitude, int decimals) {
  constexpr int SignificantDigits = 18;
  if (magnitude == 0) return "0";
  char buffer[32];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, SignificantDigits - 1);
  const char* expMark = std::find(buffer, written.ptr, 'e');
  std::string digits;
  for (const char* p = buffer; p != expMark; ++p) {
    if (*p != '.') digits += *p;
  }
  const char* expBegin = expMark + 1;
  if (*expBegin == '+') ++expBegin;
  int exponent = 0;
  std::from_chars(expBegin, written.ptr, exponent);

  // Digits down to the pattern's last place; the next one decides the rounding.
  const int keep = exponent + 1 + decimals;
  if (keep < 0) return "0";
  if (keep >= static_cast<int>(digits.size())) return digits.append(keep - digits.size(), '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    auto pos = digits.rbegin();
    while (pos != digits.rend() && *pos == '9') *pos++ = '0';
    if (pos == digits.rend()) {
      digits.insert(digits.begin(), '1');
    } else {
      ++*pos;
    }
  }
  return digits.empty() ? "0" : digits;
}

}  // namespace fixedtext

inline std::string FixedText(double value, int decimals, char decimalMark) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  std::string digits = fixedtext::ScaledDigits(std::fabs(value), decimals);
  const bool negative = value < 0 && digits != "0";
  if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  const auto pointAt = digits.size() - static_cast<std::size_t>(decimals);
  std::string fraction = digits.substr(pointAt);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  std::string text;
  if (negative) text += '-';
  text += digits.substr(0, pointAt);
  text += decimalMark;
  text += fraction;
  return text;
}

}  // namespace vasorel
