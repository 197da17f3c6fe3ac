// The definitions of OspreyClusterOptions.h. The option-and-statistics
// component "cluster" that every cluster of the machine shares.
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"

#include <limits>

#include "Core/OptionLimits.h"

// Registers the thirteen route-class delays as options, then every counter and ratio as a
// statistic, each under its member's own name, so a name seen in the configuration or the report
// is the field OspreyCluster reads or counts.
OspreyClusterOptions::OspreyClusterOptions(Component* parent, const std::string& name) : Component(parent, name) {
  AddStat(&uncachedProcessingElementKludges, "uncachedProcessingElementKludges");
  AddStat(&misroutedMessages, "misroutedMessages");

// Stringizes NAME for both name strings of the option, registers the field with its default, then
// passes the same name and field to OptionLimits::RequireRouteDelay; the second statement has no
// semicolon, so each use below supplies it.
#define CLUSTER_DELAY(NAME, DEFAULT)       \
  AddOption(&NAME, #NAME, #NAME, DEFAULT); \
  OptionLimits::RequireRouteDelay(this, #NAME, NAME)
  CLUSTER_DELAY(networkToStoreBuffer, 1);
  CLUSTER_DELAY(storeBufferToNetwork, 1);
  CLUSTER_DELAY(instructionToNetwork, 1);
  CLUSTER_DELAY(networkToInstruction, 1);
  // The only class whose default is 0: by default an instruction-to-instruction message within one
  // processing element goes to its final port in the same cycle instead of being kept.
  CLUSTER_DELAY(instructionToInstructionSamePE, 0);
  // Defaults grow with distance, 4 cycles within a domain and 7 across domains; every other class
  // defaults to 1.
  CLUSTER_DELAY(instructionToInstructionIntraDomain, 4);
  CLUSTER_DELAY(instructionToInstructionInterDomain, 7);
  CLUSTER_DELAY(storeBufferToInstruction, 1);
  CLUSTER_DELAY(instructionToStoreBuffer, 1);
  CLUSTER_DELAY(l2CacheToNetwork, 1);
  CLUSTER_DELAY(networkToL2Cache, 1);
  CLUSTER_DELAY(l2CacheToStoreBuffer, 1);
  CLUSTER_DELAY(storeBufferToL2Cache, 1);
#undef CLUSTER_DELAY

// The thirteen route counters, one for each delay class above; their sum is the divisor Compute
// uses.
#define CLUSTER_STAT(NAME) AddStat(&NAME, #NAME)
  CLUSTER_STAT(storeBufferToNetworkCount);
  CLUSTER_STAT(instructionToNetworkCount);
  CLUSTER_STAT(l2CacheToNetworkCount);
  CLUSTER_STAT(networkToInstructionCount);
  CLUSTER_STAT(storeBufferToInstructionCount);
  CLUSTER_STAT(instructionToInstructionSamePECount);
  CLUSTER_STAT(instructionToInstructionIntraDomainCount);
  CLUSTER_STAT(instructionToInstructionInterDomainCount);
  CLUSTER_STAT(networkToStoreBufferCount);
  CLUSTER_STAT(instructionToStoreBufferCount);
  CLUSTER_STAT(l2CacheToStoreBufferCount);
  CLUSTER_STAT(networkToL2CacheCount);
  CLUSTER_STAT(storeBufferToL2CacheCount);

  CLUSTER_STAT(storeBufferToNetworkRatio);
  CLUSTER_STAT(instructionToNetworkRatio);
  CLUSTER_STAT(l2CacheToNetworkRatio);
  CLUSTER_STAT(networkToInstructionRatio);
  CLUSTER_STAT(storeBufferToInstructionRatio);
  CLUSTER_STAT(instructionToInstructionSamePERatio);
  CLUSTER_STAT(instructionToInstructionIntraDomainRatio);
  CLUSTER_STAT(instructionToInstructionInterDomainRatio);
  CLUSTER_STAT(networkToStoreBufferRatio);
  CLUSTER_STAT(instructionToStoreBufferRatio);
  CLUSTER_STAT(l2CacheToStoreBufferRatio);
  CLUSTER_STAT(networkToL2CacheRatio);
  CLUSTER_STAT(storeBufferToL2CacheRatio);

  CLUSTER_STAT(messagesToStoreBuffer);
  CLUSTER_STAT(messagesToInstruction);
  CLUSTER_STAT(messagesToNetwork);
  CLUSTER_STAT(messagesToL2Cache);
  CLUSTER_STAT(messagesFromStoreBuffer);
  CLUSTER_STAT(messagesFromInstruction);
  CLUSTER_STAT(messagesFromNetwork);
  CLUSTER_STAT(messagesFromL2Cache);

  CLUSTER_STAT(messagesToStoreBufferRatio);
  CLUSTER_STAT(messagesToInstructionRatio);
  CLUSTER_STAT(messagesToNetworkRatio);
  CLUSTER_STAT(messagesToL2CacheRatio);
  CLUSTER_STAT(messagesFromStoreBufferRatio);
  CLUSTER_STAT(messagesFromInstructionRatio);
  CLUSTER_STAT(messagesFromNetworkRatio);
  CLUSTER_STAT(messagesFromL2CacheRatio);

  CLUSTER_STAT(instructionToNonLocalStoreBufferCount);
  CLUSTER_STAT(instructionToNonLocalStoreBufferRatio);

  CLUSTER_STAT(peRejects);
  CLUSTER_STAT(peAccepts);
  CLUSTER_STAT(peRejectRatio);
#undef CLUSTER_STAT

  // Not a number until Compute runs with traffic.
  Compute();
}

OspreyClusterOptions::~OspreyClusterOptions() {}

// Rewrites every ratio from the counters' present values and changes no counter, so it can run
// again at any point to refresh them.
void OspreyClusterOptions::Compute() {
  // Sums only the thirteen route counters and leaves out the flag, non-local and element-answer
  // counters. With 3 store-buffer-to-network routes, 1 network-to-instruction route and nothing
  // else, total is 4.
  const double total = double(storeBufferToNetworkCount) + double(instructionToNetworkCount) +
                       double(l2CacheToNetworkCount) + double(networkToInstructionCount) +
                       double(storeBufferToInstructionCount) + double(instructionToInstructionSamePECount) +
                       double(instructionToInstructionIntraDomainCount) +
                       double(instructionToInstructionInterDomainCount) + double(networkToStoreBufferCount) +
                       double(instructionToStoreBufferCount) + double(l2CacheToStoreBufferCount) +
                       double(networkToL2CacheCount) + double(storeBufferToL2CacheCount);
  // 0/0 is not a number, as the quotient is meant to be; spelled out so that
  // no compiler folding or trap setting changes it.
  auto over = [](double n, double d) { return d == 0 ? std::numeric_limits<double>::quiet_NaN() : n / d; };

  // Each route ratio is its counter over total, so in that example storeBufferToNetworkRatio is
  // 0.75 and networkToInstructionRatio is 0.25; while total is nonzero the thirteen add up to 1,
  // apart from rounding.
  storeBufferToNetworkRatio = over(double(storeBufferToNetworkCount), total);
  instructionToNetworkRatio = over(double(instructionToNetworkCount), total);
  l2CacheToNetworkRatio = over(double(l2CacheToNetworkCount), total);
  networkToInstructionRatio = over(double(networkToInstructionCount), total);
  storeBufferToInstructionRatio = over(double(storeBufferToInstructionCount), total);
  instructionToInstructionSamePERatio = over(double(instructionToInstructionSamePECount), total);
  instructionToInstructionIntraDomainRatio = over(double(instructionToInstructionIntraDomainCount), total);
  instructionToInstructionInterDomainRatio = over(double(instructionToInstructionInterDomainCount), total);
  networkToStoreBufferRatio = over(double(networkToStoreBufferCount), total);
  instructionToStoreBufferRatio = over(double(instructionToStoreBufferCount), total);
  l2CacheToStoreBufferRatio = over(double(l2CacheToStoreBufferCount), total);
  networkToL2CacheRatio = over(double(networkToL2CacheCount), total);
  storeBufferToL2CacheRatio = over(double(storeBufferToL2CacheCount), total);

  // The flag ratios reuse the same route total, so each is a share of routed attempts, not of the
  // flag counts' own sum.
  messagesToStoreBufferRatio = over(double(messagesToStoreBuffer), total);
  messagesToInstructionRatio = over(double(messagesToInstruction), total);
  messagesToNetworkRatio = over(double(messagesToNetwork), total);
  messagesToL2CacheRatio = over(double(messagesToL2Cache), total);
  messagesFromStoreBufferRatio = over(double(messagesFromStoreBuffer), total);
  messagesFromInstructionRatio = over(double(messagesFromInstruction), total);
  messagesFromNetworkRatio = over(double(messagesFromNetwork), total);
  messagesFromL2CacheRatio = over(double(messagesFromL2Cache), total);

  // Its counter tracks instructionToNetworkCount, so this ratio comes out equal to
  // instructionToNetworkRatio.
  instructionToNonLocalStoreBufferRatio = over(double(instructionToNonLocalStoreBufferCount), total);

  // The only ratio with its own divisor: with 3 accepts and 1 reject it gives 0.75, and with no
  // element answers at all it stays not-a-number even when routes were counted.
  peRejectRatio = over(double(peAccepts), double(peAccepts) + double(peRejects));
}
