#pragma once
// The look-ups of a table of rows chosen by name (the placement strategies,
// the directory protocols, the cache eviction policies): an array of rows,
// each with its name in the member `name`.
#include <cstddef>
#include <string>

// The row of that name (exact, case-sensitive), or null when none has it.
template <class Row, std::size_t N>
const Row* FindNamedRow(const Row (&rows)[N], const std::string& name) {
  for (const Row& row : rows)
    if (name == row.name) return &row;
  return nullptr;
}

// The rows' names in table order, separated by ", ".
template <class Row, std::size_t N>
std::string NamedRowNames(const Row (&rows)[N]) {
  std::string names;
  for (const Row& row : rows) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}
