// The definitions of FileOstream.h. A standard output stream that writes
// straight through to a File.
#include "Util/FileOstream.h"

FileOstreamBuf::int_type FileOstreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return c;
  if (file.Write(traits_type::to_char_type(c)) != File::SUCCESS) return traits_type::eof();
  return c;
}

std::streamsize FileOstreamBuf::xsputn(const char* s, std::streamsize n) {
  size_t written = 0;
  if (file.Write(s, static_cast<size_t>(n), &written) != File::SUCCESS) return 0;
  return static_cast<std::streamsize>(written);
}
