// The VORL reader's byte source: the bytes it shows are exactly what the
// next getc calls return, consuming some takes them from the stream, and a
// stream with nothing buffered (or a build or C library without a view)
// shows 0 bytes and a null pointer, whatever the pointer held before.
#include "core/input/vorlfmt_source.hpp"
#include "tests/input/vorlfmt_model.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

#if defined(__GLIBC__)
const bool HAS_VIEW = !VORLANE_READER_GETC;
#else
const bool HAS_VIEW = false;
#endif

const char STALE[] = "a view left from before";

// 200 bytes that differ from their neighbours.
std::string
numbered_bytes()
{
  std::string s;
  for (int i = 0; i < 200; i++)
    s += static_cast<char> ('A' + i % 50);
  return s;
}

TEST (VorlfmtSource, ViewIsWhatTheNextGetcCallsReturn)
{
  const std::string text = numbered_bytes();
  FILE *f                = vorlane_test::file_holding (text);
  ASSERT_NE (f, nullptr);
  ASSERT_EQ (std::getc (f), text[0]); /* fills the buffer */
  const char *bytes = STALE;
  size_t n          = vorl_source_buffered (f, &bytes);
  if (!HAS_VIEW) {
    EXPECT_EQ (n, 0u);
    EXPECT_EQ (bytes, nullptr);
    vorl_source_consume (f, 0);
    EXPECT_EQ (std::getc (f), text[1]);
    std::fclose (f);
    return;
  }
  ASSERT_EQ (n, 199u);
  EXPECT_EQ (std::string (bytes, n), text.substr (1));
  vorl_source_consume (f, 10);
  EXPECT_EQ (std::getc (f), text[11]);
  EXPECT_EQ (vorl_source_buffered (f, &bytes), 188u);
  EXPECT_EQ (std::string (bytes, 188), text.substr (12));
  vorl_source_consume (f, 188);
  EXPECT_EQ (std::getc (f), EOF);
  EXPECT_TRUE (std::feof (f));
  std::fclose (f);
}

TEST (VorlfmtSource, NothingBufferedGivesZeroAndANullPointer)
{
  struct Case
  {
    const char *name;
    std::function<FILE *()> open; /* a stream with nothing to show */
  };
  const std::string text = numbered_bytes();
  const Case cases[]     = {
    { "a file not read yet", [&] { return vorlane_test::file_holding (text); } },
    { "an empty file", [] { return vorlane_test::file_holding (""); } },
    { "a file read to its end",
      [&] {
        FILE *f = vorlane_test::file_holding (text);
        while (f && std::getc (f) != EOF) {
        }
        return f;
      } },
    { "an unbuffered stream after a read",
      [&] {
        FILE *f = vorlane_test::file_holding (text);
        if (f) std::setvbuf (f, nullptr, _IONBF, 0);
        if (f) std::getc (f);
        return f;
      } },
    { "a stream with output pending",
      [] {
        FILE *f = vorlane_test::file_holding ("");
        if (f) std::fputs ("1 var \n", f);
        return f;
      } },
  };
  for (const Case &c : cases) {
    FILE *f = c.open();
    ASSERT_NE (f, nullptr) << c.name;
    const char *bytes = STALE;
    EXPECT_EQ (vorl_source_buffered (f, &bytes), 0u) << c.name;
    EXPECT_EQ (bytes, nullptr) << c.name;
    std::fclose (f);
  }
}

} // namespace
