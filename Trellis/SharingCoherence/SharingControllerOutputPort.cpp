// The definitions of SharingControllerOutputPort.h. The sharing controller's
// output port into the mesh.
#include "Trellis/SharingCoherence/SharingControllerOutputPort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SharingCoherence {

// Passes 1000000 messages per cycle, a queue of 100000000, 10000 buffers and no statistics object,
// as the header describes.
ControllerOutputPort::ControllerOutputPort(Component* parent, const std::string& name)
    : QueuedOutputPort(parent, 1000000, 100000000, 10000, nullptr, name) {}

ControllerOutputPort::~ControllerOutputPort() {}

// Frees first, so buffers accepted since the last end phase can be refilled by SendMessages in
// this same cycle; then held messages are offered again before new ones leave the queue.
bool ControllerOutputPort::DoStartCycle() {
  ClearAccepted();
  Resend();
  SendMessages();
  return true;
}

// Asks for another cycle while any buffer still holds a message or the queue still has messages.
bool ControllerOutputPort::DoEndCycle() {
  const bool allSent = ClearAccepted();
  if (!(allSent && queue.empty())) Schedule(1);
  return true;
}

// Compacts busy in place: kept never passes k, so no unread entry is overwritten, and the kept
// numbers stay ascending.
bool ControllerOutputPort::ClearAccepted() {
  bool allSent = true;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < busy.size(); ++k) {
    const uint32_t i = busy[k];
    MessageBuffer& b = buffers[i];
    if (!b.MessageWasSent()) {
      allSent = false;
      busy[kept++] = i;
      continue;
    }
    MessageConstRef m = b.Read();
    RecordMessageDeparture(m);
    b.Clear();
  }
  busy.resize(kept);
  needCleanup = false;
  return allSent;
}

void ControllerOutputPort::Resend() {
  if (busy.empty()) return;
  // Rotates the starting buffer with the cycle: with 10000 buffers at cycle 10005, start is 5, so
  // busy {2, 5, 9} is offered as 5, 9, 2.
  const uint64_t start = GetDomain()->CurrentCycle % buffers.size();
  scratch = busy;
  // lower_bound relies on busy being ascending.
  const auto middle = std::lower_bound(scratch.begin(), scratch.end(), start);
  auto offer = [this](uint32_t i) {
    MessageBuffer& b = buffers[i];
    if (b.isEmpty()) return;
    // A buffer's age grows by one for each resend and is passed to DoResend; SendMessages resets
    // it to 0.
    ++bufferAges[i];
    DoResend(b, static_cast<unsigned>(bufferAges[i]));
  };
  for (auto it = middle; it != scratch.end(); ++it) offer(*it);
  for (auto it = scratch.begin(); it != middle; ++it) offer(*it);
}

void ControllerOutputPort::SendMessages() {
  added.clear();
  std::size_t k = 0;
  const std::size_t n = buffers.size();
  // Walks free buffers in ascending order, skipping busy ones with the cursor k; this works
  // because busy is sorted. It stops once the queue is empty.
  for (std::size_t i = 0; i < n && !queue.empty(); ++i) {
    if (k < busy.size() && busy[k] == i) {
      ++k;
      continue;
    }
    MessageBuffer& b = buffers[i];
    TRELLIS_ASSERT(b.isEmpty());
    MessageAndTarget head = queue.front();
    b.Write(head.message);
    bufferAges[i] = 0;
    b.Target(head.target);
    queue.pop_front();
    added.push_back(static_cast<uint32_t>(i));
    SendBufferedMessage(&b);
  }
  // added is ascending because i only grows, so the merge keeps busy sorted.
  if (!added.empty()) {
    scratch.resize(busy.size() + added.size());
    std::merge(busy.begin(), busy.end(), added.begin(), added.end(), scratch.begin());
    busy.swap(scratch);
  }
  needCleanup = true;
}

}  // namespace SharingCoherence
