#pragma once

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/exercise.h"

// The exercise reader's tools: one table of the file read key by key, with the Spanish messages
// that name where each fault is.

namespace vasorel::tomlread {

// A number as the file would write it: shortest form, decimal point.
std::string NumberText(double value);
std::string Quoted(std::string_view name);
int LineOf(const toml::source_region& source);
int LineOf(const toml::node& node);
std::string Join(std::initializer_list<std::string_view> names);
std::string_view TypeName(const toml::node& node);

// One table of the file and how the messages name it ("[planta]", "el evento 2", ...).
class TSection {
 public:
  // The whole file's keys are tied to no line of their own: `line` 0 names none.
  TSection(const toml::table& table, std::string where, std::initializer_list<std::string_view> keys,
           std::optional<int> line = std::nullopt)
      : FTable(table), FWhere(std::move(where)), FLine(line.value_or(LineOf(table))) {
    for (auto&& [key, node] : table) {
      bool known = false;
      for (std::string_view allowed : keys) known = known || key.str() == allowed;
      if (!known) {
        throw EExerciseError(LineOf(key.source()), "la clave " + Quoted(key.str()) + " no existe " + FWhere +
                                                       "; las claves posibles son: " + Join(keys) + ".");
      }
    }
  }

  int Line() const { return FLine; }
  // The line of `key`, or the table's when the file does not give it.
  int LineOfKey(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    return node != nullptr ? LineOf(*node) : FLine;
  }
  const std::string& Where() const { return FWhere; }
  bool Has(std::string_view key) const { return FTable.contains(key); }

  std::optional<double> Number(std::string_view key, double min, double max, bool aboveMin = false) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    std::optional<double> value;
    if (const auto* integer = node->as_integer()) value = static_cast<double>(integer->get());
    if (const auto* real = node->as_floating_point()) value = real->get();
    if (!value) Wrong(*node, key, "un número");
    const bool inRange = std::isfinite(*value) && (aboveMin ? *value > min : *value >= min) && *value <= max;
    if (!inRange) {
      const std::string range = aboveMin ? "mayor que " + NumberText(min) + " y hasta " + NumberText(max)
                                         : "de " + NumberText(min) + " a " + NumberText(max);
      throw EExerciseError(LineOf(*node), Quoted(key) + " " + FWhere + " vale " + ValueText(*node) +
                                              ", fuera de su rango (" + range + ").");
    }
    return value;
  }

  double RequiredNumber(std::string_view key, double min, double max, bool aboveMin = false) const {
    Require(key);
    return *Number(key, min, max, aboveMin);
  }

  std::optional<std::int64_t> Integer(std::string_view key, std::int64_t min, std::int64_t max) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* integer = node->as_integer();
    if (integer == nullptr) {
      if (const auto* real = node->as_floating_point()) NotWhole(*node, key, real->get());
      Wrong(*node, key, "un número entero");
    }
    const std::int64_t value = integer->get();
    if (value < min || value > max) {
      throw EExerciseError(LineOf(*node), Quoted(key) + " " + FWhere + " vale " + std::to_string(value) +
                                              ", fuera de su rango (de " + std::to_string(min) + " a " +
                                              std::to_string(max) + ").");
    }
    return value;
  }

  std::optional<std::string> Text(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* text = node->as_string();
    if (text == nullptr) Wrong(*node, key, "un texto entre comillas");
    return text->get();
  }

  // A text that must be one of `choices`; returns its index.
  std::optional<std::size_t> Choice(std::string_view key, std::initializer_list<std::string_view> choices) const {
    const std::optional<std::string> text = Text(key);
    if (!text) return std::nullopt;
    std::size_t index = 0;
    for (std::string_view choice : choices) {
      if (*text == choice) return index;
      ++index;
    }
    std::string options;
    for (std::string_view choice : choices) options += (options.empty() ? "\"" : " o \"") + std::string(choice) + "\"";
    throw EExerciseError(LineOf(*FTable.get(key)),
                         Quoted(key) + " " + FWhere + " vale \"" + *text + "\"; debe ser " + options + ".");
  }

  std::optional<bool> Bool(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* flag = node->as_boolean();
    if (flag == nullptr) Wrong(*node, key, "true o false");
    return flag->get();
  }

  void Require(std::string_view key) const {
    if (Has(key)) return;
    throw EExerciseError(Line(), "falta la clave obligatoria " + Quoted(key) + " " + FWhere + ".");
  }

 private:
  [[noreturn]] void Wrong(const toml::node& node, std::string_view key, std::string_view wanted) const {
    std::string fix;
    // A number typed between quotes: the quotes are the fault.
    if (const auto* text = node.as_string(); text != nullptr && wanted.starts_with("un número")) {
      const std::string& typed = text->get();
      double number = 0;
      const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
      if (!typed.empty() && error == std::errc() && end == typed.data() + typed.size()) {
        fix = ": quite las comillas (" + std::string(key) + " = " + typed + ")";
      }
    }
    throw EExerciseError(LineOf(node), Quoted(key) + " " + FWhere + " debe ser " + std::string(wanted) + ", no " +
                                           std::string(TypeName(node)) + fix + ".");
  }

  // A number with decimals where a whole one goes: "20.0" is meant as 20.
  [[noreturn]] void NotWhole(const toml::node& node, std::string_view key, double value) const {
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
    const std::string start =
        Quoted(key) + " " + FWhere + " vale " + NumberText(value) + (whole ? ".0" : "") + ", con decimales; ";
    if (whole) {
      throw EExerciseError(LineOf(node),
                           start + "escriba " + NumberText(value) + ", un número entero, sin punto decimal.");
    }
    throw EExerciseError(LineOf(node), start + "debe ser un número entero, sin punto decimal.");
  }

  static std::string ValueText(const toml::node& node) {
    if (const auto* integer = node.as_integer()) return std::to_string(integer->get());
    return NumberText(node.as_floating_point()->get());
  }

  const toml::table& FTable;
  std::string FWhere;
  int FLine;
};

const toml::table& TableOf(const toml::node& node, std::string_view name, std::string_view how);
// The tables of an array of tables ([[evento]], [[criterio]]).
std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view name);

template <std::size_t N>
std::string Listed(const std::array<std::string_view, N>& names) {
  std::string text;
  for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

}  // namespace vasorel::tomlread
