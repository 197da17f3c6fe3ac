// The definitions of MovingAverage.h. A window of per-cycle counts, newest
// first, at most `length` entries; it prints the mean of the window.
#include "Core/Switch/MovingAverage.h"

void MovingAverage::Advance(Counter n) {
  for (Counter i = 0; i < n; ++i) {
    items.push_front(0);
    if (items.size() > length) {
      sum -= items.back();
      items.pop_back();
    }
  }
}

void MovingAverage::AutoAdvance(Counter cycle) {
  if (cycle <= currentSequence) return;
  Counter n = cycle - currentSequence;
  // Beyond a full window only the last `length` entries matter, all 0.
  if (n > static_cast<Counter>(length) + 1) {
    items.clear();
    sum = 0;
    n = length;
  }
  Advance(n);
  currentSequence = cycle;
}

void MovingAverage::Increment(Counter n) {
  if (items.empty()) items.push_front(0);
  items.front() += n;
  sum += n;
}

double MovingAverage::Mean() const {
  if (items.empty()) return 0.0;
  return static_cast<double>(sum) / static_cast<double>(items.size());
}

void MovingAverage::Print(std::ostream& os) const {
  float mean = items.empty() ? 0.0f : static_cast<float>(static_cast<double>(sum) / static_cast<double>(items.size()));
  os << mean;
}
