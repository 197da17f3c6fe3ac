#pragma once
// A fixed-size array addressed through a hash functor of a key. The functor
// is called with the key and the array's size and returns an index below it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Util/Assert.h"

namespace Quill {

template <typename IndexType, typename DataType, typename Hash>
class HashIndexArray {
 public:
  typedef std::vector<DataType> ArrayType;
  typedef typename ArrayType::iterator iterator;
  typedef typename ArrayType::const_iterator const_iterator;

  HashIndexArray(std::size_t size, const Hash& hash) : _array(size), _DoHash(hash) {}
  ~HashIndexArray() {}

  std::size_t ComputeHash(const IndexType& key) const {
    TRELLIS_ASSERT(!_array.empty());
    std::size_t i = static_cast<std::size_t>(_DoHash(key, _array.size()));
    TRELLIS_ASSERT(i < _array.size());
    return i;
  }
  DataType& operator[](const IndexType& key) { return _array[ComputeHash(key)]; }
  const DataType& operator[](const IndexType& key) const { return _array[ComputeHash(key)]; }
  void Resize(std::size_t size) { _array.resize(size); }
  std::size_t Size() const { return _array.size(); }

  iterator Begin() { return _array.begin(); }
  iterator End() { return _array.end(); }
  const_iterator Begin() const { return _array.begin(); }
  const_iterator End() const { return _array.end(); }

 private:
  ArrayType _array;
  Hash _DoHash;
};

}  // namespace Quill
