#include "exercise/tomlsection.h"

#include <charconv>
#include <cmath>

namespace vasorel::tomlread {

std::string NumberText(double value) {
  char buffer[64];
  const auto format = std::fabs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, written.ptr);
}

std::string Quoted(std::string_view name) { return "«" + std::string(name) + "»"; }

int LineOf(const toml::source_region& source) { return static_cast<int>(source.begin.line); }
int LineOf(const toml::node& node) { return LineOf(node.source()); }

std::string Join(std::initializer_list<std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string_view TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "un texto";
    case toml::node_type::integer:
    case toml::node_type::floating_point:
      return "un número";
    case toml::node_type::boolean:
      return "un valor lógico";
    case toml::node_type::table:
      return "una tabla";
    case toml::node_type::array:
      return "una lista";
    default:
      return "una fecha u hora";
  }
}

const toml::table& TableOf(const toml::node& node, std::string_view name, std::string_view how) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    throw EExerciseError(LineOf(node), Quoted(name) + " debe ser una sección " + std::string(how) + ", no " +
                                           std::string(TypeName(node)) + ".");
  }
  return *table;
}

std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view name) {
  std::vector<const toml::table*> tables;
  const toml::node* node = root.get(name);
  if (node == nullptr) return tables;
  const std::string how = "[[" + std::string(name) + "]]";
  const auto* array = node->as_array();
  if (array == nullptr) {
    throw EExerciseError(LineOf(*node), Quoted(name) + " debe escribirse como secciones " + how + ", no como " +
                                            std::string(TypeName(*node)) + ".");
  }
  for (const toml::node& element : *array) tables.push_back(&TableOf(element, name, how));
  return tables;
}

}  // namespace vasorel::tomlread
