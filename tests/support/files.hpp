// Test support: a stream over a real file holding given bytes, a file read
// back whole, and the source tree that tests find shipped files in.  Every test runs with VORLANE_SOURCE_DIR naming the
// source tree (the test declaration sets it), so no test needs the path
// compiled in.
#ifndef VORLANE_TESTS_SUPPORT_FILES_HPP
#define VORLANE_TESTS_SUPPORT_FILES_HPP

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vorlane_test {

// A stream over a real temporary file holding `bytes`, at its start (any
// byte and any length work); null when none can be made.  The file goes
// when the stream is closed.
inline FILE *
file_holding (const std::string &bytes)
{
  FILE *f = std::tmpfile();
  if (!f) return nullptr;
  std::fwrite (bytes.data(), 1, bytes.size(), f);
  std::rewind (f);
  return f;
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
