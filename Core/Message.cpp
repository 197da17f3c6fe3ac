// The definitions of Message.h. The unit that components exchange.
#include "Core/Message.h"

#include <utility>

#include "Core/Component.h"
#include "Util/Assert.h"

Message::MessageID Message::messageIdToken = 1;

Message::Message()
    : src(nullptr), dst(nullptr), id(messageIdToken++), isABufferedMessage(false), reusable(false) {}

Message::Message(bool buffered)
    : src(nullptr), dst(nullptr), id(messageIdToken++), isABufferedMessage(buffered), reusable(false) {}

Message::~Message() {}

const char* Message::ToString(std::string& s) const {
  s = "GenericMessage";
  return s.c_str();
}

std::stringstream& Message::FlightData() const {
  if (!flightData) flightData = std::make_unique<std::stringstream>();
  // What is written next comes after the rejections recorded so far.
  if (!rejections.empty()) {
    WriteRejections(*flightData);
    rejections.clear();
  }
  return *flightData;
}

std::string Message::FlightDataText() const {
  std::string text = flightData ? flightData->str() : std::string();
  if (!rejections.empty()) {
    std::ostringstream os;
    WriteRejections(os);
    text += os.str();
  }
  return text;
}

void Message::WriteRejections(std::ostream& os) const {
  for (const Rejection& r : rejections) os << "[" << r.cycle << "] REJECTED by " << r.by->FullName() << "\n";
}

BufferedMessage::BufferedMessage(const MessageConstRef& m, MessageBuffer* b) : ::Message(true), message(m), buffer(b) {
  TRELLIS_ASSERT(!m->isBuffered());
  Src(m->Src());
  Dst(m->Dst());
}

BufferedMessage::~BufferedMessage() {}

MessageConstRef BufferedMessage::MakeNew(const MessageConstRef& m, MessageBuffer* b) {
  BufferedMessage* w = new BufferedMessage(m, b);
  w->MarkReusable();
  keptPool = &GetPool();
  return MessageConstRef(w);
}

void Message::RetireWrapper(const Message* m) { BufferedMessage::Retire(m); }

void BufferedMessage::Retire(const ::Message* cm) {
  BufferedMessage* w = const_cast<BufferedMessage*>(static_cast<const BufferedMessage*>(cm));
  if (keptCount == kKept) {
    delete w;
    return;
  }
  // What the destructor does, keeping the object. The wrapped message goes
  // last, once the wrapper is in the stock: its end may end other messages.
  const MessageConstRef inner = std::move(w->message);
  w->DropFlightData();
  --AllocationTracker<::Message>::liveInstances;
  keptPool->Keep(sizeof(BufferedMessage), &Surrender);
  kept[keptCount++] = w;
}

void* BufferedMessage::Surrender() {
  TRELLIS_ASSERT(keptCount != 0);
  BufferedMessage* w = kept[--keptCount];
  // The destructor counts the wrapper's end again: it was counted when kept.
  ++AllocationTracker<::Message>::liveInstances;
  w->~BufferedMessage();
  return w;
}

const char* BufferedMessage::ToString(std::string& s) const {
  std::string inner;
  message->ToString(inner);
  s = "Buffered Message: " + inner;
  return s.c_str();
}
