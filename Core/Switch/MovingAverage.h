#pragma once
// A window of per-cycle counts, newest first, at most `length` entries; it
// prints the mean of the window.
#include <cstdint>
#include <ostream>

#include "Core/MeasuredList.h"
#include "Util/Printable.h"
#include "Util/Types.h"

class MovingAverage : public BetterPrintable {
 public:
  explicit MovingAverage(uint32_t aLength) : length(aLength), sum(0), currentSequence(0), items() {}
  ~MovingAverage() override {}

  // n new entries of 0 at the front, dropping the oldest beyond the length.
  void Advance(Counter n);
  // Advances to the given cycle when it is later than the newest entry's.
  void AutoAdvance(Counter cycle);
  // Adds n to the newest entry.
  void Increment(Counter n);

  double Mean() const;
  Counter Sum() const { return sum; }
  uint32_t Length() const { return length; }
  const MeasuredList<uint64_t>& Items() const { return items; }

  // The mean as a single-precision float; 0 for an empty window.
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

 private:
  uint32_t length;
  Counter sum;
  Counter currentSequence;
  MeasuredList<uint64_t> items;
};
