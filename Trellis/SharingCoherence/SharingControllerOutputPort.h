#pragma once
// The sharing controller's output port into the mesh.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/OutputPort.h"

class Component;

namespace SharingCoherence {

// The controller's way into the mesh: a queued output port of 1000000
// messages in per cycle, a queue of 100000000 and 10000 buffers, without
// port statistics. It sends, resends and frees exactly as QueuedOutputPort
// does, in the same orders, but it keeps the numbers of the buffers that
// hold a message, so that a cycle costs what is in flight rather than a
// walk over all 10000 buffers.
class ControllerOutputPort : public QueuedOutputPort {
 public:
  ControllerOutputPort(Component* parent, const std::string& name);
  ~ControllerOutputPort() override;

  bool DoStartCycle() override;
  bool DoEndCycle() override;
  void SendMessages() override;

 private:
  // Frees the accepted buffers (recording their departures) in buffer
  // order; true when no buffer holds a message any more.
  bool ClearAccepted();
  // Offers every held message again, from buffer (cycle modulo the buffer
  // count) round.
  void Resend();

  // The buffers that hold a message, ascending.
  std::vector<uint32_t> busy;
  std::vector<uint32_t> scratch;
  std::vector<uint32_t> added;
};

}  // namespace SharingCoherence
