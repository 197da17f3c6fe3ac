// The visualisation log of the detailed simulator: in a window at the start
// of every period it samples the machine's activity every granularity
// cycles, and at every period start it writes the protocol's hit rates.
// Without a trace file the sample only notes the instruction count: the
// activity counters of the elements and domains, read only to write a
// sample, are left to run (a trace file is opened before the first cycle, if
// at all).
#include "Core/Switch/MovingAverage.h"
#include "Core/VisToolEvent.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/SimOutput.h"

void OspreySimulator::WriteVisualizationLog() {
  if (SimOutput::supressDebugAll) return;
  const Cycle cycle = CurrentCycle;
  if (cycle % visualizerChunkPeriod >= visualizerChunkCycles) {
    doTraceMessages = false;
    return;
  }
  if (traceMessages) doTraceMessages = true;
  if (cycle % visualizerChunkGranularity == 0) WriteVisualizationSample(cycle);
  if (cycle % visualizerChunkPeriod == 0 && coherenceStats != nullptr) {
    AbstractCoherence::Stats* s = coherenceStats;
    const double l2 = static_cast<double>(s->visL2HitCount) /
                      (static_cast<double>(s->visL2HitCount) + static_cast<double>(s->visL2MissCount) + 1.0);
    const double l1 = static_cast<double>(s->visL1HitCount) /
                      (static_cast<double>(s->visL1HitCount) + static_cast<double>(s->visL1MissCount) + 1.0);
    vis.WriteEvent(VisToolEvent::ConstRef(new L2HitRateEvent(static_cast<float>(l2), cycle, 0)));
    vis.WriteEvent(VisToolEvent::ConstRef(new L1HitRateEvent(static_cast<float>(l1), cycle, 0)));
    s->visL1HitCount = 0;
    s->visL1MissCount = 0;
    s->visL2HitCount = 0;
    s->visL2MissCount = 0;
  }
}

void OspreySimulator::WriteVisualizationSample(Cycle cycle) {
  const double ipc =
      static_cast<double>(totalInstructionsExecuted - visualizerLastInstructionsExecuted) /
      static_cast<double>(visualizerChunkGranularity);
  visualizerLastInstructionsExecuted = totalInstructionsExecuted;
  if (!vis.DoesWrites()) return;

  OspreySubstrate* grid = GetSubstrate();
  const double granularity = static_cast<double>(visualizerChunkGranularity);
  vis.WriteEvent(VisToolEvent::ConstRef(new CycleEvent(cycle)));
  vis.WriteEvent(VisToolEvent::ConstRef(
      new InstructionCountEvent(static_cast<uint32_t>(totalInstructionsExecuted), cycle)));
  vis.WriteEvent(VisToolEvent::ConstRef(new IPCEvent(static_cast<float>(ipc), cycle, 0)));

  // Switches: the moving average of recent rejections per cycle.
  {
    RefCount::Reference<NetworkSwitchActivityEvent> e(
        new NetworkSwitchActivityEvent(substrateColumns, substrateRows, cycle));
    for (uint32_t c = 0; c < substrateColumns; c++) {
      for (uint32_t r = 0; r < substrateRows; r++) {
        const MovingAverage& a = grid->GetNetworkSwitch(Location(c, r))->RecentRejectionsPerCycle();
        const double mean = static_cast<double>(a.Sum()) / static_cast<double>(a.Items().size());
        e->At(c, r) = OspreyActivityByte(static_cast<float>(mean));
      }
    }
    vis.WriteEvent(VisToolEvent::ConstRef(e));
  }

  // Processing elements: instructions executed since the last sample.
  {
    RefCount::Reference<PEActivityEvent> e(new PEActivityEvent(grid->totalColumns, grid->totalRows, cycle));
    for (uint32_t x = 0; x < grid->totalColumns; x++) {
      for (uint32_t y = 0; y < grid->totalRows; y++) {
        OspreyProcessingElement* pe = grid->GetProcessingElement(Location(x, y));
        e->At(x, y) =
            OspreyActivityByte(static_cast<float>(static_cast<double>(pe->visInstructionsExecuted) / granularity));
        pe->visInstructionsExecuted = 0;
      }
    }
    vis.WriteEvent(VisToolEvent::ConstRef(e));
  }

  // Domains: the same per element of the domain.
  {
    const uint32_t columns = grid->DomainGridColumns();
    const uint32_t rows = grid->DomainGridRows();
    const double perDomain = granularity * static_cast<double>(domainRows) * static_cast<double>(domainColumns);
    RefCount::Reference<DomainActivityEvent> e(new DomainActivityEvent(columns, rows, cycle));
    for (uint32_t d = 0; d < columns; d++) {
      for (uint32_t r = 0; r < rows; r++) {
        OspreyDomain* domain = grid->GetDomain(Location(d, r));
        e->At(d, r) = OspreyActivityByte(
            static_cast<float>(static_cast<double>(domain->VisInstructionsExecuted()) / perDomain));
        domain->ResetVisInstructionsExecuted();
      }
    }
    vis.WriteEvent(VisToolEvent::ConstRef(e));
  }
}
