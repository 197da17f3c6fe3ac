#pragma once
// Every directory protocol that -sim/coherence/protocol names: one row each,
// a name and its maker. This table is the one way a protocol is reached by
// name: a protocol is added as a row here, and its unit is then named by the
// program (a registration at file scope alone would be dropped from the
// static library).
#include <cstddef>
#include <string>

namespace DirectoryCoherence {

class DCOptions;
class DirectoryCoherenceCreator;

struct DirectoryProtocolRow {
  const char* name;
  // The protocol's creator, new, owned by the caller; called once, with the
  // DCOptions being built (its option sets and two options already parsed),
  // under which a protocol may add option components of its own.
  const DirectoryCoherenceCreator* (*make)(DCOptions* options);
  // Whether the protocol's L1 invalidates a block through a control port of
  // its bank and no other way: the options then refuse an L1 without one.
  bool invalidatesThroughL1ControlPorts;
};

// The rows, in the order the README documents -sim/coherence/protocol; the
// first is the default.
extern const DirectoryProtocolRow kDirectoryProtocols[];
extern const std::size_t kDirectoryProtocolCount;

// The row of that name (exact, case-sensitive), or null when none has it.
const DirectoryProtocolRow* FindDirectoryProtocol(const std::string& name);

// The rows' names in table order, separated by ", ".
std::string DirectoryProtocolNames();

}  // namespace DirectoryCoherence
