#pragma once
// The four directions of the mesh of clusters, and Local: no move (an empty
// slot of a direction pair, or delivery inside the cluster). Rows grow
// southward, columns eastward.
#include <cstdint>

enum OspreyNetworkDirection : uint32_t {
  North = 0,            // toward row - 1
  South = 1,            // toward row + 1
  East = 2,             // toward column + 1
  West = 3,             // toward column - 1
  DIRECTION_COUNT = 4,  // number of mesh directions
  Local = 5,
};

// "North", "South", "East", "West", "DIRECTION_COUNT", "Local"; "UNKNOWN"
// for any other value.
const char* OspreyNetworkDirectionToString(OspreyNetworkDirection d);
// The direction that faces d (North <-> South, East <-> West); Local for
// anything that is not a mesh direction.
OspreyNetworkDirection OppositeDirection(OspreyNetworkDirection d);
