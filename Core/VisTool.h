#pragma once
// The owner of the visualisation trace: writes events as big-endian records
// to the file named by its option outFilename, and reads a trace back.
#include <string>

#include "Core/Component.h"
#include "Core/VisToolEvent.h"
#include "Util/File.h"
#include "Util/Types.h"

class VisTool : public Component {
 public:
  explicit VisTool(Component* parent);
  ~VisTool() override;

  // Opens the trace for writing when outFilename names a file; a file that
  // cannot be opened ends the run.
  void InitializeForWrite();
  File::FileStatus WriteEvent(RefCount::Reference<const VisToolEvent> event);

  void InitializeForRead();
  // The next event; at the end of the file, or in a cut-off record,
  // END_OF_FILE and a null event; ERROR and a null event for a record that
  // is of no event class or whose payload does not fit its class (its
  // payload is skipped).
  File::FileStatus ReadEvent(RefCount::Reference<VisToolEvent>& e);
  // Discards events up to and including the first at or beyond the cycle.
  void SkipTo(Cycle cycle);

  void SetInFilename(const std::string& name) { inFilename = name; }
  bool DoesWrites() const { return doWrites; }

 private:
  std::string outFilename;
  File outFile;
  std::string inFilename;
  File inFile;
  bool doWrites;
};
