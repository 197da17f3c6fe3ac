#pragma once
// The option-and-statistics component "cluster" that every cluster of the
// machine shares: the delay of each of the thirteen route classes and the
// machine-wide routing counters with their ratios. The counters count
// attempts: a message refused and sent again is routed and counted again.
#include <cstdint>
#include <string>

#include "Core/Component.h"
#include "Util/Types.h"

class OspreyClusterOptions : public Component {
 public:
  OspreyClusterOptions(Component* parent, const std::string& name);
  ~OspreyClusterOptions() override;

  // Each route ratio, each message ratio and the non-local store-buffer ratio
  // over the sum of the thirteen route counters; peRejectRatio is accepts over
  // accepts and rejects. A divisor of 0 gives not-a-number.
  void Compute() override;

  // Never counted; they print 0.
  Counter uncachedProcessingElementKludges;
  Counter misroutedMessages;

  // Route-class delays in cycles, read by OspreyCluster::GetDelay.
  uint32_t networkToStoreBuffer;
  uint32_t storeBufferToNetwork;
  uint32_t instructionToNetwork;
  uint32_t networkToInstruction;
  uint32_t instructionToInstructionSamePE;
  uint32_t instructionToInstructionIntraDomain;
  uint32_t instructionToInstructionInterDomain;
  uint32_t storeBufferToInstruction;
  uint32_t instructionToStoreBuffer;
  uint32_t l2CacheToNetwork;
  uint32_t networkToL2Cache;
  uint32_t l2CacheToStoreBuffer;
  uint32_t storeBufferToL2Cache;

  // Route counters, one per class.
  Counter storeBufferToNetworkCount;
  Counter instructionToNetworkCount;
  Counter l2CacheToNetworkCount;
  Counter networkToInstructionCount;
  Counter storeBufferToInstructionCount;
  Counter instructionToInstructionSamePECount;
  Counter instructionToInstructionIntraDomainCount;
  Counter instructionToInstructionInterDomainCount;
  Counter networkToStoreBufferCount;
  Counter instructionToStoreBufferCount;
  Counter l2CacheToStoreBufferCount;
  Counter networkToL2CacheCount;
  Counter storeBufferToL2CacheCount;

  double storeBufferToNetworkRatio;
  double instructionToNetworkRatio;
  double l2CacheToNetworkRatio;
  double networkToInstructionRatio;
  double storeBufferToInstructionRatio;
  double instructionToInstructionSamePERatio;
  double instructionToInstructionIntraDomainRatio;
  double instructionToInstructionInterDomainRatio;
  double networkToStoreBufferRatio;
  double instructionToStoreBufferRatio;
  double l2CacheToStoreBufferRatio;
  double networkToL2CacheRatio;
  double storeBufferToL2CacheRatio;

  // One count per routing-information flag that was set.
  Counter messagesToStoreBuffer;
  Counter messagesToInstruction;
  Counter messagesToNetwork;
  Counter messagesToL2Cache;
  Counter messagesFromStoreBuffer;
  Counter messagesFromInstruction;
  Counter messagesFromNetwork;
  Counter messagesFromL2Cache;

  double messagesToStoreBufferRatio;
  double messagesToInstructionRatio;
  double messagesToNetworkRatio;
  double messagesToL2CacheRatio;
  double messagesFromStoreBufferRatio;
  double messagesFromInstructionRatio;
  double messagesFromNetworkRatio;
  double messagesFromL2CacheRatio;

  // Every message that leaves a cluster from an instruction (so always equal
  // to instructionToNetworkCount).
  Counter instructionToNonLocalStoreBufferCount;
  double instructionToNonLocalStoreBufferRatio;

  // Answers of the destination processing element's input when a message to
  // an instruction stays in the cluster.
  Counter peRejects;
  Counter peAccepts;
  // The share of accepted destination reservations (despite its name).
  double peRejectRatio;
};
