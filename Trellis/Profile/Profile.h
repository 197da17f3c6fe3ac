#pragma once
// The instruction profile: a weighted graph of how a program behaved. Nodes
// are static instructions (weight: firings) and data addresses (weight:
// accesses); operand arcs join a producer to a consumer (weight: tokens),
// memory-access arcs an instruction to an address (weight: accesses), and
// temporal arcs an earlier to a later instruction. The graph is written as a
// text file of five sections and can be read back from one.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"

typedef uint64_t DataID;

class Weighted {
 public:
  explicit Weighted(int32_t w) : weight(w) {}
  int32_t GetWeight() const { return weight; }
  void Increment() { weight++; }

  int32_t weight;
};

class Arc;
class OpndArc;
class TemporalArc;
class MemoryAccessArc;

class Node : public Weighted {
 public:
  explicit Node(int32_t w) : Weighted(w) {}
  virtual ~Node() {}
  virtual bool IsInstrNode() const = 0;
  virtual bool IsCacheLineNode() const = 0;
};

class Arc : public Weighted {
 public:
  explicit Arc(int32_t w) : Weighted(w) {}
  virtual ~Arc() {}
  virtual bool IsMemoryAccessArc() const = 0;
  virtual bool IsOpndArc() const = 0;
  virtual bool IsTemporalArc() const = 0;
};

class InstrNode : public Node {
 public:
  InstrNode(InstructionID i, int32_t w) : Node(w), id(i) {}
  bool IsInstrNode() const override { return true; }
  bool IsCacheLineNode() const override { return false; }

  InstructionID id;
  std::vector<OpndArc*> opndPreds;
  std::vector<OpndArc*> opndSuccs;
  std::vector<MemoryAccessArc*> memoryAccesses;
  std::vector<TemporalArc*> temporalPreds;
  std::vector<TemporalArc*> temporalSuccs;
};

class CacheLineNode : public Node {
 public:
  CacheLineNode(DataID i, int32_t w) : Node(w), id(i) {}
  bool IsInstrNode() const override { return false; }
  bool IsCacheLineNode() const override { return true; }

  DataID id;
  std::vector<MemoryAccessArc*> accessors;
};

class OpndArc : public Arc {
 public:
  OpndArc(Node* s, Node* d, int32_t w);
  bool IsMemoryAccessArc() const override { return false; }
  bool IsOpndArc() const override { return true; }
  bool IsTemporalArc() const override { return false; }

  InstrNode* src;
  InstrNode* dst;
};

class TemporalArc : public OpndArc {
 public:
  TemporalArc(Node* earlier, Node* later) : OpndArc(earlier, later, 0) {}
  bool IsOpndArc() const override { return false; }
  bool IsTemporalArc() const override { return true; }
};

class MemoryAccessArc : public Arc {
 public:
  MemoryAccessArc(Node* d, Node* i, int32_t w);
  bool IsMemoryAccessArc() const override { return true; }
  bool IsOpndArc() const override { return false; }
  bool IsTemporalArc() const override { return false; }

  CacheLineNode* data;
  InstrNode* instr;
};

class Profile : public ExecutionProfile {
 public:
  Profile();
  // Reads the file when the name is not empty.
  explicit Profile(std::string fileName);
  ~Profile() override;

  // The factory the simulators install for the option "profile".
  static ExecutionProfile* NewExecutionProfile();

  void Initialize(SimpleSimulator::Application* application, int initVal) override;

  void AddInstrNode(InstructionID id, int32_t w);
  void AddCacheLineNode(DataID id, int32_t w);
  void AddOpndArc(InstructionID s, InstructionID d, int32_t w);
  void AddTemporalArc(InstructionID earlier, InstructionID later);
  void AddMemoryAccessArc(DataID d, InstructionID i, int32_t w);

  InstrNode* FindInstrNode(InstructionID id) const;
  CacheLineNode* FindCacheLineNode(DataID id) const;
  OpndArc* FindOpndArc(InstructionID s, InstructionID d) const;
  MemoryAccessArc* FindMemoryAccessArc(DataID d, InstructionID i) const;
  int32_t NumberInstrNodes() const { return static_cast<int32_t>(instrNodes.size()); }
  int32_t NumberCacheLineNodes() const { return static_cast<int32_t>(cacheLineNodes.size()); }

  void IncrementInstrNode(InstructionID id);
  void IncrementCacheLineNode(DataID id);
  void IncrementOpndArc(InstructionID s, InstructionID d);
  void IncrementMemoryAccessArc(DataID d, InstructionID i);

  void InstructionFiring(long id) override;
  void DataToken(long src, long dst);
  void MemoryAccess(long inst, DataID address);

  void WriteToFile(const std::string& fileName) override;
  // Lines of a section that match none of its patterns are skipped and
  // counted; a number outside its field's range ends the run.
  void ReadFromFile(std::string fileName);
  // Writes the number of lines the reads skipped, when there were any, to
  // the out channel. The file is read while the simulator is built, before
  // its channels are set up, so the owner reports once they are.
  void ReportSkippedLines() const;

  std::map<InstructionID, InstrNode*> instrNodes;
  std::map<DataID, CacheLineNode*> cacheLineNodes;
  std::vector<OpndArc*> opndArcs;
  std::vector<MemoryAccessArc*> memoryAccessArcs;
  std::vector<TemporalArc*> temporalArcs;
  std::deque<InstructionID> window;
  int32_t skippedLines = 0;  // by the reads, in all
  std::string inputFileName;  // of the last read
};
