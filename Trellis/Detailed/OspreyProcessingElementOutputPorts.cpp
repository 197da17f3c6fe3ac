// The output ports of osprey's processing element: each holds one firing's
// messages, a group at a time, until the cluster takes them.
#include "Trellis/Detailed/OspreyProcessingElement.h"

#include <algorithm>
#include <cstddef>

#include "Util/Assert.h"

// Starts with no fireable, no buffered messages and readyForMore false; owner is the element whose
// options component holds the counters that the other methods raise.
OspreyProcessingElement::PEOutputPort::PEOutputPort(OspreyProcessingElement* o)
    : buffers(), buffer(), fireable(), owner(o), readyForMore(false) {}

// The copy points at the same owner, so both ports raise the same element's counters.
OspreyProcessingElement::PEOutputPort::PEOutputPort(const PEOutputPort& o)
    : buffers(o.buffers), buffer(o.buffer), fireable(o.fireable), owner(o.owner), readyForMore(o.readyForMore) {}

OspreyProcessingElement::PEOutputPort& OspreyProcessingElement::PEOutputPort::operator=(const PEOutputPort& o) {
  buffers = o.buffers;
  buffer = o.buffer;
  fireable = o.fireable;
  owner = o.owner;
  readyForMore = o.readyForMore;
  return *this;
}

// Cleanup releases the fireable stored here only once all of its output is finished and every
// buffer has been sent.
void OspreyProcessingElement::PEOutputPort::Fill(const OspreyFireableRef& f) { fireable = f; }

void OspreyProcessingElement::PEOutputPort::LoadMessages(OspreyFireable::Group::const_iterator first,
                                                         OspreyFireable::Group::const_iterator last) {
  // Only one group is loaded at a time: the previous group's buffers must all have been sent and
  // dropped by Cleanup first.
  TRELLIS_ASSERT(buffers.empty());
  for (; first != last; ++first) {
    // Each message gets its own buffer, so buffers.size() equals the number of messages still
    // waiting. An empty range loads nothing and counts nothing.
    buffers.emplace_back();
    buffers.back().Write(*first);
    ++owner->options->outputsBuffered;
  }
}

void OspreyProcessingElement::PEOutputPort::Cleanup() {
  // With no fireable held, nothing may still be buffered.
  if (fireable.isNull()) {
    TRELLIS_ASSERT(buffers.empty());
    return;
  }
  // Compacts the buffers in place and keeps their order. Sent buffers are counted as sent and
  // debuffered, then cleared and dropped. For example, sent, unsent, sent, unsent gives kept 2,
  // with old buffers 1 and 3 moved to slots 0 and 1.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    MessageBuffer& b = buffers[k];
    if (b.MessageWasSent()) {
      ++owner->options->outputsSent;
      ++owner->options->outputsDebuffered;
      b.Clear();
      continue;
    }
    if (kept != k) buffers[kept] = b;
    ++kept;
  }
  buffers.resize(kept);
  // The fireable stays held while any buffer is unsent or while it still has output to give.
  // Releasing it also clears readyForMore.
  if (buffers.empty() && fireable->OutputFinished()) {
    fireable = OspreyFireableRef();
    readyForMore = false;
  }
}

// Writes into the single buffer, not the per-group list. The message must not already sit in a
// buffer.
void OspreyProcessingElement::PEOutputPort::LoadOneMessages(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(!m->isBuffered());
  buffer.Write(m);
  ++owner->options->outputsBuffered;
}

void OspreyProcessingElement::PEOutputPort::RemoveMessage(const TrellisMessageConstRef& m) {
  // Only groups from nextGroup on are searched, so messages already loaded into buffers are left
  // alone.
  if (fireable.isNull()) return;
  OspreyFireable::GroupList& groups = fireable->outputMessages;
  for (std::size_t g = fireable->nextGroup; g < groups.size(); ++g) {
    // Erases at most one copy of m per group and counts each erasure in outputsRemoved.
    auto it = std::find(groups[g].begin(), groups[g].end(), m);
    if (it == groups[g].end()) continue;
    groups[g].erase(it);
    ++owner->options->outputsRemoved;
  }
  // Compacts away the groups that are now empty and keeps their order. For example, with nextGroup
  // 0 and groups {m}, {a}, {} after the erase pass, {a} swaps into slot 0 and the list is resized
  // to 1.
  std::size_t kept = fireable->nextGroup;
  for (std::size_t g = fireable->nextGroup; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    if (kept != g) groups[kept].swap(groups[g]);
    ++kept;
  }
  groups.resize(kept);
}
