// Test support: streams over given bytes (in a real file, or in memory), a
// file read back whole, and the source tree that tests find shipped files
// in.  Every test runs with VORLANE_SOURCE_DIR naming the source tree (the
// test declaration sets it), so no test needs the path compiled in.
#ifndef VORLANE_TESTS_SUPPORT_FILES_HPP
#define VORLANE_TESTS_SUPPORT_FILES_HPP

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vorlane_test {

// A stream open for reading and writing over a real temporary file holding
// `bytes`, at its start (any byte and any length work); null when none can
// be made.  The bytes go in through the descriptor, so nothing has been done
// on the stream yet and the caller may still choose its buffer (setvbuf).
// The file goes when the stream is closed.
inline FILE *
file_holding (const std::string &bytes)
{
  FILE *f = std::tmpfile();
  if (!f) return nullptr;
  int fd = fileno (f);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write (fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::fclose (f);
      return nullptr;
    }
    done += static_cast<size_t> (n);
  }
  if (lseek (fd, 0, SEEK_SET) != 0) {
    std::fclose (f);
    return nullptr;
  }
  return f;
}

// A read-only in-memory stream over `bytes`, which must outlive it, for a
// reader that must meet a stream with no file behind it; an empty file
// stream for no bytes, since fmemopen wants a non-empty buffer.  Null when
// neither can be opened.
inline FILE *
memory_stream (std::string &bytes)
{
  return bytes.empty() ? file_holding ("")
                       : fmemopen (bytes.data(), bytes.size(), "r");
}

// Every byte of the file at `path`, or "" when it cannot be opened.
inline std::string
file_text (const std::filesystem::path &path)
{
  std::ifstream in (path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source tree, or an empty path when the environment does not name it
// (a test binary started by hand, outside the test runner).
inline std::filesystem::path
source_dir()
{
  const char *dir = std::getenv ("VORLANE_SOURCE_DIR");
  return dir ? dir : "";
}

} // namespace vorlane_test

#endif
