#pragma once
// Where the tests find what the build made: the build directory (the
// environment's TRELLIS_BINARY_DIR when it is set, else the directory this
// tree was configured in) and the assembled fixtures below it; the source
// tree and what the README documents; the names and classes that a test of
// a table of parts chosen by name compares with the table.
#include <cstddef>
#include <string>
#include <typeinfo>
#include <vector>

namespace testsupport {

std::string BinaryDir();
// BinaryDir() + "/fixtures/" + name.
std::string FixturePath(const std::string& name);
// The source tree: the environment's TRELLIS_SOURCE_DIR, which ctest sets
// for every unit test (empty when it is not set, and nothing is found).
std::string SourceDir();
// The values the README's table of options lists for one option: the
// backquoted words of the second cell of the row whose first cell holds
// `option` and a blank in backquotes (the option's key and its value's
// name, e.g. "`-sim/coherence/protocol P`"), in their order; empty when no
// row has it or the README cannot be read.
std::vector<std::string> ReadmeChoices(const std::string& option);

// The names of a table's rows (each row's `name`), in table order.
template <class Row>
std::vector<std::string> RowNames(const Row* rows, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  return names;
}

// A name that a table of parts derived from Base documents and whether a
// part is of the class that the name builds; `is` is one of the checks Is<T>:
//   const NamedClass<Base> kDocumented[] = {{"name", &NamedClass<Base>::Is<T>}};
template <class Base>
struct NamedClass {
  const char* name;
  bool (*is)(const Base*);

  // Whether p is a T itself (not a class derived from it); null is none.
  template <class T>
  static bool Is(const Base* p) {
    return p != nullptr && typeid(*p) == typeid(T);
  }
};

}  // namespace testsupport
