#pragma once
// The home side of the sharing protocol: one directory controller for the
// whole machine ("SharingCoherenceController"). It keeps a directory entry
// per line that any store-buffer state has asked about, a tag-only model of
// a shared L2 whose hits and misses set the latency of grants, a delay queue
// in which grants wait out that latency, and one output port into the mesh.
//
// On the grid the controller acts as a set of directory slices: every
// message to or from it is placed, by its line address, at a cluster on the
// edge of the cluster grid (GetLocation), and enters or leaves the mesh at
// that cluster's switch ("L2Input").
//
// Requests for one line are served strictly first come first served: one
// transaction per line at a time, the others wait in the entry's queue and
// the acknowledgement that ends a transaction starts the oldest waiter.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Core/OutputPort.h"
#include "Core/ScheduledQueue.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/SharingCoherence/SharingControllerOutputPort.h"
#include "Trellis/SharingCoherence/SharingDirectoryEntry.h"
#include "Trellis/SharingCoherence/SharingL2TagStore.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Util/Location.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class CoherenceMesh;

namespace SharingCoherence {

class Options;
class Stats;
class StoreBufferState;

// Orders the grants that leave in one start phase by message id.
struct DelayedGrantCompare {
  bool operator()(const TrellisMessageConstRef& a, const TrellisMessageConstRef& b) const {
    return a->Id() < b->Id();
  }
};

class Controller : public AbstractCoherence::Controller {
 public:
  typedef DirectoryEntry::Ref EntryRef;
  typedef RefCount::Reference<const TrellisCoherenceValue> ValueRef;
  typedef ScheduledQueue<TrellisMessageConstRef, OrderedFutureBucket<TrellisMessageConstRef, DelayedGrantCompare>>
      DelayQueue;

  // parent: the simulator; name: "SharingCoherenceController". The builder
  // then sets simulator, options, stats, orb and the mesh, and calls
  // Initialize once, before any store-buffer state is built.
  Controller(Component* parent, const std::string& name);
  ~Controller() override;

  // The grid the slices lie on; must be set before Initialize.
  void SetMesh(CoherenceMesh* m) { mesh = m; }

  // ---- Component / networked component -----------------------------------------------
  // Takes a message delivered by a switch's L2 output or by inputPort and
  // hands it, with its sending store-buffer state, to the request handling.
  void ReceiveMessage(MessageConstRef m) override;
  // Sends the grants whose L2 delay has run out, each followed by its dummy
  // messages (exclusive grants only).
  bool DoStartCycle() override;
  // The centre processing element of the cluster that holds the slice of
  // the message's line address.
  Location GetLocation(const TrellisMessageConstRef& m) override;
  using TrellisNetworkedComponent::GetLocation;
  // "Directory:\n" and every entry's line followed by "\n".
  const char* ToString(std::string& s) const override;
  using TrellisNetworkedComponent::ToString;

  // ---- The coherence controller --------------------------------------------------------
  // Forgets every entry and every pending grant (the L2 tags stay).
  void Reset() override;
  // Initialises the options for the substrate's grid and builds the L2.
  void Initialize() override;
  // True when no entry has queued waiters and no grant is pending; otherwise
  // warns (and prints the directory when some entry has waiters).
  bool IsEmpty() override;
  // Looks the address up in the L2, fills it on a miss; true on a miss.
  bool DoL2AccessAndCheckMiss(uint64_t address) override;

  // ---- Structure and transport -----------------------------------------------------------
  // The line's entry, created (INVALID) when absent.
  EntryRef GetDirectoryEntry(uint64_t lineAddress);
  // The cluster (column, row) that holds the slice of the address.
  Location SliceClusterLocation(uint64_t address) const;
  // The latency of a grant: l2HitDelay or l2MissDelay (counted as an L2 hit
  // or miss), by an L2 access for the line of its transaction.
  uint32_t GetL2Delay(const TrellisMessageConstRef& m);
  // Grants wait in the delay queue for their L2 delay; any other message is
  // transmitted at once.
  void SendMessage(const TrellisMessageConstRef& m);
  using AbstractCoherence::Controller::SendMessage;
  // Into the output port, toward the switch of the message's slice.
  void TransmitMessage(const TrellisMessageConstRef& m);
  // Where a message of the controller enters the mesh: the L2 input of the
  // switch of that cluster. Virtual so that a rig can take the messages.
  virtual Component* SliceInput(const Location& clusterLocation);
  // The dummy messages that follow an exclusive grant: (cacheLineSize / 16)
  // - 1, none for lines under 16 bytes.
  uint64_t DummyMessagesPerExclusiveGrant() const;

  // ---- Request handling ----------------------------------------------------------------
  // Checks the value against its line's entry and calls its class's handler.
  // m is empty when a waiting request is handled again.
  void Handle(StoreBufferState* src, const ValueRef& value, const TrellisMessageConstRef& m);
  using AbstractCoherence::Controller::Handle;
  // "BAD VALUE in ..." and an assertion when the entry of the value's line
  // (if the directory has one) does not accept the value's class.
  void CheckValue(const ValueRef& value);
  void HandleWriteExclusiveRequest(StoreBufferState* src, const RefCount::Reference<const WriteExclusiveRequest>& r);
  void HandleReadSharedRequest(StoreBufferState* src, const RefCount::Reference<const ReadSharedRequest>& r);
  void HandleSelfInvalidationRequest(StoreBufferState* src,
                                     const RefCount::Reference<const SelfInvalidationRequest>& r);
  void HandleGrantAck(StoreBufferState* src, const RefCount::Reference<const GrantAck>& ack);
  void HandleSharedGrantAck(StoreBufferState* src, const RefCount::Reference<const SharedGrantAck>& ack);
  void HandleCacheLineDemotionAck(StoreBufferState* src, const RefCount::Reference<const CacheLineDemotionAck>& ack);
  void HandleInvalidateReadAck(StoreBufferState* src, const RefCount::Reference<const InvalidateReadAck>& ack);
  void HandleInvalidateWriteAck(StoreBufferState* src, const RefCount::Reference<const InvalidateWriteAck>& ack);
  // Answers a dummy ping with a dummy value to its sender.
  void HandleDummyPing(const TrellisMessageConstRef& m);
  // Handles the current waiter's request again.
  void ResumeCurrentWaiter(const EntryRef& entry);
  // Takes the oldest waiter and handles its request.
  void StartNextWaiter(const EntryRef& entry);

  // ---- Read access for the machine and tests -----------------------------------------------
  const std::map<uint64_t, EntryRef>& Directory() const { return directory; }
  const L2TagStore& L2() const { return cache; }
  DelayQueue& GetDelayQueue() { return delayQueue; }
  QueuedOutputPort* GetOutputPort() const { return outputPort; }
  Options* SharingOptions() const { return sharingOptions; }

 protected:
  // A message from this controller (output 0) to dst (input 0).
  TrellisMessageConstRef MakeMessage(const RefCount::Reference<const TrellisValue>& value,
                                     TrellisNetworkedComponent* dst);
  // Sends value to dst through SendMessage.
  void SendValue(const RefCount::Reference<const TrellisValue>& value, StoreBufferState* dst);
  // The L2 touch of a grant about to leave: the line takes the replacement
  // candidate's place on a miss (keeping its state) and is used if valid.
  void TouchL2(uint64_t address);

  DelayQueue delayQueue;
  L2TagStore cache;
  std::map<uint64_t, EntryRef> directory;
  QueuedOutputPort* outputPort;
  CoherenceMesh* mesh;
  Options* sharingOptions;
  // The grants popped in one start phase, reused from cycle to cycle.
  std::vector<TrellisMessageConstRef> dueGrants;
};

}  // namespace SharingCoherence
