#pragma once

#include <string>
#include <string_view>

namespace vasorel {

// A syntax fault toml++ found in a file: where (from 1; the column counts characters) and its
// own English description, which never reaches the teacher.
struct TTomlFault {
  int Line = 0;
  int Column = 0;
  std::string_view Description;
};

// The fault said in Spanish for a teacher who wrote the file by hand, without its line number:
// what is wrong, with the key and the fix (a decimal comma, a key with accents, curly quotes, a
// key or section given twice with the line of the first, a value that is no value, ...). `text`
// is the whole file, whose lines the message quotes. A fault it cannot name is told with its
// column and the text found there.
std::string TomlFaultMessage(const TTomlFault& fault, std::string_view text);

}  // namespace vasorel
