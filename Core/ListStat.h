/*
 * Keeps items in the order they were appended and prints them, each through its own stream
 * operator, on a line of its own.
 */
#pragma once
// A list of items that prints one item per line.
#include <ostream>
#include <string>
#include <vector>

#include "Util/Printable.h"

template <typename T, char Separator = '\n'>
class ListStat : public BetterPrintable {
 public:
  typedef std::vector<T> ItemList;

  ListStat() {}
  ~ListStat() override {}

  void Append(const T& item) { items.push_back(item); }
  const ItemList& Items() const { return items; }

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override {
    // std::endl also flushes the stream after every item.
    for (const T& item : items) os << item << std::endl;
  }

 private:
  ItemList items;
};
