#pragma once
// One message in flight in a sender's port: the message, where it goes, and
// whether the target accepted it the last time it was sent.
#include "Core/Message.h"
#include "Util/Assert.h"
#include "Util/Reference.h"

class MessageBuffer : public RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(MessageBuffer);

  MessageBuffer() : accepted(false), message(), target(nullptr) {}
  MessageBuffer(const MessageConstRef& m, Component* aTarget) : accepted(false), message(m), target(aTarget) {
    TRELLIS_ASSERT(!message->isBuffered());
  }

  void Write(const MessageConstRef& m) {
    TRELLIS_ASSERT(!m->isBuffered());
    message = m;
    accepted = false;
  }
  const MessageConstRef& Read() const { return message; }
  bool isEmpty() const { return message.isNull(); }
  Component* Target() const { return target; }
  void Target(Component* c) { target = c; }
  void Accept() { accepted = true; }
  void Reject() { accepted = false; }
  bool MessageWasSent() const { return accepted; }
  void Clear() {
    message = MessageConstRef();
    accepted = false;
  }

 private:
  bool accepted;
  MessageConstRef message;
  Component* target;
};

typedef RefCount::Reference<MessageBuffer> MessageBufferRef;
typedef RefCount::Reference<const MessageBuffer> MessageBufferConstRef;
