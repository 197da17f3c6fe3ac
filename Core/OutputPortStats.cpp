// The definitions of OutputPortStats.h. The statistics that one or more
// output ports report to.
#include "Core/OutputPortStats.h"

// Every counter starts at zero, and each field is registered under the name and description it is
// reported with.
OutputPortStats::OutputPortStats(Component* parent, std::string_view name)
    : Component(parent, name), messagesSent(0), messagesReceived(0), rejectedMessages(0),
      messagesPresent(LinearBuckets<uint32_t>(10, 500)), messagesPresentMean(0), messagesPresentMedian(0) {
  AddStat(&messagesSent, "messagesSent", "Messages that left the port");
  AddStat(&messagesReceived, "messagesReceived", "Messages handed to the port for sending");
  AddStat(&rejectedMessages, "rejectedMessages", "Sends that the port refused");
  AddStat(&messagesPresent, "messagesPresent", "Messages in the port at each arrival");
  AddStat(&messagesPresentMedian, "messagesPresentMedian", "Median of messagesPresent");
  AddStat(&messagesPresentMean, "messagesPresentMean", "Mean of messagesPresent");
}

OutputPortStats::~OutputPortStats() {}

// The median and mean are snapshots of the histogram and stay unchanged until Compute runs again.
void OutputPortStats::Compute() {
  messagesPresentMedian = messagesPresent.Median();
  messagesPresentMean = messagesPresent.Mean();
}

void OutputPortStats::RecordMessageDeparture(const MessageConstRef& /*m*/) { ++messagesSent; }

void OutputPortStats::RecordMessageArrival(const MessageConstRef& /*m*/) {
  ++messagesReceived;
  // The count present includes the message arriving now and covers every port that reports here:
  // with 5 received and 3 sent beforehand, received becomes 6 and the bucket for 3 is incremented.
  messagesPresent.Increment(static_cast<uint32_t>(messagesReceived - messagesSent), 1);
}

void OutputPortStats::RecordMessageRejection(const MessageConstRef& /*m*/) { ++rejectedMessages; }
