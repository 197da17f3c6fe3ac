// The definitions of FilePlacement.h. "file".
#include "Trellis/Placement/FilePlacement.h"

#include "Trellis/Placement/Layout.h"
#include "Util/SimOutput.h"

FilePlacement::FilePlacement(PlacementSimulator* s, const std::string& name)
    : StaticPlacement(s, "placement"), layoutFileName(name) {}

FilePlacement::FilePlacement(Component* parent, PlacementSimulator* s, const std::string& name)
    : StaticPlacement(parent, s, "placement"), layoutFileName(name) {}

void FilePlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  // ReadFromFile sizes the layout to one past the largest id named in the file and assigns each
  // line's PE.
  layout->ReadFromFile(layoutFileName);
  const PlacementGeometry g = Geometry();
  // Every assigned id is checked against the grid before any home is declared. As a result, a
  // single line outside the grid ends the run before anything is placed.
  for (int id = 0; id < layout->SizeOfVectors(); ++id) {
    if (!layout->IsAssigned(id)) continue;
    const Location pe = layout->Pe(id);
    if (!g.Contains(pe))
      SIM_CRASH("Layout file \"%s\" places instruction %d at column %u, row %u, outside the grid of %u x %u "
                "processing elements",
                layoutFileName.c_str(), id, pe.column, pe.row, g.TotalColumns(), g.TotalRows());
  }
  DeclareInstructionLayout(application);
}
