/*
 * Turns a toml++ parse fault into a Spanish message that tells the author of an exercise file what
 * to correct. TomlFaultMessage splits the parser's description into what was being parsed and the
 * detail, fetches the faulty line, and tries known mistakes in order until one matches, with
 * GenericMessage as the last resort. The line is read by small tolerant scanners such as
 * KeyValueOf and HeaderOf, because the real parser has just rejected it. The choices hang on the
 * wording of the library's English messages, so a change in that wording sends faults to a
 * different message.
 */
#include "exercise/tomlerror.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vasorel {

namespace {

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Blanks here are spaces and tabs; a text of nothing else gives an empty view.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The line'th line of the text (from 1), without its line end.
std::string_view LineOf(std::string_view text, int line) {
  // A line number past the end gives an empty view. On a last line without a line feed the length
  // runs past the text and substr clips it.
  std::size_t at = 0;
  for (int n = 1; n < line; ++n) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return {};
    at = end + 1;
  }
  std::string_view found = text.substr(at, text.find('\n', at) - at);
  // Files with \r\n line ends leave the \r behind, which would otherwise show up in the quoted
  // messages.
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  return found;
}

// The text before its line'th line (from 1).
std::string_view LinesBefore(std::string_view text, int line) {
  // The result keeps its final line feed, so it can be parsed as whole lines; a text with fewer
  // lines comes back complete.
  std::size_t at = 0;
  for (int n = 1; n < line; ++n) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return text;
    at = end + 1;
  }
  return text.substr(0, at);
}

// The bytes from the column'th character (from 1) of a UTF-8 line.
std::string_view FromColumn(std::string_view line, int column) {
  // Bytes of the form 10xxxxxx continue a character and are not counted. In "año = 1" column 3 is
  // the "o", at byte offset 3, because "ñ" takes two bytes. A column beyond the end, or below 1,
  // gives an empty view.
  int characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    if (starts && ++characters == column) return line.substr(i);
  }
  return {};
}

// The first characters of a text, for a message.
std::string Shown(std::string_view text) {
  // The limit is in bytes. If byte 30 falls inside a character, the cut moves back to where that
  // character starts, so the message stays valid UTF-8.
  constexpr std::size_t Most = 30;
  if (text.size() <= Most) return std::string(text);
  std::size_t cut = Most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The part of a description after "Error while parsing <what>: ", and the <what>.
struct TParts {
  std::string_view What;
  std::string_view Detail;
};

// "Error while parsing key-value pair: expected '=', saw ':'" gives What "key-value pair" and
// Detail "expected '=', saw ':'". Without the lead, What is empty and the whole description
// becomes the detail; without a colon, the detail is empty.
TParts Split(std::string_view description) {
  constexpr std::string_view Lead = "Error while parsing ";
  if (!StartsWith(description, Lead)) return {{}, description};
  description.remove_prefix(Lead.size());
  const std::size_t colon = description.find(": ");
  if (colon == std::string_view::npos) return {description, {}};
  return {description.substr(0, colon), description.substr(colon + 2)};
}

// What "..., saw 'X'" saw; toml++ writes a line feed as \n.
std::string_view Saw(std::string_view detail) {
  // The last "saw '" is taken, since the detail may quote other symbols earlier, and the closing
  // quote must end the text. The 6 is the five characters of "saw '" plus that closing quote. An
  // empty result can mean that the parser named nothing.
  const std::size_t at = detail.rfind("saw '");
  if (at == std::string_view::npos || detail.size() < at + 6 || detail.back() != '\'') return {};
  return detail.substr(at + 5, detail.size() - at - 6);
}

// The name in "cannot redefine existing integer 'nivel'" and what follows it (" as table").
std::pair<std::string_view, std::string_view> Redefined(std::string_view detail) {
  // The first and the last quote bound the name, so a quote inside it does no harm. With fewer
  // than two quotes both parts are empty.
  const std::size_t open = detail.find('\'');
  const std::size_t close = detail.rfind('\'');
  if (open == std::string_view::npos || close <= open) return {};
  return {detail.substr(open + 1, close - open - 1), detail.substr(close + 1)};
}

// Compares with a backslash followed by a letter, two characters, as the library prints them. An
// empty text counts as a line end too, which covers a fault that names no character.
bool IsLineEnd(std::string_view saw) { return saw == "\\n" || saw == "\\r" || saw.empty(); }

// A line "clave = valor # comentario": its key as written, without quotes, and its value.
struct TKeyValue {
  std::string Key;
  std::string_view Value;  // without the comment
  bool HasEquals = false;
};

// The text outside closed strings of straight quotes; a string left open counts as outside.
std::string OutsideStrings(std::string_view text) {
  // For nombre = "a“b" the curly quote is inside a closed string and is left out, while in nombre
  // = “a” both curly quotes are kept. That difference is what lets the caller tell harmless
  // typography from the fault.
  std::string outside;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '"' && c != '\'') {
      outside += c;
      ++i;
      continue;
    }
    // In double quotes a backslash takes the next character with it, so \" does not close the
    // string; in single quotes a backslash is an ordinary character. The step of 2 can pass the
    // end, hence the >= below.
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != c) end += (c == '"' && text[end] == '\\') ? 2 : 1;
    if (end >= text.size()) {
      outside += text.substr(i);
      break;
    }
    i = end + 1;
  }
  return outside;
}

// Where a comment starts, outside any quotes; npos when none.
std::size_t CommentStart(std::string_view text) {
  // In "x#y" # nota the first # is skipped and the second is returned. After a quote that never
  // closes, a later # is taken as part of the string, unlike in OutsideStrings, which gives back
  // the open string's text.
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\' && quote == '"') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Splits at the first "=": "nivel" = 50 # tanque gives the key nivel and the value 50. Without an
// "=" the whole trimmed line becomes the key. Value is a view into the line, so the line's text
// must outlive the result.
TKeyValue KeyValueOf(std::string_view line) {
  TKeyValue kv;
  const std::size_t equals = line.find('=');
  std::string_view key = Trim(equals == std::string_view::npos ? line : line.substr(0, equals));
  if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
    key = key.substr(1, key.size() - 2);
  }
  kv.Key = std::string(key);
  if (equals != std::string_view::npos) {
    kv.HasEquals = true;
    std::string_view value = line.substr(equals + 1);
    // CommentStart gives npos when there is no comment, and substr then keeps the whole value.
    value = value.substr(0, CommentStart(value));
    kv.Value = Trim(value);
  }
  return kv;
}

// The name between the brackets of a "[seccion]" or "[[seccion]]" line, and whether doubled.
struct THeader {
  std::string Name;
  bool Array = false;
  // Set as soon as the line starts with a bracket, even if the closing one is missing.
  bool Found = false;
};

// The name runs to the first "]", or to the end of the line when there is none, so a header like
// "[control" still yields "control" for the message that asks for the bracket.
THeader HeaderOf(std::string_view line) {
  THeader header;
  std::string_view text = Trim(line.substr(0, CommentStart(line)));
  if (!StartsWith(text, "[")) return header;
  header.Found = true;
  header.Array = StartsWith(text, "[[");
  text.remove_prefix(header.Array ? 2 : 1);
  const std::size_t close = text.find(']');
  header.Name = std::string(Trim(text.substr(0, close)));
  return header;
}

// Letters with accents or an eñe, and the plain letter a key can have in their place.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> Accented{{{"á", "a"},
                                                                                  {"é", "e"},
                                                                                  {"í", "i"},
                                                                                  {"ó", "o"},
                                                                                  {"ú", "u"},
                                                                                  {"ü", "u"},
                                                                                  {"ñ", "n"},
                                                                                  {"Á", "A"},
                                                                                  {"É", "E"},
                                                                                  {"Í", "I"},
                                                                                  {"Ó", "O"},
                                                                                  {"Ú", "U"},
                                                                                  {"Ü", "U"},
                                                                                  {"Ñ", "N"}}};

// Works on the UTF-8 bytes: a letter of the table is swapped whole, and other bytes are copied one
// at a time. "presión" becomes "presion"; a non-ASCII letter outside the table stays as it is.
std::string WithoutAccents(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [letter, ascii] : Accented) {
      if (text.substr(i, letter.size()) == letter) {
        plain += ascii;
        i += letter.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += text[i++];
  }
  return plain;
}

// Typographic quotes a word processor puts where a straight one was typed, and their straight form.
constexpr std::array<std::pair<std::string_view, char>, 8> CurlyQuotes{
    {{"“", '"'}, {"”", '"'}, {"„", '"'}, {"«", '"'}, {"»", '"'}, {"‘", '\''}, {"’", '\''}, {"‚", '\''}}};

// The typographic quotes in the text, each once, in the order of the table.
std::vector<std::string_view> CurlyIn(std::string_view text) {
  std::vector<std::string_view> found;
  for (const auto& [curly, straight] : CurlyQuotes) {
    if (Contains(text, curly)) found.push_back(curly);
  }
  return found;
}

// Both halves of a pair map to the same straight sign, so “Nivel” and «Nivel» each become "Nivel".
// Bytes that start no quote of the table are copied unchanged.
std::string Straightened(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [curly, straight] : CurlyQuotes) {
      if (text.substr(i, curly.size()) == curly) {
        plain += straight;
        i += curly.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += text[i++];
  }
  return plain;
}

std::string CurlyMessage(std::string_view line) {
  const std::vector<std::string_view> curly = CurlyIn(line);
  std::string list;
  for (std::size_t i = 0; i < curly.size(); ++i) {
    // Commas separate the quotes and " y " goes before the last: three of them read as “, ” y ’.
    list += (i == 0 ? "" : (i + 1 == curly.size() ? " y " : ", ")) + std::string(curly[i]);
  }
  const std::string straight = Straightened(Trim(line));
  // The key is read from the straightened line, so that curly quotes around it are stripped like
  // straight ones. The view in kv points into straight, which lives until the return.
  const TKeyValue kv = KeyValueOf(straight);
  const std::string who = kv.HasEquals ? "la línea de " + Quoted(kv.Key) : "la línea";
  return who + " lleva comillas tipográficas (" + list + "); escríbalas rectas: " + straight + ".";
}

// A decimal comma: "1,5" or "-0,25", and the number with a point.
std::optional<std::string> DecimalComma(std::string_view value) {
  // Accepts digits on both sides of a single comma, with an optional leading sign. "-0,25" gives
  // "-0.25". A comma at either end is rejected, and so is a second comma, as in "1,2,3", since it
  // is neither a digit nor the first comma found.
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= value.size()) return std::nullopt;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool digit = c >= '0' && c <= '9';
    // Asking for the comma beyond position 1 demands a digit between the sign and the comma, so
    // "-,5" is rejected.
    const bool sign = i == 0 && (c == '-' || c == '+') && comma > 1;
    if (!digit && !sign && i != comma) return std::nullopt;
  }
  std::string point(value);
  point[comma] = '.';
  return point;
}

std::string AccentedKeyMessage(std::string_view key) {
  return "la clave " + Quoted(key) +
         " lleva letras con acento o eñe, que una clave sin comillas no admite; ponga la clave entre comillas o "
         "escríbala sin acentos: " +
         WithoutAccents(key) + ".";
}

std::string AccentedSectionMessage(std::string_view name, bool array) {
  const std::string open = array ? "[[" : "[";
  const std::string close = array ? "]]" : "]";
  return "la sección " + open + std::string(name) + close +
         " lleva letras con acento o eñe, que un nombre sin comillas no admite; escríbala sin acentos: " + open +
         WithoutAccents(name) + close + ".";
}

// The line of what the file already defined under `name`, from the lines before the fault: a
// key of the section the fault's line is in, or a section or key of the whole file.
std::optional<int> EarlierLine(std::string_view text, int line, std::string_view name, bool ofSection) {
  // The full text does not parse, so just the lines above the fault are parsed again to get a tree
  // with source positions. If those lines fail by themselves, the position is given up and the
  // message does without a line number.
  const std::string_view before = LinesBefore(text, line);
  toml::table root;
  try {
    root = toml::parse(before);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::table* table = &root;
  if (ofSection) {
    // The section the fault's line is in: the last header before it.
    for (int n = line - 1; n >= 1; --n) {
      // Searching upwards finds the nearest header first. If there is none the loop ends with the
      // root table, where keys written before the first section live.
      const THeader header = HeaderOf(LineOf(text, n));
      if (!header.Found) continue;
      const toml::node* node = root.at_path(header.Name).node();
      if (header.Array && node != nullptr && node->is_array_of_tables()) {
        const toml::array& array = *node->as_array();
        // Keys under [[name]] belong to the element opened last, so a key of an earlier element is
        // not reported as the duplicate.
        node = array.empty() ? nullptr : &array.back();
      }
      table = node != nullptr ? node->as_table() : nullptr;
      break;
    }
    // The header's name did not lead to a table, so there is nowhere to look the key up.
    if (table == nullptr) return std::nullopt;
  }
  const toml::node* node = table->at_path(name).node();
  if (node == nullptr) return std::nullopt;
  if (const toml::array* array = node->as_array(); array != nullptr && array->is_array_of_tables() && !array->empty()) {
    // For a repeated [[name]] the place to report is where it was first opened.
    node = &array->front();
  }
  const int found = static_cast<int>(node->source().begin.line);
  // A line of 0 means the position is unknown, and a line at or after the fault cannot be the
  // earlier definition.
  return found > 0 && found < line ? std::optional<int>(found) : std::nullopt;
}

std::string AtLine(std::optional<int> line) {
  return line ? "en la línea " + std::to_string(*line) : std::string("más arriba");
}

// Chooses among a key given twice and the ways a header can clash with an existing name. The tests
// read the library's wording: the words before the name say what already exists, and the words
// after it say what the new line tried to make.
std::string DuplicateMessage(const TTomlFault& fault, std::string_view text, bool inHeader) {
  const auto [name, rest] = Redefined(Split(fault.Description).Detail);
  if (!inHeader) {
    const std::optional<int> other = EarlierLine(text, fault.Line, name, true);
    bool inSection = false;
    for (int n = 1; n < fault.Line && !inSection; ++n) inSection = HeaderOf(LineOf(text, n)).Found;
    const std::string where = other ? AtLine(other) + (inSection ? " de esta sección" : "")
                                    : std::string(inSection ? "antes en esta sección" : "antes");
    return "la clave " + Quoted(name) + " ya se dio " + where + "; deje solo una de las dos.";
  }
  const std::optional<int> other = EarlierLine(text, fault.Line, name, false);
  const std::string section = "[" + std::string(name) + "]";
  if (Contains(rest, "array-of-tables")) {
    return "[[" + std::string(name) + "]] repite la sección " + section + " que empieza " + AtLine(other) +
           "; escríbala una sola vez, con un corchete: " + section + ".";
  }
  if (Contains(Split(fault.Description).Detail, "existing array")) {
    return "«" + std::string(name) + "» ya se abrió " + AtLine(other) + " como [[" + std::string(name) +
           "]]; cada una se abre con dos corchetes: [[" + std::string(name) + "]].";
  }
  if (Contains(rest, "as table") || !StartsWith(Split(fault.Description).Detail, "cannot redefine existing table")) {
    return Quoted(name) + " ya tiene un valor " + AtLine(other) + ", y una sección " + section +
           " no puede llamarse como una clave; quite una de las dos.";
  }
  return "la sección " + section + " ya empieza " + AtLine(other) + "; ponga todas sus claves bajo una sola " +
         section + ".";
}

// The value a key-value line gives, quoted for a message: «5s».
std::string ValueShown(std::string_view line) {
  const TKeyValue kv = KeyValueOf(line);
  return Quoted(Shown(kv.Value));
}

std::string KeyShown(std::string_view line) { return Quoted(KeyValueOf(line).Key); }

// Sorts number faults from the specific to the general: a leading zero, a number out of range,
// missing digits around the point, a decimal comma, and a foreign character such as a unit.
std::string NumberMessage(std::string_view detail, std::string_view line) {
  const TKeyValue kv = KeyValueOf(line);
  const std::string number = "el número de " + Quoted(kv.Key) + " (" + Shown(kv.Value) + ")";
  if (Contains(detail, "leading zero")) return number + " empieza por cero; escríbalo sin ceros delante.";
  if (Contains(detail, "not representable") || Contains(detail, "could not be interpreted")) {
    return number + " es demasiado grande.";
  }
  const std::string_view saw = Saw(detail);
  // "5." stops at the line end and ".5" starts with the point; both lack digits on one side. This
  // goes before the test for a foreign character, which would otherwise report the point as not
  // being a digit.
  if (IsLineEnd(saw) || saw == "." || StartsWith(kv.Value, ".")) {
    return number + " está incompleto: un número con decimales lleva cifras a los dos lados del punto (1.0, 0.5).";
  }
  if (saw == "," || saw == ";") {
    // When the value is no plain decimal comma, as in "1,2,3", control goes on to the message
    // about the foreign character.
    if (const std::optional<std::string> point = DecimalComma(kv.Value)) {
      return Quoted(kv.Key) + " lleva coma decimal (" + std::string(kv.Value) + "); use punto decimal: " + *point + ".";
    }
  }
  // For ti = 5s the parser saw "s", so the message quotes "s" and asks for the number without
  // units.
  if (!saw.empty()) {
    return number + " lleva " + Quoted(saw) + ", que no es una cifra; escriba solo el número, sin unidades ni %.";
  }
  return number + " no se entiende; escriba un número con punto decimal, como 1.5.";
}

std::string GenericMessage(const TTomlFault& fault, std::string_view line) {
  // Empty when the column lies past the last character or just blanks follow; the message then
  // says the fault is at the end of the line.
  const std::string_view found = Trim(FromColumn(line, fault.Column));
  const std::string where = found.empty() ? "al final de la línea" : "donde dice " + Quoted(Shown(found));
  return "el archivo no es TOML válido en la columna " + std::to_string(fault.Column) + ", " + where +
         "; cada línea es clave = valor, un texto va entre comillas rectas y un número lleva punto decimal.";
}

}  // namespace

// The tests return at the first match, so their order matters: encoding, curly quotes and
// duplicates are checked whatever was being parsed, and the rest depend on it. A case that
// recognizes its kind but not its detail drops through to the generic message.
std::string TomlFaultMessage(const TTomlFault& fault, std::string_view text) {
  const auto [what, detail] = Split(fault.Description);
  const std::string_view line = LineOf(text, fault.Line);
  const std::string_view saw = Saw(detail);
  const TKeyValue kv = KeyValueOf(line);
  const THeader header = HeaderOf(line);

  if (Contains(fault.Description, "utf-8") || Contains(fault.Description, "UTF-8")) {
    return "el texto no es UTF-8 válido (guarde el archivo con la codificación UTF-8).";
  }
  // Curly quotes break a line in many ways; outside a text of straight quotes they are the fault.
  if (!CurlyIn(OutsideStrings(line.substr(0, CommentStart(line)))).empty() && !Contains(detail, "cannot redefine")) {
    // The comment was cut off before the test, so curly quotes in a comment do not count. A
    // redefinition is left to DuplicateMessage, because there the line itself could be read.
    return CurlyMessage(line);
  }
  // The part being parsed tells a repeated section from a repeated key, and so which tree the
  // earlier line is looked up in.
  if (StartsWith(detail, "cannot redefine")) return DuplicateMessage(fault, text, what == "table header");

  if (what == "key-value pair") {
    if (StartsWith(detail, "expected a comment or whitespace")) {
      // In kp = 1,5 a number ends at the comma and the rest looks like surplus text. Testing the
      // whole value first gives the advice "1.5" and not a complaint about ",5".
      if (const std::optional<std::string> point = DecimalComma(kv.Value)) {
        return Quoted(kv.Key) + " lleva coma decimal (" + std::string(kv.Value) + "); use punto decimal: " + *point +
               ".";
      }
      // The comment is removed before the column is applied, so in ti = 5 7 # s the surplus shown
      // is just "7".
      const std::string extra(Trim(FromColumn(line.substr(0, CommentStart(line)), fault.Column)));
      return "tras el valor de " + Quoted(kv.Key) + " sobra " + Quoted(Shown(extra)) +
             ": cada línea lleva una clave con un solo valor (lo que siga a # es un comentario).";
    }
    if (StartsWith(detail, "expected value")) {
      // A value such as ",5" has no digit before the comma and DecimalComma rejects it. With a 0
      // put in front it becomes "0,5", and the advice reads "0.5".
      if (saw == "," && DecimalComma("0" + std::string(kv.Value))) {
        return Quoted(kv.Key) + " lleva coma decimal (" + std::string(kv.Value) +
               "); use punto decimal: " + *DecimalComma("0" + std::string(kv.Value)) + ".";
      }
      return "a " + Quoted(kv.Key) + " le falta su valor después de «=».";
    }
    if (StartsWith(detail, "expected '='")) {
      // A bare key in TOML takes ASCII letters, so presión = 2 fails at the "ó". The key is tested
      // as well as the character seen, since the accent may lie elsewhere in it.
      if (!IsAscii(saw) || !IsAscii(kv.Key)) {
        return AccentedKeyMessage(kv.HasEquals ? std::string_view(kv.Key) : Trim(line));
      }
      if (saw == ":") {
        // Cut at the first colon and not at an "=", which a line like nivel: 50 does not have.
        return "entre la clave " + Quoted(Trim(line.substr(0, line.find(':')))) + " y su valor va «=», no «:».";
      }
      if (IsLineEnd(saw))
        return "la línea " + Quoted(Shown(Trim(line))) + " no tiene «=»: cada línea es clave = valor.";
      // For tiempo muerto = 2 the suggestion is tiempo_muerto, one underscore for each space.
      if (kv.HasEquals && Contains(kv.Key, " ")) {
        std::string joined = kv.Key;
        for (char& c : joined) c = c == ' ' ? '_' : c;
        return "la clave " + Quoted(kv.Key) +
               " lleva espacios; ponga la clave entre comillas o escríbala sin espacios: " + joined + ".";
      }
    }
  }
  if (what == "root table" || what == "key") {
    // The character seen cannot start or continue a bare name. The opening bracket decides whether
    // the advice is about a section or about a key.
    if (!saw.empty() && !IsAscii(saw)) {
      if (header.Found) return AccentedSectionMessage(header.Name, header.Array);
      // Without an "=" there is no key to isolate, so the trimmed line is shown in its place.
      return AccentedKeyMessage(kv.HasEquals ? std::string_view(kv.Key) : Trim(line));
    }
    if (saw == "=") return "la línea empieza por «=»: le falta la clave delante.";
  }
  if (what == "table header") {
    if (!saw.empty() && !IsAscii(saw)) return AccentedSectionMessage(header.Name, header.Array);
    const std::string open = header.Array ? "[[" : "[";
    const std::string close = header.Array ? "]]" : "]";
    // The prefix stops after one bracket so that it matches the wording for a single and for a
    // double close. HeaderOf has already recovered the name, and the message shows the header
    // completed.
    if (StartsWith(detail, "expected ']")) {
      return "a la cabecera " + Quoted(Trim(line)) + " le falta el corchete de cierre: " + open + header.Name + close +
             ".";
    }
    if (StartsWith(detail, "expected a comment or whitespace")) {
      // In [control] kp = 2 the text from the fault's column on is shown, again without a comment.
      const std::string extra(Trim(FromColumn(line.substr(0, CommentStart(line)), fault.Column)));
      return "tras la cabecera " + open + header.Name + close + " sobra " + Quoted(Shown(extra)) +
             ": cada clave va en su propia línea, debajo de la cabecera.";
    }
  }
  if (what == "value" && StartsWith(detail, "could not determine value type")) {
    // A bare word such as modo = manual ends here; the value is repeated inside straight quotes as
    // the corrected form.
    return "el valor de " + Quoted(kv.Key) + " (" + Shown(kv.Value) +
           ") no se entiende: un texto va entre comillas rectas (\"" + Shown(kv.Value) +
           "\"), un número lleva punto decimal (1.5) y un valor lógico es true o false.";
  }
  // Reached when the parser took the word for a boolean and it turned out to be another, such as
  // falso.
  if (what == "boolean") {
    return Quoted(kv.Key) + " vale " + ValueShown(line) + "; un valor lógico se escribe true o false, en minúsculas.";
  }
  if (what == "string" || what == "literal string") {
    // The string ran on to the end of the file, so no column is worth giving.
    if (Contains(detail, "end-of-file")) {
      return "al texto de " + KeyShown(line) + " le falta la comilla de cierre.";
    }
    if (Contains(detail, "control characters")) {
      // A line end inside a one-line string is itself a forbidden control character. If nothing is
      // left on the line from the fault's column, that is what the parser met, and the real fault
      // is the missing quote; otherwise the character lies within the line and its column is
      // given.
      if (Trim(FromColumn(line, fault.Column)).empty()) {
        return "al texto de " + KeyShown(line) + " le falta la comilla de cierre en la misma línea.";
      }
      return "el texto de " + KeyShown(line) + " lleva un carácter de control invisible en la columna " +
             std::to_string(fault.Column) + "; bórrelo.";
    }
    if (Contains(detail, "escape sequence")) {
      // Redefined serves here because the detail puts the sequence between quotes just as it does
      // a name: from '\d' it takes \d.
      const auto [sequence, rest] = Redefined(detail);
      return "el texto de " + KeyShown(line) + " lleva " + Quoted(sequence) +
             ", que entre comillas dobles no vale; para una barra invertida escriba \\\\ o ponga el texto entre "
             "comillas simples.";
    }
  }
  // Contains and not equality, so a kind with a qualifier before "integer" is covered too.
  if (Contains(what, "integer") || Contains(what, "floating-point")) return NumberMessage(detail, line);
  return GenericMessage(fault, line);
}

}  // namespace vasorel
