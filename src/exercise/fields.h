#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vasorel {

// The small texts of the results file's blocks, shared by its writer and its readers.

// The shortest text that reads back as the same double, with a point ("0.1", "40", "1e-07"):
// what a replay needs to run with the very value the student's run had.
std::string ExactText(double value);
// A real written with either decimal mark ("0,843" or "0.843"), an optional sign and exponent, with
// nothing else around it; empty when it is none or not finite. A number a person typed, or a
// field of a file whose mark was the writer's locale's.
std::optional<double> ParseAnyReal(std::string_view text);

// A field of a line whose fields are separated by ';': as it is unless it holds a ';', a double
// quote or a line break, which is then enclosed in double quotes with its quotes doubled (as a
// spreadsheet reads it). Line breaks and other control characters become blanks first.
std::string CsvField(std::string_view text);
// A line's fields joined with ';', each through CsvField.
std::string CsvLine(const std::vector<std::string>& fields);
// The fields of one such line (quotes as CsvField writes them); empty when a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line);

// A part of a file name made of what a person typed, in ASCII letters and digits only (a file that
// travels through a course's platform and other systems): accented Latin letters without their
// accent, every run of anything else one '-', at most `maxLength` bytes, no '-' at either end.
// Empty for a text with nothing safe in it.
std::string SafeFileNamePart(std::string_view utf8, std::size_t maxLength = 40);

// "clave=valor" words separated by blanks, as the blocks write a tuning or a plant: each word's key
// and value (a word without '=' has an empty value). Blanks only separate.
std::vector<std::pair<std::string, std::string>> KeyWords(std::string_view text);

}  // namespace vasorel
