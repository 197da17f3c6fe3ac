#pragma once
// The vocabulary of the NoSharing directory protocol, shared by its directory
// and cache machines: the two networks every NoSharing entry declares
// (requestNetwork 0, triggerNetwork 1), the request message that travels
// between the caches and the directory, the two local trigger messages, and
// NoSharingEntry, the mix-in both entry kinds use to catch a value handled
// twice.
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "Core/StateMachine.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class CacheTransaction;

namespace NoSharingDirectoryCoherence {

using DirectoryCoherence::DCComponent;
using DirectoryCoherence::NetworkId;

// The two network names; every NoSharing entry declares both, request first.
extern const std::string requestNetwork;  // "requestNetwork"
extern const std::string triggerNetwork;  // "triggerNetwork"

enum CoherenceRequestType {
  INV = 0,       // directory -> owner: give the block up
  GET = 1,       // cache -> directory: the cache wants the block
  PUT = 2,       // cache -> directory: write-back, the cache gives the block up
  DATA = 3,      // directory -> new owner: the block's data
  WB_ACK = 4,    // directory -> cache that sent a PUT
  DATA_ACK = 5,  // cache -> directory: the DATA has arrived
};

// The size class of a request message; set on every message, read by nothing.
enum MessageSizeType {
  MSGSZ_WritebackControl = 0,
  MSGSZ_WritebackData = 1,
  MSGSZ_ResponseData = 2,
  MSGSZ_ForwardedControl = 3,
  MSGSZ_RequestControl = 4,
  MSGSZ_ResponseControl = 5,
  MSGSZ_UnblockControl = 6,
};

// "INV", "GET", "PUT", "DATA", "WB_ACK", "DATA_ACK"; any other value ends the
// run ("Invalid NoSharingDirectoryCoherence::CoherenceRequestType: %d").
std::string CoherenceRequestTypeAsString(CoherenceRequestType type);

// A message between a cache and the directory.
class RequestMessage : public BetterPrintable {
 public:
  typedef DirectoryCoherence::DCComponentSet DCComponentSet;

  RequestMessage() : address(0), type(GET), sender(nullptr), destination(), msgSize(MSGSZ_RequestControl) {}
  RequestMessage(const RequestMessage&) = default;
  RequestMessage& operator=(const RequestMessage&) = default;
  ~RequestMessage() override {}

  TrellisAddress Address() const { return address; }
  const DCComponentSet& Destination() const { return destination; }

  // NoSharingRequestMessage(GET for_addr: 1f40 from: A to: { C })
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

  TrellisAddress address;
  CoherenceRequestType type;
  DCComponent* sender;
  DCComponentSet destination;
  MessageSizeType msgSize;
};

// A directory entry's trigger for itself: the event it raises when it reaches
// the head of the trigger queue, raised on behalf of originator.
struct TriggerMessage {
  TrellisAddress Address() const { return address; }

  TrellisAddress address = 0;
  DCComponent* originator = nullptr;
  StateMachine::Event event;
};

// A cache entry's trigger for itself: the event raised by an L1 request and
// the L1 transaction that waits on it.
struct CacheTransactionMessage {
  TrellisAddress Address() const { return address; }

  TrellisAddress address = 0;
  StateMachine::Event event;
  RefCount::Reference<CacheTransaction> ctransaction;
};

// The handled-value record of a NoSharing entry: the ids of the values it has
// handled and not yet popped (or given back). Handling a value twice while it
// waits in a queue means that a transition forgot to pop it, or that a value
// was put back without being unhandled: the run ends.
class NoSharingEntry {
 public:
  typedef std::set<uint64_t> ValueIDSet;

  NoSharingEntry() : _requestNetworkId(-1), _triggerNetworkId(-1) {}

  NetworkId RequestNetworkId() const { return _requestNetworkId; }
  NetworkId TriggerNetworkId() const { return _triggerNetworkId; }
  void SetNetworkIds(NetworkId request, NetworkId trigger) {
    _requestNetworkId = request;
    _triggerNetworkId = trigger;
  }

  // Records v as handled; a value already recorded ends the run
  // ("Duplicate handling of %s with value %llu").
  void HandleValue(const RefCount::Reference<const TrellisValue>& v);
  // Forgets v; a value not recorded ends the run ("Unhandling a value that
  // was never handled: %llu").
  void UnhandleValue(const RefCount::Reference<const TrellisValue>& v);
  bool HasBeenHandled(const RefCount::Reference<const TrellisValue>& v) const;
  // Forgets v if it is recorded (a value leaving its queue for good).
  void ForgetValue(const RefCount::Reference<const TrellisValue>& v);

  const ValueIDSet& HandledValues() const { return _handledValues; }

 private:
  ValueIDSet _handledValues;
  NetworkId _requestNetworkId;
  NetworkId _triggerNetworkId;
};

}  // namespace NoSharingDirectoryCoherence
