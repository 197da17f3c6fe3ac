#pragma once
// The statistics that one or more output ports report to: messages handed to
// them, messages that left them, refused sends, and a histogram of how many
// messages were in the ports at each arrival.
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/BasicHistogram.h"
#include "Core/Component.h"
#include "Core/Message.h"
#include "Util/Types.h"

class OutputPortStats : public Component {
 public:
  typedef BasicHistogram<uint32_t, LinearBuckets<uint32_t>> PresentHistogram;

  OutputPortStats(Component* parent, std::string_view name);
  ~OutputPortStats() override;

  void Compute() override;

  void RecordMessageDeparture(const MessageConstRef& m);
  void RecordMessageArrival(const MessageConstRef& m);
  void RecordMessageRejection(const MessageConstRef& m);

  Counter MessagesSent() const { return messagesSent; }
  Counter MessagesReceived() const { return messagesReceived; }
  uint32_t RejectedMessages() const { return rejectedMessages; }
  const PresentHistogram& MessagesPresent() const { return messagesPresent; }
  float MessagesPresentMean() const { return messagesPresentMean; }
  uint32_t MessagesPresentMedian() const { return messagesPresentMedian; }

 private:
  Counter messagesSent;
  Counter messagesReceived;
  uint32_t rejectedMessages;
  PresentHistogram messagesPresent;
  float messagesPresentMean;
  uint32_t messagesPresentMedian;
};
