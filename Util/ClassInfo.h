#pragma once
// A small class id and a 128-bit membership set carried in every object of a
// hierarchy, for kind tests without run-time type information.

#include <cstdint>

#include "Util/Assert.h"

struct ClassInfo {
  typedef uint32_t ClassType;
  struct ClassVectorType {
    uint64_t words[2];
  };

  ClassInfo() : type{{0, 0}}, myClass(0) {}

  bool IsA(unsigned int c) const { return IsBitSet(c); }
  ClassType Class() const { return myClass; }

 protected:
  // Adds class c to the set and makes it the object's class id.
  void JoinClass(unsigned int c) {
    TRELLIS_ASSERT(c < 2*64);
    SetBit(c);
    myClass = c;
  }

 private:
  void SetBit(unsigned int c) { type.words[c / 64] |= uint64_t(1) << (c % 64); }
  bool IsBitSet(unsigned int c) const { return (type.words[c / 64] >> (c % 64)) & 1; }

  ClassVectorType type;
  ClassType myClass;
};
