#pragma once
// "byhand": instances pinned by (instruction id, thread) to PEs from a text
// file; everything else, the initial placement included, is left to a
// secondary strategy built by name from the strategies' table (option
// "secondaryPlacer", "combo").
//
// One line of the file: "id , thread -> ( row , column )", numbers unsigned
// decimal, white space and '#' comments allowed between the items; the first
// line of a key wins.
#include <cstdint>
#include <map>
#include <string>

#include "Trellis/Placement/OspreyPlacementStrategy.h"

struct InstructionLocationDescription {
  InstructionID _instNum = 0;
  ThreadID _threadNum = 0;
  Location _location;
};

// Parses one whole line; false when it does not match (or an id or thread
// does not fit a signed 32-bit value).
bool ParseInstructionLocationDescription(const std::string& line, InstructionLocationDescription& out);

class HandPlacement : public OspreyPlacementStrategy {
 public:
  struct LocMapKey {
    LocMapKey(InstructionID i, ThreadID t) : _instNum(i), _threadNum(t) {}
    bool operator==(const LocMapKey& o) const { return _instNum == o._instNum && _threadNum == o._threadNum; }
    bool operator<(const LocMapKey& o) const {
      return _instNum != o._instNum ? _instNum < o._instNum : _threadNum < o._threadNum;
    }
    InstructionID _instNum;
    ThreadID _threadNum;
  };

  HandPlacement(Component* parent, PlacementSimulator* simulator, const std::string& name = "HandPlacement");
  ~HandPlacement() override;

  void LoadPlacementFromFile(const std::string& placementFileName);
  // The key of the option "layoutFile" (-<full name>/layoutFile), which the
  // refusals of a pin file name.
  std::string LayoutFileOption() const;

  // Also ends the run when a pin names a PE outside the grid.
  void Initialize(OspreySubstrate* aSubstrate) override;
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  using OspreyPlacementStrategy::RequireInstruction;
  RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                   LocationList& outNewLocations, InstanceList& outNewInstructions,
                                   InstanceList& outOldInstructions) override;

  std::string _layoutFileName;
  std::string _secondaryPlacerName;
  std::map<LocMapKey, Location> _ilocations;
  OspreyPlacementStrategy* _secondaryPlacer;
};
