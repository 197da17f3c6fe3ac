#pragma once
// "dfs": the instructions of an application are ordered by a depth-first
// walk of the operand graph (producer to consumer), the order is cut into
// chains of chainLength and every chain gets a PE by stepping a striped
// cursor once per chain. On demand the required instance, with the instances
// that follow it in the order (a window of at most chainLength), is loaded
// onto its chain's PE shifted by a cluster offset of its thread, or the first
// PE after it in cursor order that has room; a full PE gives up its least
// recently executed removable residents.
//
// The order and the chains are kept per application (keyed by application
// id), so a second application never replaces the first's, and a window
// loads instances of the required instance's own application.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Trellis/Dataflow/StripableLocation.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"

class Profile;

// The grid the cursors walk: the simulator's shape (known at construction)
// and, once the strategy has it, the substrate's elements.
class PlacementStripeGrid : public StripeGeometry {
 public:
  PlacementStripeGrid() {}
  uint32_t SubstrateColumns() const override { return geometry.columns; }
  uint32_t SubstrateRows() const override { return geometry.rows; }
  uint32_t ClusterColumns() const override { return geometry.clusterColumns; }
  uint32_t ClusterRows() const override { return geometry.clusterRows; }
  uint32_t DomainColumns() const override { return geometry.domainColumns; }
  uint32_t DomainRows() const override { return geometry.domainRows; }
  AbstractProcessingElement* ElementAt(const Location& location) const override;

  PlacementGeometry geometry;
  OspreySubstrate* substrate = nullptr;
};

class NewDfsPlacement : public OspreyPlacementStrategy {
 public:
  // The placement order of one application.
  struct ChainOrder {
    SimpleSimulator::Application* application = nullptr;
    std::vector<int32_t> position2id;
    std::map<int32_t, int32_t> id2position;
    std::vector<StripableLocation> chainLocations;
  };

  explicit NewDfsPlacement(PlacementSimulator* simulator);
  NewDfsPlacement(Component* parent, PlacementSimulator* simulator);
  ~NewDfsPlacement() override;

  void Initialize(OspreySubstrate* aSubstrate) override;
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  using OspreyPlacementStrategy::RequireInstruction;
  RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                   LocationList& newLocations, InstanceList& newInstructions,
                                   InstanceList& oldInstructions) override;

  void Dfs(SimpleSimulator::Application* application);
  void ResetDfs(SimpleSimulator::Application* application);
  void DfsVisit(int32_t id);

  // Fills the outputs for the PE at loc, given its removable residents.
  RequestResult PrefetchChain(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                              LocationList& newLocations, InstanceList& newInstructions,
                              InstanceList& oldInstructions, const Location& loc, InstanceList evictable);
  // Whether at least one instance can be loaded onto the PE at loc: its
  // free slots and its removable residents together are above 0.
  bool HasSpace(const Location& loc) const;
  int32_t UnoccupiedSlots(const Location& loc) const;
  InstanceList Evictable(const Location& loc) const;
  // The entries in eviction order; istates is left empty.
  static InstanceList PrioritizeLRU(InstanceList& istates);

  // The order of the application with that id (an assertion when it has
  // none), and the one an instance belongs to.
  const ChainOrder& Order(long applicationId) const;
  const ChainOrder& OrderOf(const OspreyInstructionState* inst) const;
  int32_t Id2Position(const ChainOrder& order, int32_t id) const;
  int32_t ChainIndex(const ChainOrder& order, int32_t id) const;
  StripableLocation ChainLocation(const ChainOrder& order, int32_t k) const;

  // A cursor at the origin with the strategy's settings.
  StripableLocation NewCursor() const;
  // Steps the cursor until its PE has space and sets loc to that PE. When
  // one pass over the grid finds none: false when the full elements it met
  // hold instances placed in this cycle (removable from the next), else the
  // run ends, naming the instance (nothing will ever be removable).
  bool SearchSpace(StripableLocation& cursor, bool advDomain, const OspreyInstructionState* inst,
                   Location& loc) const;
  // The answer that leaves inst on the uncached element for this cycle: the
  // three outputs emptied, PLACEMENT_DEFERRED.
  static RequestResult Defer(LocationList& newLocations, InstanceList& newInstructions,
                             InstanceList& oldInstructions);

  std::vector<bool> marked;
  std::map<long, ChainOrder> orders;  // by application id
  ChainOrder* current;                // the order being built
  int32_t chainsPerPe;
  bool doSnake;
  std::string stripeStyle;
  int32_t count;
  int32_t chainLength;
  Profile* dfg;
  StripableLocation curr;
  PlacementStripeGrid grid;

 protected:
  // The strategy's name in messages.
  virtual const char* StrategyName() const { return "dfs"; }

 private:
  void Initialize();
};
