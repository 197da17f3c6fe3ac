#pragma once
// An output port of osprey's processing element: it holds one firing's
// messages, a group at a time, until the cluster takes them.
#include <cstddef>
#include <vector>

#include "Core/MessageBuffer.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Detailed/Element/OspreyFireable.h"

class OspreyProcessingElement;

class PEOutputPort {
 public:
  explicit PEOutputPort(OspreyProcessingElement* owner);

  bool Free() const { return fireable.isNull(); }
  // Takes f's handle.
  void Fill(OspreyFireableRef&& f);
  // Loads [first, last) into the first buffers; the port must hold none.
  void LoadMessages(OspreyFireable::Group::const_iterator first, OspreyFireable::Group::const_iterator last);
  // Drops the accepted buffers (counted sent) and frees the port when its
  // invocation has nothing left.
  void Cleanup();
  // Not used by the cycle: writes m into the single buffer.
  void LoadOneMessages(const TrellisMessageConstRef& m);
  // Not used by the cycle: removes m from every group of the invocation.
  void RemoveMessage(const TrellisMessageConstRef& m);

  // Whether buffers hold messages of the current group.
  bool Loaded() const { return loaded != 0; }
  // The buffers that hold them.
  MessageBuffer* LoadedBegin() { return buffers.data(); }
  MessageBuffer* LoadedEnd() { return buffers.data() + loaded; }

  // The messages of the current group not yet accepted, in group order, in
  // the first loaded buffers; the others are empty and kept for the next
  // group, so loading a group builds no buffer once they exist.
  std::vector<MessageBuffer> buffers;
  std::size_t loaded;
  MessageBuffer buffer;
  OspreyFireableRef fireable;
  OspreyProcessingElement* owner;
  bool readyForMore;
};
