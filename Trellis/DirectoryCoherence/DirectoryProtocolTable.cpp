// The table of directory protocols: one row of name and maker each.
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"

#include "Trellis/DirectoryCoherence/MagicL1.h"
#include "Trellis/DirectoryCoherence/NoSharing.h"
#include "Trellis/DirectoryCoherence/Probabilistic.h"
#include "Util/NamedRows.h"

namespace DirectoryCoherence {

// Of these rows only NoSharing sets the third field, so it is the only protocol here for which the
// options refuse an L1 without a control port.
const DirectoryProtocolRow kDirectoryProtocols[] = {
    {"NoSharing", &NoSharingDirectoryCoherence::MakeProtocol, true},
    {"Probabilistic", &ProbabilisticCoherence::MakeProtocol, false},
    {"MagicL1", &MagicL1Coherence::MakeProtocol, false},
};

// The count is taken from the array's size, so a new row is counted with no other change; with
// these rows it is 3.
const std::size_t kDirectoryProtocolCount = sizeof kDirectoryProtocols / sizeof kDirectoryProtocols[0];

const DirectoryProtocolRow* FindDirectoryProtocol(const std::string& name) {
  return FindNamedRow(kDirectoryProtocols, name);
}

std::string DirectoryProtocolNames() { return NamedRowNames(kDirectoryProtocols); }

}  // namespace DirectoryCoherence
