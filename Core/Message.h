#pragma once
// The unit that components exchange. Messages are pool-allocated and
// reference-counted; they travel only as MessageConstRef handles and die
// with their last handle. Every message, of any kind, takes a unique id from
// one program-wide counter that starts at 1.
#include <cstdint>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "Core/InlineList.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class Component;
class Message;
class MessageBuffer;

typedef RefCount::Reference<Message> MessageRef;
typedef RefCount::Reference<const Message> MessageConstRef;

class Message : public Printable, public RefCount::RefCounter, public FreeListAllocated {
 public:
  REFCOUNT_TYPES(Message);
  typedef uint64_t MessageID;

  Message();
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() override;

  // Base text: "GenericMessage".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  MessageID Id() const { return id; }
  Component* Src() const { return src; }
  Component* Dst() const { return dst; }
  // Messages travel as handles to constant messages; the senders still stamp
  // the endpoints, which are not part of the message's value.
  void Src(Component* c) const { src = c; }
  void Dst(Component* c) const { dst = c; }
  bool isBuffered() const { return isABufferedMessage; }

  // The flight-data log (created on first use).
  std::stringstream& FlightData() const;
  // The log's text so far; empty when nothing was ever recorded.
  std::string FlightDataText() const;
  // Adds the line "[cycle] REJECTED by <by's full name>" to the log. Every
  // refusal of a buffered message records one, while the log is read only
  // for a few messages: the line is kept as its cycle and component and
  // written out when the log is next read or written. The component must
  // outlive the message's log (the refusing components are parts of the
  // machine, built before the run and kept to its end).
  void RecordRejection(uint64_t cycle, const Component* by) const { rejections.push_back(Rejection{cycle, by}); }

  // The next id to be handed out.
  static MessageID NextId() { return messageIdToken; }

  // Called by the last handle (RefCount::Reference): a message that its
  // class keeps for reuse goes back to it, without a virtual call; any other
  // is deleted.
  static void LastReferenceDropped(const Message* m) {
    if (!m->reusable)
      delete m;
    else if (m->isABufferedMessage)
      RetireWrapper(m);
    else
      keeper(m);
  }

 protected:
  explicit Message(bool buffered);

  // ---- For a class that keeps its messages to build them again in place ----
  // The keeper's function, and the mark of a message that goes to it. Two
  // classes keep messages: TrellisMessage, through the keeper, and the
  // wrapper BufferedMessage, which this class knows (RetireWrapper).
  static inline void (*keeper)(const Message*) = nullptr;
  void MarkReusable() { reusable = true; }
  // What building the message anew gives its Message part: a fresh id from
  // the counter, no endpoints. Its flight data was dropped when it was kept.
  void Renew() { Renew(nullptr, nullptr); }
  // The same with the given endpoints.
  void Renew(Component* s, Component* d) {
    src = s;
    dst = d;
    id = messageIdToken++;
  }
  void DropFlightData() const {
    flightData.reset();
    rejections.clear();
  }

 private:
  static MessageID messageIdToken;

  mutable Component* src;
  mutable Component* dst;
  MessageID id;
  const bool isABufferedMessage;
  bool reusable;
  mutable std::unique_ptr<std::stringstream> flightData;
  // Rejection lines not yet written into flightData; they follow its text.
  struct Rejection {
    uint64_t cycle;
    const Component* by;
  };
  mutable InlineList<Rejection, 1> rejections;
  void WriteRejections(std::ostream& os) const;
  // The end of a kept wrapper (BufferedMessage::Retire).
  static void RetireWrapper(const Message* m);
  AllocationTracker<Message> __tracker;
};

// A message that the sender keeps in one of its MessageBuffers until the
// receiver accepts or rejects it. A wrapper never wraps another wrapper.
//
// Every buffered send makes one. Wrappers made by Make are kept when their
// last handle goes and built again in place by a later Make, as
// TrellisMessage keeps its messages: a kept wrapper counts as destroyed (the
// Message AllocationTracker, the pool's figures) and holds no message; a
// rebuilt one takes a fresh id, as a new one would.
class BufferedMessage : public Message {
 public:
  REFCOUNT_TYPES(BufferedMessage);

  BufferedMessage(const MessageConstRef& m, MessageBuffer* b);
  ~BufferedMessage() override;

  // A wrapper of m over b, a kept one rebuilt when there is one.
  [[gnu::always_inline]] static MessageConstRef Make(const MessageConstRef& m, MessageBuffer* b) {
    TRELLIS_ASSERT(!m->isBuffered());
    if (keptCount == 0) return MakeNew(m, b);
    BufferedMessage* w = kept[--keptCount];
    // What building a new wrapper counts.
    keptPool->Retake(sizeof(BufferedMessage));
    ++AllocationTracker<::Message>::allocatedInstances;
    ++AllocationTracker<::Message>::liveInstances;
    w->Renew(m->Src(), m->Dst());
    // A kept wrapper's handle is null: it takes m without a release.
    new (&w->message) MessageConstRef(m);
    w->buffer = b;
    return MessageConstRef(w);
  }
  // Wrappers kept for reuse now.
  static std::size_t KeptWrappers() { return keptCount; }

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  const MessageConstRef& Message() const { return message; }
  MessageBuffer* Buffer() const { return buffer; }

 private:
  friend class ::Message;
  // Make's way when no wrapper is kept.
  static MessageConstRef MakeNew(const MessageConstRef& m, MessageBuffer* b);
  // The last handle of a wrapper made by Make has gone.
  static void Retire(const ::Message* m);
  // The pool's surrender function: ends one kept wrapper for its block.
  static void* Surrender();

  // The wrappers kept for reuse, the last kept on top; beyond kKept they are
  // deleted. Plain static storage: nothing to build before the first send,
  // nothing destroyed at exit while handles may still let go. The pool is
  // the one every wrapper comes from (known once the first is made).
  static constexpr std::size_t kKept = 4096;
  static inline BufferedMessage* kept[kKept];
  static inline std::size_t keptCount = 0;
  static inline FreeListAllocated::FreeListPool* keptPool = nullptr;

  MessageConstRef message;
  MessageBuffer* buffer;
};

typedef RefCount::Reference<const BufferedMessage> BufferedMessageConstRef;
