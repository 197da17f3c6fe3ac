// The definitions of BinaryEvent.h. The record form of a visualisation-trace
// event.
#include "Core/BinaryEvent.h"

// Any earlier payload is released first; for n of 0 the event is left with no payload (data null)
// and a stated length of 0.
unsigned char* BinaryEvent::AllocateData(uint32_t n) {
  FreeData();
  dataLength = n;
  if (n != 0) {
    data = new unsigned char[n];
    std::memset(data, 0, n);
  }
  return data;
}

void BinaryEvent::FreeData() {
  delete[] data;
  data = nullptr;
}

File::FileStatus BinaryEvent::Write(File& f) const {
  // The header goes out as four writes of 4, 8, 4 and 4 bytes, the 20 of HEADER_LENGTH; the first
  // write that fails ends the call with its status.
  File::FileStatus s = f.Write(type.Bytes(), 4);
  if (s != File::SUCCESS) return s;
  s = f.Write(cyc.Bytes(), 8);
  if (s != File::SUCCESS) return s;
  s = f.Write(tid.Bytes(), 4);
  if (s != File::SUCCESS) return s;
  s = f.Write(dataLength.Bytes(), 4);
  if (s != File::SUCCESS) return s;
  const uint32_t n = dataLength;
  if (n == 0) return File::SUCCESS;
  return f.Write(data, n);
}

File::FileStatus BinaryEvent::ReadHeader(File& f) {
  FreeData();
  File::FileStatus s = f.Read(type.Bytes(), 4);
  if (s != File::SUCCESS) return s;
  s = f.Read(cyc.Bytes(), 8);
  if (s != File::SUCCESS) return s;
  s = f.Read(tid.Bytes(), 4);
  if (s != File::SUCCESS) return s;
  return f.Read(dataLength.Bytes(), 4);
}

File::FileStatus BinaryEvent::ReadPayload(File& f) {
  const uint32_t n = dataLength;
  // Checked before anything is allocated: the largest stated length accepted is 8 + 4096 * 4096 =
  // 16,777,224 bytes.
  if (n > MAX_DATA_LENGTH) return File::ERROR;
  if (n == 0) return File::SUCCESS;
  FreeData();
  data = new unsigned char[n];
  return f.Read(data, n);
}

File::FileStatus BinaryEvent::Read(File& f) {
  File::FileStatus s = ReadHeader(f);
  if (s != File::SUCCESS) return s;
  return ReadPayload(f);
}
