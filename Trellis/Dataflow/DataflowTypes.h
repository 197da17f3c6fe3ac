#pragma once
// Basic types of the dataflow machine and the class ids by which the core
// tells kinds of values, instructions and components apart.
//
// Class ids form three separate numberings:
//  - values (ClassInfo of TrellisValue): 0 the bare base, 1 a data token,
//    2 a memory request, 3..16 the request kinds, 17 an indirect token,
//    18 and up values of other parts of the machine;
//  - instructions (ClassInfo of Instruction): 0 the base, 1 Alpha-derived,
//    2 loads, 3 unordered loads, 4 token-ordered loads, 6 stores,
//    7 unordered stores, 8 token-ordered stores, 9 branches, 10 jumps;
//  - networked components: 0 every networked component, 2 an instruction
//    instance, 3 a processing element, 4 shared by both.
#include <cstdint>

typedef int32_t Wave;
typedef int32_t ThreadID;
typedef int32_t Asid;
typedef int32_t InstructionID;
typedef int32_t MemSequence;
typedef uint64_t PC;

namespace Trellis {

// Value classes.
enum ValueClassId : unsigned {
  BaseValue = 0,
  Value = 1,
  MemoryRequest = 2,
  LoadRequest = 3,
  StoreDataRequest = 4,
  StoreAddressRequest = 5,
  StoreFullRequest = 6,
  NoopRequest = 7,
  NoopPingRequest = 8,
  WaveAdvanceRequest = 9,
  SwapRequest = 10,
  CompareAndSwapRequest = 11,
  ThreadCreateRequest = 12,
  ThreadDestroyRequest = 13,
  TestAndSetRequest = 14,
  UnorderedLoadRequest = 15,
  UnorderedStoreFullRequest = 16,
  IndirectValue = 17,
  FirstForeignValue = 18,
  // Coherence messages of the detailed machine (every one is also an 18).
  TrellisCoherenceValue = 18,
  // Messages of the directory coherence protocols (also 18).
  DirectoryCoherenceValue = 19,
  WriteExclusiveRequest = 30,
  ReadSharedRequest = 31,
  WriteExclusiveGrant = 32,
  SelfInvalidationRequest = 33,
  InvalidateRead = 35,
  InvalidateReadAck = 36,
  InvalidateWrite = 37,
  InvalidateWriteAck = 38,
  CacheLineDemotion = 40,
  CacheLineDemotionAck = 41,
  ReadSharedGrant = 47,
  InvalidateAndForward = 48,
  GrantAck = 50,
  SharedGrantAck = 51,
  TrellisDummyValue = 52,
  TrellisDummyPingValue = 53,
  // The placement strategy's synchronous request and its answer.
  PlacementRequestValue = 54,
  PlacementResponseValue = 55,
};

// Instruction classes (ClassInfo of Instruction; not the statistics classes).
enum InstructionClassId : unsigned {
  BaseInstruction = 0,
  AlphaInstructionClass = 1,
  AlphaLoadInstructionClass = 2,
  AlphaUnorderedLoadInstructionClass = 3,
  AlphaTokenLoadInstructionClass = 4,
  AlphaStoreInstructionClass = 6,
  AlphaUnorderedStoreInstructionClass = 7,
  AlphaTokenStoreInstructionClass = 8,
  AlphaBranchInstructionClass = 9,
  AlphaJumpInstructionClass = 10,
};

// Networked-component classes.
enum ComponentClassId : unsigned {
  NetworkedComponent = 0,
  StoreBufferComponent = 1,
  InstructionState = 2,
  ProcessingElement = 3,
  InstanceOrElement = 4,
  OspreyProcessingElementComponent = 5,
  CoherenceStoreBufferStateComponent = 6,
  CoherenceControllerComponent = 7,
  MemoryInterfaceComponent = 8,
  MemorySystemComponent = 9,
  DomainComponent = 10,
  UncachedDomainComponent = 11,
  ClusterComponent = 12,
};

}  // namespace Trellis
