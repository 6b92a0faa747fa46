/*
 * Turns numbers, table lines and typed names into short texts, and reads the first two back.
 * ExactText and ParseAnyReal are the two directions for a number, CsvLine and SplitCsvLine those
 * for a line of fields. SafeFileNamePart goes one way, since accents and symbols are lost. A
 * number or line that cannot be read comes back as an empty optional, not as an exception.
 */
#include "exercise/fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vasorel {

std::string ExactText(double value) {
  // The longest text to_chars needs for a double here is 24 characters, as in
  // -2.2250738585072014e-308, so 32 are enough. It writes no terminator, hence the end pointer
  // below.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::optional<double> ParseAnyReal(std::string_view text) {
  std::string plain(text);
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  // Keeps out blanks, and the inf and nan that from_chars would take. What passes may still be
  // malformed: 1.234,5 has become 1.234.5 and fails below, because parsing stops at the second
  // point.
  if (plain.empty() || plain.find_first_not_of("+-.0123456789eE") != std::string::npos) return std::nullopt;
  const char* begin = plain.data();
  // from_chars takes no '+', which a person may type.
  if (*begin == '+') ++begin;
  double value = 0;
  const char* end = plain.data() + plain.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string CsvField(std::string_view text) {
  std::string plain;
  bool quote = false;
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes would compare as negative and turn into blanks without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      plain += ' ';
      continue;
    }
    if (c == ';' || c == '"') quote = true;
    plain += c;
  }
  if (!quote) return plain;
  std::string quoted = "\"";
  for (const char c : plain) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ';';
    line += CsvField(fields[i]);
  }
  return line;
}

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line) {
  // One field exists from the start, so an empty line gives one empty field, and a ';' at the end
  // adds a last empty one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

namespace {

// The ASCII letter of an accented Latin-1 letter (U+00C0..U+00FF), 0 for none.
char Unaccented(std::uint32_t code) {
  static constexpr char Table[] =
      "AAAAAAACEEEEIIII"   // C0..CF
      "DNOOOOO-OUUUUYTs"   // D0..DF (D7 ×, DE Þ, DF ß)
      "aaaaaaaceeeeiiii"   // E0..EF
      "dnooooo-ouuuuyty";  // F0..FF (F7 ÷)
  if (code < 0xC0 || code > 0xFF) return 0;
  const char c = Table[code - 0xC0];
  return c == '-' ? 0 : c;
}

}  // namespace

std::string SafeFileNamePart(std::string_view utf8, std::size_t maxLength) {
  std::string name;
  bool gap = false;
  const auto put = [&](char c) {
    if (gap && !name.empty()) name += '-';
    gap = false;
    name += c;
  };
  for (std::size_t i = 0; i < utf8.size() && name.size() < maxLength;) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      ++i;
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        put(static_cast<char>(byte));
      } else {
        gap = true;
      }
      continue;
    }
    // A two-byte sequence may be an accented Latin letter; anything else is a gap.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length == 2 && i + 1 < utf8.size()) {
      // For ñ, bytes C3 B1, this is 3 << 6 = C0 joined with 31, which gives F1, and the table
      // turns that into n.
      const std::uint32_t code = (byte & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      if (const char c = Unaccented(code)) {
        put(c);
        i += 2;
        continue;
      }
    }
    gap = true;
    i += length;
  }
  // `put` may add a dash and a letter at once and pass the limit by one. With a limit of 4, "abc
  // d" grows to abc-d, is cut to abc- and then loses the dash, leaving abc.
  if (name.size() > maxLength) name.resize(maxLength);
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

std::vector<std::pair<std::string, std::string>> KeyWords(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The first '=' splits the word, so a=b=c has the value b=c.
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
      words.emplace_back(std::string(word), std::string());
    } else {
      words.emplace_back(std::string(word.substr(0, equals)), std::string(word.substr(equals + 1)));
    }
    at = end;
  }
  return words;
}

}  // namespace vasorel
