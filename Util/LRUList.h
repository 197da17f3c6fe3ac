#pragma once
// A recency list of distinct items: the most recently used at the front, the
// least recently used at the back, with a map from each item to its node so
// that finding, moving and removing cost one lookup.

#include <list>
#include <map>

template <class T>
class LRUList {
 public:
  typedef std::list<T> OrderedList;
  typedef typename OrderedList::const_reverse_iterator LeastRecentIterator;

  LRUList() { Clear(); }
  LRUList(const LRUList& o) : orderedList(o.orderedList) { Rebuild(); }
  LRUList& operator=(const LRUList& o) {
    if (this != &o) {
      orderedList = o.orderedList;
      Rebuild();
    }
    return *this;
  }
  ~LRUList() { orderedList.clear(); }

  // Makes item the most recently used.
  void Use(T item) {
    typename LocationMap::iterator i = locationMap.find(item);
    if (i != locationMap.end()) {
      if (i->second == orderedList.begin()) return;
      orderedList.erase(i->second);
    }
    orderedList.push_front(item);
    locationMap[item] = orderedList.begin();
  }

  // Makes item the least recently used; an unlisted item is added at the back.
  void MakeLRU(T item) {
    Remove(item);
    orderedList.push_back(item);
    locationMap[item] = std::prev(orderedList.end());
  }

  void Remove(T item) {
    typename LocationMap::iterator i = locationMap.find(item);
    if (i == locationMap.end()) return;
    orderedList.erase(i->second);
    locationMap.erase(i);
  }

  // The least recently used item; a default T for an empty list.
  T LRUItem() const { return orderedList.empty() ? T() : orderedList.back(); }

  LeastRecentIterator LeastRecentBegin() const { return orderedList.rbegin(); }
  LeastRecentIterator LeastRecentEnd() const { return orderedList.rend(); }

  void Clear() {
    orderedList.clear();
    locationMap.clear();
  }

  size_t Size() const { return orderedList.size(); }
  bool Empty() const { return orderedList.empty(); }

 private:
  typedef std::map<T, typename OrderedList::iterator> LocationMap;

  void Rebuild() {
    locationMap.clear();
    for (typename OrderedList::iterator i = orderedList.begin(); i != orderedList.end(); ++i)
      locationMap[*i] = i;
  }

  LocationMap locationMap;
  OrderedList orderedList;
};
