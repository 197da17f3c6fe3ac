// The definitions of WorstCaseLayout.h. The reference layout of the cost
// model.
#include "Trellis/Placement/WorstCaseLayout.h"

#include <cstdlib>
#include <ctime>

#include "Trellis/Profile/Profile.h"

WorstCaseLayout::WorstCaseLayout(PlacementSimulator* simulator, Profile* profile) : Layout(simulator) {
  Fill(profile);
}

WorstCaseLayout::WorstCaseLayout(const PlacementGeometry& geometry, Profile* profile) : Layout(geometry) {
  Fill(profile);
}

void WorstCaseLayout::Fill(Profile* profile) {
  const int n = profile->NumberInstrNodes();
  Reset(n);
  // The reference layout is drawn anew in every run, seeded by the clock.
  srandom(static_cast<unsigned>(time(nullptr)));
  const unsigned columns = geometry.TotalColumns();
  const unsigned rows = geometry.TotalRows();
  for (int id = 0; id < n; ++id) {
    const unsigned column = static_cast<unsigned>(rand()) % columns;
    const unsigned row = static_cast<unsigned>(rand()) % rows;
    Assign(id, Location(column, row));
  }
}
