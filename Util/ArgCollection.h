#pragma once
// An ordered collection of call arguments: a | b | c collects a, b and c in
// that order, and a single T converts to a collection of one.

#include <deque>

template <class T, class Container = std::deque<T>>
class ArgCollection {
 public:
  typedef typename Container::const_iterator const_iterator;

  ArgCollection() {}
  ArgCollection(const T& t) { items.push_back(t); }

  ArgCollection& operator|(const T& t) {
    items.push_back(t);
    return *this;
  }

  const_iterator begin() const { return items.begin(); }
  const_iterator end() const { return items.end(); }
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }

 private:
  Container items;
};
