#pragma once
// A registry of creators by key. The first creator registered under a key
// stays; users look keys up in factoryMap and call what they find.

#include <map>

template <class Key, class Product, class Creator>
class Factory {
 public:
  typedef std::map<Key, Creator> FactoryMap;

  // Inserts the pair when the key is absent; returns whether it was inserted.
  bool RegisterType(const Key& key, Creator creator) {
    return factoryMap.emplace(key, creator).second;
  }

  FactoryMap factoryMap;
};
