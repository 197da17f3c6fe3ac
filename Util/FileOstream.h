#pragma once
// A standard output stream that writes straight through to a File: it keeps
// no characters, so every piece inserted reaches the descriptor at once.

#include <ostream>
#include <streambuf>

#include "Util/File.h"

class FileOstreamBuf : public std::streambuf {
 public:
  explicit FileOstreamBuf(File& f) : file(f) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  File& file;
};

class FileOstream : public std::ostream {
 public:
  explicit FileOstream(File& f) : std::ostream(nullptr), buf(f) { rdbuf(&buf); }

 private:
  FileOstreamBuf buf;
};
