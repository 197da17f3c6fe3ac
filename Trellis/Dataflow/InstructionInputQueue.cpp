// The definitions of InstructionInputQueue.h. One input queue of an
// instruction instance.
#include "Trellis/Dataflow/InstructionInputQueue.h"

#include "Util/Assert.h"

// Delegating to the default constructor first makes data point at the inline slots before the
// assignment runs.
InstructionInputQueue::InstructionInputQueue(const InstructionInputQueue& other) : InstructionInputQueue() {
  *this = other;
}

InstructionInputQueue::InstructionInputQueue(InstructionInputQueue&& other) noexcept : InstructionInputQueue() {
  *this = std::move(other);
}

// clear keeps the current buffer, which doubles until it can hold other's count.
InstructionInputQueue& InstructionInputQueue::operator=(const InstructionInputQueue& other) {
  if (this == &other) return *this;
  clear();
  while (room < other.count) Grow();
  for (uint32_t k = 0; k < other.count; ++k) {
    data[k] = other.data[k];
    arrivals[k] = other.arrivals[k];
  }
  count = other.count;
  return *this;
}

InstructionInputQueue& InstructionInputQueue::operator=(InstructionInputQueue&& other) noexcept {
  if (this == &other) return *this;
  clear();
  // Our own heap arrays are released before taking over other's, and other falls back to its
  // inline slots with no tokens.
  if (other.OnHeap()) {
    Release();
    data = other.data;
    arrivals = other.arrivals;
    room = other.room;
    count = other.count;
    other.data = other.slots;
    other.arrivals = other.arrivalSlots;
    other.room = kInlineSlots;
    other.count = 0;
    return *this;
  }
  // The other's tokens are in its own slots, which fit in any array.
  for (uint32_t k = 0; k < other.count; ++k) {
    data[k] = std::move(other.data[k]);
    arrivals[k] = other.arrivals[k];
  }
  count = other.count;
  other.count = 0;
  return *this;
}

InstructionInputQueue::~InstructionInputQueue() { Release(); }

// Only heap arrays are freed; the queue then uses its inline slots again and is empty.
void InstructionInputQueue::Release() {
  if (!OnHeap()) return;
  delete[] data;
  delete[] arrivals;
  data = slots;
  arrivals = arrivalSlots;
  room = kInlineSlots;
  count = 0;
}

void InstructionInputQueue::clear() {
  // Dropping each reference releases the values; arrival times are left as they are.
  for (uint32_t k = 0; k < count; ++k) data[k] = TrellisValue::ConstRef();
  count = 0;
}

// Doubles the room, so a room of 8 becomes 16, and moves the live tokens and their arrival times.
// The old arrays are freed only when they were on the heap.
void InstructionInputQueue::Grow() {
  const uint32_t bigger = room * 2;
  TrellisValue::ConstRef* buffer = new TrellisValue::ConstRef[bigger];
  Cycle* times = new Cycle[bigger];
  for (uint32_t k = 0; k < count; ++k) {
    buffer[k] = std::move(data[k]);
    times[k] = arrivals[k];
  }
  if (OnHeap()) {
    delete[] data;
    delete[] arrivals;
  }
  data = buffer;
  arrivals = times;
  room = bigger;
}
