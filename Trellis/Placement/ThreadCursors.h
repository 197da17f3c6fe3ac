#pragma once
// The cursors of an on-demand placement, one per instance number: a cursor
// is made at its start position the first time its number is placed, so
// the table holds the copies in use, not -sim/replicateInst of them (an
// option file's -1 would otherwise build four billion cursors at set-up).
// A cursor's start depends on its number alone, so making it late places
// every instance where making it at set-up would have. Kept in number
// order; a cursor, once made, stays where the table put it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "Util/Assert.h"

template <class Cursor>
class ThreadCursors {
 public:
  using Maker = std::function<Cursor(uint32_t number)>;

  // How a cursor of a number not yet placed is made; set at set-up, before
  // the first cursor is asked for.
  void SetMaker(Maker m) { make = std::move(m); }
  bool HasMaker() const { return static_cast<bool>(make); }

  // The cursor of instance number `number`, made on first use.
  Cursor& operator[](uint32_t number) {
    auto it = cursors.find(number);
    if (it != cursors.end()) return it->second;
    TRELLIS_ASSERT(make);
    return cursors.emplace(number, make(number)).first->second;
  }

  // The cursors made so far.
  std::size_t size() const { return cursors.size(); }
  bool empty() const { return cursors.empty(); }

 private:
  Maker make;
  std::map<uint32_t, Cursor> cursors;
};
