#pragma once
// A small set-associative table: a fixed array of lines (a key, a data value
// and a valid flag each), grouped into sets of `assoc` consecutive lines. A
// key's set comes from the owner's hash functor; when the set is full a new
// key replaces the way that the eviction policy chooses. A write reports
// whether the key was there already, went into an empty way, or displaced
// another key, and what it displaced.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include "Core/Component.h"
#include "Util/SimOutput.h"

namespace Quill {

// Chooses a way uniformly at random from one generator shared by every cache
// that uses the policy, seeded explicitly so that equal runs evict alike.
class GeneralCacheRandomEviction {
 public:
  typedef boost::random::mt19937 mt19937;
  static inline mt19937 rng{4357u};

  // A way in 0 .. assoc - 1; a single way is taken without drawing.
  uint32_t operator()(uint32_t assoc) const {
    if (assoc < 2) return 0;
    boost::random::uniform_int_distribution<uint32_t> way(0, assoc - 1);
    return way(rng);
  }
};

// The lines come from Allocator (rebound to the line type), so that an owner
// can place them in storage of its own.
template <typename IndexType, typename DataType, typename EvictionPolicy, typename Hash,
          typename Allocator = std::allocator<IndexType>>
class GeneralCache : public Component {
 public:
  enum HitStatus { Hit = 0, Invalid = 1, Miss = 2 };

  class CacheLine {
   public:
    CacheLine() : tag(), data(), valid(false) {}
    bool IsValid() const { return valid; }
    void Write(const IndexType& aTag, const DataType& aData) {
      tag = aTag;
      data = aData;
      valid = true;
    }
    void Invalidate() {
      valid = false;
      tag = IndexType();
    }
    const IndexType& GetTag() const { return tag; }
    const DataType& GetData() const { return data; }
    HitStatus CheckHit(const IndexType& index) const {
      if (!valid) return Invalid;
      return tag == index ? Hit : Miss;
    }

   private:
    IndexType tag;
    DataType data;
    bool valid;
  };

  struct WriteResult {
    HitStatus status;
    IndexType evictedIndex;
    DataType evictedData;
    uint32_t evictedLine;
  };

  struct ReadResult {
    HitStatus status;
    DataType data;
    uint32_t line;
  };

  typedef std::vector<CacheLine, typename std::allocator_traits<Allocator>::template rebind_alloc<CacheLine>> LineArray;
  typedef typename LineArray::iterator iterator;
  typedef typename LineArray::const_iterator const_iterator;

  GeneralCache(Component* parent, const std::string& name, uint32_t defaultLines, uint32_t defaultAssoc,
               const EvictionPolicy& evict, const Hash& hash, const Allocator& allocator = Allocator())
      : Component(parent, name), array(allocator), assoc(defaultAssoc), lines(defaultLines), ChooseVictim(evict),
        ComputeHash(hash), validLines(0) {
    // A table without a complete set has nowhere to put a key.
    if (assoc == 0 || lines < assoc)
      SIM_CRASH("%s: a cache of %u lines with %u ways has no set; it needs at least one way and at least as many "
                "lines as ways",
                FullName().c_str(), lines, assoc);
    array.resize(lines);
  }
  ~GeneralCache() override {}

  uint32_t Lines() const { return lines; }
  uint32_t Assoc() const { return assoc; }
  uint32_t Sets() const { return lines / assoc; }

  uint32_t HashToSetBase(const IndexType& index) const { return ComputeHash(index, lines / assoc) * assoc; }

  WriteResult Write(const IndexType& index, const DataType& data) { return _Write(index, data); }

  WriteResult _Write(const IndexType& index, const DataType& data) {
    const uint32_t base = HashToSetBase(index);
    uint32_t target = 0;
    bool found = false;
    bool haveEmpty = false;
    uint32_t empty = 0;
    for (uint32_t i = 0; i < assoc; ++i) {
      HitStatus s = array[base + i].CheckHit(index);
      if (s == Hit) {
        target = base + i;
        found = true;
        break;
      }
      if (!array[base + i].IsValid()) {
        empty = base + i;
        haveEmpty = true;
      }
    }
    WriteResult r{Hit, IndexType(), DataType(), 0};
    if (!found) {
      if (haveEmpty) {
        target = empty;
        r.status = Invalid;
      } else {
        r.status = Miss;
        target = base + ChooseVictim(assoc);
        r.evictedIndex = array[target].GetTag();
        r.evictedData = array[target].GetData();
      }
    }
    if (!array[target].IsValid()) ++validLines;
    array[target].Write(index, data);
    r.evictedLine = target;
    return r;
  }

  HitStatus Invalidate(const IndexType& index) {
    const uint32_t base = HashToSetBase(index);
    HitStatus result = Miss;
    for (uint32_t i = 0; i < assoc; ++i) {
      if (array[base + i].CheckHit(index) == Hit) {
        array[base + i].Invalidate();
        --validLines;
        result = Hit;
      }
    }
    return result;
  }

  // The key's data when it is present (Hit); otherwise Miss and no data.
  ReadResult Read(const IndexType& index) const {
    const uint32_t base = HashToSetBase(index);
    for (uint32_t i = 0; i < assoc; ++i)
      if (array[base + i].CheckHit(index) == Hit) return ReadResult{Hit, array[base + i].GetData(), base + i};
    return ReadResult{Miss, DataType(), 0};
  }

  // Replaces the data of a present key (Hit); Miss and no change otherwise.
  HitStatus Update(const IndexType& index, const DataType& data) {
    const uint32_t base = HashToSetBase(index);
    for (uint32_t i = 0; i < assoc; ++i)
      if (array[base + i].CheckHit(index) == Hit) {
        array[base + i].Write(index, data);
        return Hit;
      }
    return Miss;
  }

  // Hit when the key is in its set, Invalid when the set has an empty way,
  // Miss when the set is full of other keys.
  HitStatus CheckHit(const IndexType& index) const {
    const uint32_t base = HashToSetBase(index);
    HitStatus result = Miss;
    for (uint32_t i = 0; i < assoc; ++i) {
      HitStatus s = array[base + i].CheckHit(index);
      if (s == Hit) return Hit;
      if (s == Invalid) result = Invalid;
    }
    return result;
  }

  uint32_t CountValidLines() const { return validLines; }

  iterator Begin() { return array.begin(); }
  iterator End() { return array.end(); }
  const_iterator Begin() const { return array.begin(); }
  const_iterator End() const { return array.end(); }

  // One line per valid line: its number and its data.
  void Print(std::ostream& os) const {
    for (uint32_t i = 0; i < lines; ++i)
      if (array[i].IsValid()) os << "line " << i << ": " << array[i].GetData() << "\n";
  }

 private:
  LineArray array;
  uint32_t assoc;
  uint32_t lines;
  EvictionPolicy ChooseVictim;
  // Owners' functors need not be const-callable.
  mutable Hash ComputeHash;
  uint32_t validLines;
};

}  // namespace Quill
