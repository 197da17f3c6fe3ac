// The definitions of IsaTables.h. The instruction set as data.
#include "Trellis/Isa/IsaTables.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "Util/Assert.h"

namespace {

constexpr FxOpCodeRow rows[] = {
#include "Trellis/Isa/FxOpCodeRows.inc"
};
// The include file must supply exactly RowCount rows, so that a row's position in rows is its
// opcode number and Row can index it directly.
static_assert(sizeof(rows) / sizeof(rows[0]) == IsaTables::RowCount, "one row per opcode of glider");

// Every row's number, by name and, among equal names, by number: sorted
// while the program is compiled, so that the start-up does not sort.
constexpr std::array<uint16_t, IsaTables::RowCount> rowsByName = [] {
  std::array<uint16_t, IsaTables::RowCount> order{};
  for (uint32_t n = 0; n < IsaTables::RowCount; ++n) order[n] = static_cast<uint16_t>(n);
  // Ties on name fall back to the row number, which makes the order total, so the result does not
  // depend on where std::sort puts equal elements.
  std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
    const int c = std::string_view(rows[a].name).compare(rows[b].name);
    return c < 0 || (c == 0 && a < b);
  });
  return order;
}();

const char* const classNames[] = {
    "",
#include "Trellis/Isa/InstructionClassNames.inc"
};
// Slot 0 holds an empty name so that class ids 1..38 index the array directly.
static_assert(sizeof(classNames) / sizeof(classNames[0]) == IsaTables::ClassCount + 1, "38 instruction classes");

}  // namespace

// Osprey's layout until the tables are filled for the program's flavour.
const char* FxOpCodeName[FxOpCodeNameSize] = {
#define FX_OPCODE(number, name, className) #name,
#include "Trellis/Isa/FxOpCodes.def"
#undef FX_OPCODE
    "alpha_op",
    "function_call",
    nullptr,
};

uint32_t FxLastOpCode() { return Flavour::IsGlider() ? FxLastGliderOpCode : FxLastOspreyOpCode; }

const FxOpCodeRow& IsaTables::Row(uint32_t op) {
  TRELLIS_ASSERT(op < RowCount);
  return rows[op];
}

const FxOpCodeRow& IsaTables::ListRow(uint32_t op) {
  const FxOpCodeRow* r = &Row(op);
  while (r->share >= 0) r = &Row(uint32_t(r->share));
  return *r;
}

const uint16_t* IsaTables::RowsByName() { return rowsByName.data(); }

const char* IsaTables::ClassName(uint32_t id) { return id <= ClassCount ? classNames[id] : ""; }

int32_t IsaTables::Lookup(const std::string& name) {
  // Built once, on the first call. Rows are assigned in ascending number, so of two rows with one
  // name the higher number is kept.
  static const std::map<std::string, int32_t> byName = [] {
    std::map<std::string, int32_t> m;
    for (uint32_t n = 0; n < RowCount; ++n) m[rows[n].name] = int32_t(n);
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? -1 : it->second;
}

void IsaTables::FillNames() {
  const uint32_t last = FxLastOpCode();
  // Entries beyond Osprey's last opcode are cleared, then refilled up to the flavour's last
  // opcode, and the two extra names follow right after it. For Osprey the second loop does
  // nothing, and the layout matches the initializer.
  for (uint32_t n = FxLastOspreyOpCode + 1; n < FxOpCodeNameSize; ++n) FxOpCodeName[n] = nullptr;
  for (uint32_t n = FxLastOspreyOpCode + 1; n <= last; ++n) FxOpCodeName[n] = rows[n].name;
  FxOpCodeName[last + 1] = "alpha_op";
  FxOpCodeName[last + 2] = "function_call";
}
