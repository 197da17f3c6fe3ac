#pragma once
// "exp6": as "exp4" without the doSnake option (always snake), walking
// virtNumber1, PE row, PE column, virtNumber2, domain column, domain row,
// clusters: virtualInstructions consecutive placements fill one PE before
// the walk moves down the domain's column of PEs. Also registered by name,
// for the hand placement's secondary placer.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Printable.h"

class ExpPlacement6 : public OspreyPlacementStrategy {
 public:
  class ThreadLocation : public Printable {
   public:
    ThreadLocation(int32_t thread, uint32_t virtDegree1, uint32_t virtDegree2, OspreySubstrate* substrate,
                   const PlacementGeometry& geometry);
    ThreadLocation(const ThreadLocation&) = default;
    ThreadLocation& operator=(const ThreadLocation&) = default;
    ~ThreadLocation() override {}

    void Next();
    Location GetPELocation() const;
    OspreyProcessingElement* GetPE() const;
    // "%s %s %s %d %d"
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    int32_t deltaH;
    Location cluster;
    Location domain;
    Location pe;
    uint32_t virtNumber1;
    uint32_t virtNumber2;
    int32_t thread;
    OspreySubstrate* substrate;
    PlacementGeometry geometry;
    uint32_t virtDegree1;
    uint32_t virtDegree2;

   private:
    void ClusterStep();
  };

  explicit ExpPlacement6(PlacementSimulator* simulator);
  ExpPlacement6(Component* parent, PlacementSimulator* simulator);
  ~ExpPlacement6() override {}

  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  void RequestPlacement(PlacementRequest::ConstRef req) override;

  std::vector<ThreadLocation> threadLocations;
};
