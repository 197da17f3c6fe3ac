#include "Core/Message.h"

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
  return *flightData;
}

std::string Message::FlightDataText() const { return flightData ? flightData->str() : std::string(); }

BufferedMessage::BufferedMessage(const MessageConstRef& m, MessageBuffer* b) : ::Message(true), message(m), buffer(b) {
  TRELLIS_ASSERT(!m->isBuffered());
  Src(m->Src());
  Dst(m->Dst());
}

BufferedMessage::~BufferedMessage() {}

const char* BufferedMessage::ToString(std::string& s) const {
  std::string inner;
  message->ToString(inner);
  s = "Buffered Message: " + inner;
  return s.c_str();
}
