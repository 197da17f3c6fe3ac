#pragma once
// The record form of a visualisation-trace event: a 20-byte header (type,
// cycle, thread, payload length) and the payload, every number big-endian
// whatever the host's order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Util/File.h"

// One value of T held in big-endian byte order: assigning a host value stores
// its bytes most significant first; reading converts back.
template <typename T>
class crossendian {
 public:
  crossendian() { std::memset(bytes, 0, sizeof bytes); }
  crossendian(T v) { *this = v; }
  crossendian& operator=(T v) {
    typedef std::make_unsigned_t<T> U;
    U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[sizeof(T) - 1 - i] = static_cast<unsigned char>(u >> (8 * i));
    return *this;
  }
  operator T() const { return Value(); }
  T Value() const {
    typedef std::make_unsigned_t<T> U;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>((u << 8) | bytes[i]);
    return static_cast<T>(u);
  }
  const unsigned char* Bytes() const { return bytes; }
  unsigned char* Bytes() { return bytes; }

 private:
  unsigned char bytes[sizeof(T)];
};

typedef crossendian<uint32_t> be_uint32;
typedef crossendian<uint64_t> be_uint64;
typedef crossendian<int32_t> be_int32;
typedef crossendian<int64_t> be_int64;

// Big-endian stores and loads at a byte position of a payload.
namespace BigEndian {
inline void PutU32(unsigned char* p, uint32_t v) {
  be_uint32 b(v);
  std::memcpy(p, b.Bytes(), 4);
}
inline void PutU64(unsigned char* p, uint64_t v) {
  be_uint64 b(v);
  std::memcpy(p, b.Bytes(), 8);
}
inline uint32_t GetU32(const unsigned char* p) {
  be_uint32 b;
  std::memcpy(b.Bytes(), p, 4);
  return b.Value();
}
inline uint64_t GetU64(const unsigned char* p) {
  be_uint64 b;
  std::memcpy(b.Bytes(), p, 8);
  return b.Value();
}
}  // namespace BigEndian

class BinaryEvent {
 public:
  static const uint32_t HEADER_LENGTH = 20;
  // The largest activity grid a trace carries (cells), and with it the
  // largest payload of any event: a grid's 8 bytes of size and its cells.
  static const uint32_t MAX_GRID_CELLS = 4096u * 4096u;
  static const uint32_t MAX_DATA_LENGTH = 8 + MAX_GRID_CELLS;

  BinaryEvent() : type(0u), cyc(0u), tid(0u), dataLength(0u), data(nullptr) {}
  BinaryEvent(const BinaryEvent&) = delete;
  BinaryEvent& operator=(const BinaryEvent&) = delete;
  ~BinaryEvent() { FreeData(); }

  // A fresh payload of n bytes (zeroed), replacing any earlier one.
  unsigned char* AllocateData(uint32_t n);
  void FreeData();

  // The header fields, then the payload, each as one write.
  File::FileStatus Write(File& f) const;
  // The header fields and the payload. A stated payload longer than any
  // event's is refused (ERROR) before anything is allocated.
  File::FileStatus Read(File& f);
  File::FileStatus ReadHeader(File& f);
  File::FileStatus ReadPayload(File& f);

  be_uint32 type;
  be_uint64 cyc;
  be_uint32 tid;
  be_uint32 dataLength;
  unsigned char* data;
};
