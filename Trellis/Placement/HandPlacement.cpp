// The definitions of HandPlacement.h. "byhand".
#include "Trellis/Placement/HandPlacement.h"

#include <boost/spirit/include/qi.hpp>
#include <climits>
#include <cstdint>

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "Trellis/Placement/PlacementStrategyTable.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {
namespace qi = boost::spirit::qi;

// White space, and '#' up to and including the end of the line. The white
// space is a set of its own, not the character class: the class is only
// defined for ASCII, and a byte outside it (a negative char) must simply be
// no part of the grammar.
template <typename Iterator>
struct PinSkipper : qi::grammar<Iterator> {
  PinSkipper() : PinSkipper::base_type(start) {
    start = qi::char_(" \t\n\v\f\r") | (qi::lit('#') >> *(qi::char_ - qi::eol) >> -qi::eol);
  }
  qi::rule<Iterator> start;
};
}  // namespace

bool ParseInstructionLocationDescription(const std::string& line, InstructionLocationDescription& out) {
  typedef std::string::const_iterator It;
  qi::uint_parser<uint32_t, 10, 1, -1> number;
  uint32_t id = 0, thread = 0, row = 0, column = 0;
  It first = line.begin();
  const It last = line.end();
  PinSkipper<It> skipper;
  const bool ok = qi::phrase_parse(first, last,
                                   number >> ',' >> number >> qi::lit("->") >> '(' >> number >> ',' >> number >> ')',
                                   skipper, id, thread, row, column);
  if (!ok || first != last) return false;
  if (id > static_cast<uint32_t>(INT32_MAX) || thread > static_cast<uint32_t>(INT32_MAX)) return false;
  out._instNum = static_cast<InstructionID>(id);
  out._threadNum = static_cast<ThreadID>(thread);
  out._location = Location(column, row);
  return true;
}

HandPlacement::HandPlacement(Component* parent, PlacementSimulator* s, const std::string& name)
    : OspreyPlacementStrategy(parent, s, name), _secondaryPlacer(nullptr) {
  AddOption(&_layoutFileName, "layoutFile", "File describing placement used by HandPlacement",
            std::string("hand_placement.txt"));
  AddOption(&_secondaryPlacerName, "secondaryPlacer", "String name of the secondary placer", std::string("combo"));
  LoadPlacementFromFile(_layoutFileName);
  _secondaryPlacer = CreatePlacementStrategyByName(_secondaryPlacerName, this, simulator);
  if (_secondaryPlacer == nullptr) SIM_CRASH("Invalid name for secondary placer: %s", _secondaryPlacerName.c_str());
}

std::string HandPlacement::LayoutFileOption() const { return "-" + FullName() + "/layoutFile"; }

// The secondary placer is a child component and lives as long as the run.
HandPlacement::~HandPlacement() {}

void HandPlacement::LoadPlacementFromFile(const std::string& placementFileName) {
  // Opened without the file's own crash, so that the message names the file.
  // Every refusal names the option too: the file may be the default of a
  // placer the user never set (byhand as its own secondary placer).
  const std::string option = LayoutFileOption();
  File f(false);
  if (f.Open(placementFileName, File::READ_FLAGS) != File::SUCCESS)
    SIM_CRASH("HandPlacement: Cannot open input file \"%s\" (option %s)", placementFileName.c_str(), option.c_str());
  int lineNumber = 0;
  std::string line;
  File::FileStatus status;
  for (;;) {
    status = f.Read(line, '\n');
    // A last line without a line feed is parsed too.
    if (status != File::SUCCESS && line.empty()) break;
    ++lineNumber;
    InstructionLocationDescription d;
    if (!ParseInstructionLocationDescription(line, d))
      SIM_CRASH("Failed to parse hand placement file \"%s\" (option %s) at line %d.  Line is:\n\t%s\n",
                placementFileName.c_str(), option.c_str(), lineNumber, line.c_str());
    _ilocations.emplace(LocMapKey(d._instNum, d._threadNum), d._location);
    if (status != File::SUCCESS) break;
  }
  if (status != File::END_OF_FILE)
    SIM_CRASH("Failed to read all of layout file \"%s\" (option %s)", placementFileName.c_str(), option.c_str());
  f.Close();
}

void HandPlacement::Initialize(OspreySubstrate* aSubstrate) {
  substrate = aSubstrate;
  const PlacementGeometry g = Geometry();
  for (const auto& pin : _ilocations) {
    if (g.Contains(pin.second)) continue;
    SIM_CRASH("Hand placement file \"%s\" (option %s) pins instruction %d of thread %d to row %u, column %u, "
              "outside the grid of %u rows and %u columns of processing elements",
              _layoutFileName.c_str(), LayoutFileOption().c_str(), int(pin.first._instNum), int(pin.first._threadNum),
              pin.second.row, pin.second.column, g.TotalRows(), g.TotalColumns());
  }
  _secondaryPlacer->Initialize(aSubstrate);
}

void HandPlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  _secondaryPlacer->DoInitialPlacement(application);
}

OspreyPlacementStrategy::RequestResult HandPlacement::RequireInstruction(
    OspreyInstructionState* inst, const TrellisMessageConstRef& m, LocationList& outNewLocations,
    InstanceList& outNewInstructions, InstanceList& outOldInstructions) {
  if (inst->currentProcessingElement != substrate->uncachedProcessingElement) return ALREADY_PRESENT;
  auto it = _ilocations.find(LocMapKey(inst->inst->id, inst->thread));
  if (it == _ilocations.end())
    return _secondaryPlacer->RequireInstruction(inst, m, outNewLocations, outNewInstructions, outOldInstructions);
  const Location l = it->second;
  outNewLocations.clear();
  outNewInstructions.clear();
  outOldInstructions.clear();
  outNewLocations.push_back(l);
  outNewInstructions.push_back(inst);
  // A full element gives up the removable resident that fired least
  // recently. One placed in this cycle stays: pinned instances that share an
  // element would otherwise evict each other without end. With no removable
  // resident the element takes the instance over its capacity.
  OspreyProcessingElement* pe = GetPE(l);
  if (pe->instructions.size() >= VirtualInstructions()) {
    if (OspreyInstructionState* victim = FindPlacementVictim(pe->instructions)) outOldInstructions.push_back(victim);
  }
  return inst->placedInGrid ? CAPACITY_LOAD_REQUIRED : COMPULSORY_LOAD_REQUIRED;
}
