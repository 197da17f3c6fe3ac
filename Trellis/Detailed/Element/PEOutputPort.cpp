// The definitions of PEOutputPort.h. An output port of osprey's processing
// element.
#include "Trellis/Detailed/Element/PEOutputPort.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Util/Assert.h"

// A new port holds no invocation and no loaded buffers.
PEOutputPort::PEOutputPort(OspreyProcessingElement* o)
    : buffers(), loaded(0), buffer(), fireable(), owner(o), readyForMore(false) {}

void PEOutputPort::Fill(OspreyFireableRef&& f) { fireable = std::move(f); }

// The port must be empty. Buffers are added only when a group is larger than any before, so they
// are reused across groups.
void PEOutputPort::LoadMessages(OspreyFireable::Group::const_iterator first,
                                OspreyFireable::Group::const_iterator last) {
  TRELLIS_ASSERT(loaded == 0);
  for (; first != last; ++first) {
    if (loaded == buffers.size()) buffers.emplace_back();
    buffers[loaded++].Write(*first);
    ++owner->options->outputsBuffered;
  }
}

// Sent buffers are cleared, and unsent ones slide to the front in order. With 3 loaded and the
// second sent, kept ends at 2, the third moves to slot 1, and 1 is counted as sent. The port is
// freed only when nothing stays loaded and the invocation has no output left.
void PEOutputPort::Cleanup() {
  if (fireable.isNull()) {
    TRELLIS_ASSERT(loaded == 0);
    return;
  }
  // The accepted buffers let go of their messages in group order; the
  // others close up behind them.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < loaded; ++k) {
    MessageBuffer& b = buffers[k];
    if (b.MessageWasSent()) {
      b.Clear();
      continue;
    }
    if (kept != k) {
      buffers[kept] = b;
      b.Clear();
    }
    ++kept;
  }
  owner->options->outputsSent += loaded - kept;
  owner->options->outputsDebuffered += loaded - kept;
  loaded = kept;
  if (loaded == 0 && fireable->OutputFinished()) {
    fireable = OspreyFireableRef();
    readyForMore = false;
  }
}

void PEOutputPort::LoadOneMessages(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(!m->isBuffered());
  buffer.Write(m);
  ++owner->options->outputsBuffered;
}

// The message is removed from every group not yet loaded, at most once per group. Groups left
// empty are then squeezed out while the others keep their order.
void PEOutputPort::RemoveMessage(const TrellisMessageConstRef& m) {
  if (fireable.isNull()) return;
  OspreyFireable::GroupList& groups = fireable->outputMessages;
  for (std::size_t g = fireable->nextGroup; g < groups.size(); ++g) {
    auto it = std::find(groups[g].begin(), groups[g].end(), m);
    if (it == groups[g].end()) continue;
    groups[g].erase(it);
    ++owner->options->outputsRemoved;
  }
  std::size_t kept = fireable->nextGroup;
  for (std::size_t g = fireable->nextGroup; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    if (kept != g) groups[kept].swap(groups[g]);
    ++kept;
  }
  groups.resize(kept);
}
