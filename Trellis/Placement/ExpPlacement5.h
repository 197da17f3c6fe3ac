#pragma once
// "exp5": as "exp4" with one virtual digit, start positions taken from the
// bits of the instance number (cluster column, cluster row, domain column,
// domain row), the walk order PE column, PE row, virtual digit, domain
// column, domain row, clusters (always in snake order), no layout record,
// and eviction only at exactly full occupancy. Its set-up writes one line
// per walker straight to the process's standard error.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Printable.h"

class ExpPlacement5 : public OspreyPlacementStrategy {
 public:
  class ThreadLocation : public Printable {
   public:
    ThreadLocation(int32_t thread, uint32_t virtDegree, OspreySubstrate* substrate,
                   const PlacementGeometry& geometry);
    ThreadLocation(const ThreadLocation&) = default;
    ThreadLocation& operator=(const ThreadLocation&) = default;
    ~ThreadLocation() override {}

    void Next();
    Location GetPELocation() const;
    OspreyProcessingElement* GetPE() const;
    // "%s %s %s %d": cluster, domain, PE, virtNumber.
    const char* ToString(std::string& s) const override;
    using Printable::ToString;
    // Whether the start position lies inside the grid.
    bool StartsInside() const;

    int32_t deltaH;
    Location cluster;
    Location domain;
    Location pe;
    uint32_t virtNumber;
    int32_t thread;
    OspreySubstrate* substrate;
    PlacementGeometry geometry;
    uint32_t virtDegree;

   private:
    void ClusterStep();
  };

  explicit ExpPlacement5(PlacementSimulator* simulator);
  ExpPlacement5(Component* parent, PlacementSimulator* simulator);
  ~ExpPlacement5() override {}

  // A grid too small for a start position ends the run with a message.
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  void RequestPlacement(PlacementRequest::ConstRef req) override;

  std::vector<ThreadLocation> threadLocations;
};
