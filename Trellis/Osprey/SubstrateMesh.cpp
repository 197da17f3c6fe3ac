// The substrate as the protocols' view of the mesh: its size, the conversions
// between cluster and element locations, and each cluster's L2 input.
#include "Trellis/Osprey/SubstrateMesh.h"

#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Util/Assert.h"

uint32_t SubstrateMesh::Columns() const { return substrate->substrateColumns; }

uint32_t SubstrateMesh::Rows() const { return substrate->substrateRows; }

Location SubstrateMesh::ClusterToElement(const Location& cluster) const {
  return substrate->StoreBufferLocationToProcessingElementLocation(cluster);
}

Location SubstrateMesh::ElementToCluster(const Location& element) const {
  return substrate->ProcessingElementLocationToStoreBufferLocation(element);
}

InputPort* SubstrateMesh::L2Input(const Location& cluster) const {
  OspreyNetworkSwitch* sw = substrate->GetNetworkSwitch(cluster);
  TRELLIS_ASSERT(sw != nullptr && sw->GetL2DataCacheInput() != nullptr);
  return sw->GetL2DataCacheInput();
}
