#pragma once
// The Fluxion binary: the records of a decoded program and their readers.
//
// The file is big-endian and strictly sequential: a version word, the
// immediate relocations, the shared arcs, the external labels, the functions
// and the instruction records, every list prefixed by its 32-bit count. A
// record in memory has the fields of its file form in the same order and
// widths; a list is its length and an array (null when the length is 0).
// The reader allocates every array; the owner frees them with
// freeEncodedProgram (EncodedProgramRelease.h) once it has loaded them.
//
// The reader checks what later code indexes: every producer's and consumer's
// port is 0-3, an instruction carries at most four input and four output
// port lists, every count fits in what is left of the file, and every
// instruction record's id is its position. A short or bad file ends the run
// with a message naming the record. Bytes after the last record are ignored.
#include <cstdint>
#include <cstdio>

#include "Trellis/Isa/FxOpCode.h"

typedef uint32_t Version;
typedef uint64_t PC;
typedef uint64_t Immediate;
typedef int32_t InstructionID;
typedef int32_t MemSequence;
typedef uint32_t OrbitSize;
typedef int32_t ThreadID;
typedef int32_t Asid;
typedef int32_t Wave;
typedef uint8_t SmallCount;

enum InputArgType : uint32_t { INPUT_A = 0, INPUT_B = 1, INPUT_C = 2 };
enum OutputArgType : uint32_t { OUTPUT_A = 0, OUTPUT_B = 1, OUTPUT_C = 2 };
enum LatencyType : uint32_t {
  LATENCY_NONE = 0,
  LATENCY_EASY_RHO_FUNCS = 1,
  LATENCY_ALL_RHO_FUNCS = 2,
  LATENCY_BRANCHES = 4,
  LATENCY_EPOCH_COORDINATORS = 8,
  LATENCY_ALL_EPOCH_ADVANCES = 16,
  LATENCY_EASY_EPOCH_ADVANCES = 32,
  LATENCY_ALPHA_OPS = 64,
  LATENCY_ZAPPED_EPOCH_MANAGEMENT = 128,
};

// The highest port number a producer or consumer entry may name.
constexpr uint32_t FxMaxPort = 3;

struct _UnsignedCharList {
  uint32_t length;
  unsigned char* items;
};
typedef _UnsignedCharList CharString;

struct _InstructionIDList {
  uint32_t length;
  InstructionID* items;
};
typedef _InstructionIDList ImmRelocationTable;

struct _ENCODED_PRODUCER {
  InstructionID inst;  // the producing instruction
  OutputArgType type;  // its output port
};
typedef _ENCODED_PRODUCER EncodedProducer;

struct _ENCODED_CONSUMER {
  InstructionID inst;  // the consuming instruction
  InputArgType type;   // its input port
};
typedef _ENCODED_CONSUMER EncodedConsumer;

struct _EncodedProducerList {
  uint32_t length;
  _ENCODED_PRODUCER* items;
};
typedef _EncodedProducerList EncodedInput;

struct _EncodedConsumerList {
  uint32_t length;
  _ENCODED_CONSUMER* items;
};
typedef _EncodedConsumerList EncodedOutput;

struct _EncodedInputList {
  uint32_t length;
  _EncodedProducerList* items;
};

struct _EncodedOutputList {
  uint32_t length;
  _EncodedConsumerList* items;
};

struct _ENCODED_LABEL_USE_AS_ARC {
  _EncodedProducerList producers;
  _EncodedConsumerList consumers;
};
typedef _ENCODED_LABEL_USE_AS_ARC EncodedLabelUseAsArc;

struct _EncodedLabelUseAsArcList {
  uint32_t length;
  _ENCODED_LABEL_USE_AS_ARC* items;
};

struct _ENCODED_SHARED_ARC_TABLE_ENTRY {
  CharString name;
  _EncodedConsumerList consumers;  // consumers come first in the file here
  _EncodedProducerList producers;
};
typedef _ENCODED_SHARED_ARC_TABLE_ENTRY EncodedSharedArcTableEntry;

struct _EncodedSharedArcTableEntryList {
  uint32_t length;
  _ENCODED_SHARED_ARC_TABLE_ENTRY* items;
};
typedef _EncodedSharedArcTableEntryList EncodedSharedArcTable;

struct _ENCODED_EXTERN_LABEL_TABLE_ENTRY {
  CharString label;
  _InstructionIDList immediateUses;
  _EncodedLabelUseAsArcList arcUses;
};
typedef _ENCODED_EXTERN_LABEL_TABLE_ENTRY EncodedExternLabelTableEntry;

struct _EncodedExternLabelTableEntryList {
  uint32_t length;
  _ENCODED_EXTERN_LABEL_TABLE_ENTRY* items;
};
typedef _EncodedExternLabelTableEntryList EncodedExternLabelTable;

struct _ENCODED_FUNCTION {
  InstructionID firstInstruction;
  PC pc;
  int32_t stubID;
  PC localInvocationPC;
  int32_t isNativeEntry;
  int32_t isMain;
  CharString name;
};
typedef _ENCODED_FUNCTION EncodedFunction;
typedef _ENCODED_FUNCTION EncodedInstructionLabelDefinition;

struct _EncodedFunctionList {
  uint32_t length;
  _ENCODED_FUNCTION* items;
};

struct _SluiceLink {
  MemSequence epochOrderPrev;
  MemSequence epochOrder;
  MemSequence epochOrderNext;
  OrbitSize orbitSize;
  MemSequence lastStoreSequenceNumber;
  _SluiceLink() {}  // sets nothing: a default-made link holds unset fields
};
typedef _SluiceLink SluiceLink;

struct _ENCODED_INSTRUCTION {
  SluiceFxOpCode opcode;
  InstructionID id;
  PC pc;
  Immediate immediate;
  int32_t extraInstructions;
  int32_t regNum;
  int32_t threadAdvanceAmount;
  int32_t stubID;
  int32_t isForLocalStub;
  int32_t isZeroStore;
  int32_t inAisZero;
  int32_t inBisZero;
  int32_t outAisZero;
  int32_t reportValue;
  int32_t isPinned;
  int32_t pinRow;
  int32_t pinColumn;
  int32_t isForFunctionCall;
  int32_t waveAdvanceAmount;
  int32_t lineno;
  SluiceLink link;
  LatencyType latencyType;
  _EncodedInputList inputs;    // one producer list per explicit input port
  _EncodedOutputList outputs;  // one consumer list per explicit output port
};
typedef _ENCODED_INSTRUCTION EncodedInstruction;

struct _EncodedInstructionList {
  uint32_t length;
  _ENCODED_INSTRUCTION* items;
};

struct _ENCODED_PROGRAM {
  Version version;
  ImmRelocationTable immRelocations;
  EncodedSharedArcTable sharedArcs;
  EncodedExternLabelTable externLabels;
  _EncodedFunctionList functions;
  _EncodedInstructionList instructions;
};
typedef _ENCODED_PROGRAM EncodedProgram;

// Reads one whole program from the stream's current position. `name` is the
// file's name for messages.
void readEncodedProgramType(FILE* file, EncodedProgram* target, const char* name = "Fluxion binary");

// The readers of the single types, at the stream's current position.
void readUnsignedLongType(FILE* file, uint32_t* target);
void readVersionType(FILE* file, Version* target);
void readSluiceFxOpCodeType(FILE* file, SluiceFxOpCode* target);
void readPCType(FILE* file, PC* target);
void readImmediateType(FILE* file, Immediate* target);
void readLongType(FILE* file, int32_t* target);
void readInstructionIDType(FILE* file, InstructionID* target);
void readMemSequenceType(FILE* file, MemSequence* target);
void readOrbitSizeType(FILE* file, OrbitSize* target);
void readInputArgTypeType(FILE* file, InputArgType* target);
void readOutputArgTypeType(FILE* file, OutputArgType* target);
void readLatencyTypeType(FILE* file, LatencyType* target);
void readUnsignedCharType(FILE* file, unsigned char* target);
void readCharStringType(FILE* file, CharString* target);
void readEncodedProducerType(FILE* file, EncodedProducer* target);
void readEncodedConsumerType(FILE* file, EncodedConsumer* target);
void readEncodedInputType(FILE* file, EncodedInput* target);
void readEncodedOutputType(FILE* file, EncodedOutput* target);
void readEncodedInput__ListType(FILE* file, _EncodedInputList* target);
void readEncodedOutput__ListType(FILE* file, _EncodedOutputList* target);
void readEncodedProducer__ListType(FILE* file, _EncodedProducerList* target);
void readEncodedConsumer__ListType(FILE* file, _EncodedConsumerList* target);
void readSluiceLinkType(FILE* file, SluiceLink* target);
void readEncodedInstructionType(FILE* file, EncodedInstruction* target);
void readEncodedInstruction__ListType(FILE* file, _EncodedInstructionList* target);
void readEncodedFunctionType(FILE* file, EncodedFunction* target);
void readEncodedFunction__ListType(FILE* file, _EncodedFunctionList* target);
void readInstructionID__ListType(FILE* file, _InstructionIDList* target);
void readImmRelocationTableType(FILE* file, ImmRelocationTable* target);
void readEncodedLabelUseAsArcType(FILE* file, EncodedLabelUseAsArc* target);
void readEncodedLabelUseAsArc__ListType(FILE* file, _EncodedLabelUseAsArcList* target);
void readEncodedSharedArcTableEntryType(FILE* file, EncodedSharedArcTableEntry* target);
void readEncodedSharedArcTableType(FILE* file, EncodedSharedArcTable* target);
void readEncodedExternLabelTableEntryType(FILE* file, EncodedExternLabelTableEntry* target);
void readEncodedExternLabelTableType(FILE* file, EncodedExternLabelTable* target);

// The host value of eight file bytes read as they lie in memory.
unsigned long long ntohll(unsigned long long x);
