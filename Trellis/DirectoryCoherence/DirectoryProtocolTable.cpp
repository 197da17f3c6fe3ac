// The table of directory protocols: one row of name and maker each.
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"

#include "Trellis/DirectoryCoherence/MagicL1.h"
#include "Trellis/DirectoryCoherence/NoSharing.h"
#include "Trellis/DirectoryCoherence/Probabilistic.h"

namespace DirectoryCoherence {

const DirectoryProtocolRow kDirectoryProtocols[] = {
    {"NoSharing", &NoSharingDirectoryCoherence::MakeProtocol, true},
    {"Probabilistic", &ProbabilisticCoherence::MakeProtocol, false},
    {"MagicL1", &MagicL1Coherence::MakeProtocol, false},
};

const std::size_t kDirectoryProtocolCount = sizeof kDirectoryProtocols / sizeof kDirectoryProtocols[0];

const DirectoryProtocolRow* FindDirectoryProtocol(const std::string& name) {
  for (const DirectoryProtocolRow& row : kDirectoryProtocols)
    if (name == row.name) return &row;
  return nullptr;
}

std::string DirectoryProtocolNames() {
  std::string names;
  for (const DirectoryProtocolRow& row : kDirectoryProtocols) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

}  // namespace DirectoryCoherence
