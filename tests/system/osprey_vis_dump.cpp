// Reads a visualisation trace back through VisTool and prints one line per
// event: its class id, its cycle and, for the geometry event, the three
// sizes as rows x columns; for the byte grids their rows x columns.
//   osprey_vis_dump TRACE
// Exit status 0 at the end of the file, 1 for an unreadable record.
#include <cstdio>

#include "Core/Domain.h"
#include "Core/VisTool.h"
#include "Core/VisToolEvent.h"
#include "Util/OptionSet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: osprey_vis_dump TRACE\n");
    return 2;
  }
  OptionSet options;
  Domain root(options, "reader");
  VisTool reader(&root);
  reader.SetInFilename(argv[1]);
  reader.InitializeForRead();
  RefCount::Reference<VisToolEvent> e;
  File::FileStatus s;
  while ((s = reader.ReadEvent(e)) == File::SUCCESS) {
    printf("%u %llu", e->Class(), static_cast<unsigned long long>(e->cyc));
    if (const TrellisGeometryEvent* g = dynamic_cast<const TrellisGeometryEvent*>(e.get()))
      printf(" %ux%u %ux%u %ux%u", g->gridSize.row, g->gridSize.column, g->clusterSize.row, g->clusterSize.column,
             g->domainSize.row, g->domainSize.column);
    if (const ByteArrayEvent* b = dynamic_cast<const ByteArrayEvent*>(e.get())) printf(" %ux%u", b->rows, b->columns);
    printf("\n");
  }
  return s == File::END_OF_FILE ? 0 : 1;
}
