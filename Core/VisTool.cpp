// The definitions of VisTool.h. The owner of the visualisation trace.
#include "Core/VisTool.h"

#include <unistd.h>

#include <cstring>

#include "Util/Assert.h"
#include "Util/SimOutput.h"

VisTool::VisTool(Component* parent)
    : Component(parent, "vis"), outFilename(), outFile(true), inFilename(), inFile(true), doWrites(false) {
  // The trace file name defaults to empty, which leaves writing off.
  AddOption(&outFilename, "outFilename", std::string(""));
}

VisTool::~VisTool() {}

void VisTool::InitializeForWrite() {
  if (outFilename.empty()) return;
  // Errors are not fatal during the open, so a failure is reported here with its errno text; fatal
  // errors are turned back on for the writes that follow.
  outFile.SetCrashOnError(false);
  if (outFile.Open(outFilename, File::WRITE_FLAGS, 0666) != File::SUCCESS)
    SIM_CRASH("can't open trace file %s: %s\n", outFilename.c_str(), std::strerror(outFile.Errno()));
  outFile.SetCrashOnError(true);
  SimOutput::Print("Opened tracefile  %s\n", outFilename.c_str());
  doWrites = true;
}

File::FileStatus VisTool::WriteEvent(RefCount::Reference<const VisToolEvent> event) {
  // With no trace open, every event is dropped yet reported as written.
  if (!doWrites) return File::SUCCESS;
  BinaryEvent e;
  event->ToBinaryEvent(e);
  // Each event's ToBinaryEvent sets the type from its class, so a zero type means the header was
  // never filled.
  TRELLIS_ASSERT(e.type != 0);
  return e.Write(outFile);
}

void VisTool::InitializeForRead() {
  if (inFilename.empty()) return;
  inFile.Open(inFilename, File::READ_FLAGS);
  SimOutput::Print("Opened tracefile  %s\n", inFilename.c_str());
}

File::FileStatus VisTool::ReadEvent(RefCount::Reference<VisToolEvent>& e) {
  // Cleared first, so every failing return leaves e null.
  e = RefCount::Reference<VisToolEvent>();
  BinaryEvent b;
  File::FileStatus s = b.ReadHeader(inFile);
  if (s != File::SUCCESS) return s;
  const uint32_t type = b.type;
  const uint32_t length = b.dataLength;
  // Checked before anything is allocated: the stated length must fit the
  // record's class.
  VisToolEvent::Ref blank;
  if (VisToolEvent::PayloadLengthFits(type, length)) blank = VisToolEvent::NewBlankEvent(type);
  if (blank.isNull()) {
    // Skipping the stated payload leaves the file at the next record's header, so reading can go
    // on after ERROR.
    inFile.Seek(static_cast<off_t>(length), SEEK_CUR);
    return File::ERROR;
  }
  s = b.ReadPayload(inFile);
  if (s != File::SUCCESS) return s;
  if (!blank->FromBinaryEvent(b)) return File::ERROR;
  e = blank;
  return File::SUCCESS;
}

void VisTool::SkipTo(Cycle cycle) {
  RefCount::Reference<VisToolEvent> e;
  // Any status but SUCCESS, ERROR included, also ends the skip.
  while (ReadEvent(e) == File::SUCCESS)
    if (e->cyc >= cycle) break;
}
