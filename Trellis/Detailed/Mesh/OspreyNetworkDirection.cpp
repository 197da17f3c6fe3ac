// The definitions of OspreyNetworkDirection.h. The four directions of the
// mesh of clusters, and Local.
#include "Trellis/Detailed/Mesh/OspreyNetworkDirection.h"

const char* OspreyNetworkDirectionToString(OspreyNetworkDirection d) {
  switch (d) {
    case North:
      return "North";
    case South:
      return "South";
    case East:
      return "East";
    case West:
      return "West";
    case DIRECTION_COUNT:
      return "DIRECTION_COUNT";
    case Local:
      return "Local";
  }
  return "UNKNOWN";
}

OspreyNetworkDirection OppositeDirection(OspreyNetworkDirection d) {
  switch (d) {
    case North:
      return South;
    case South:
      return North;
    case East:
      return West;
    case West:
      return East;
    default:
      return Local;
  }
}
