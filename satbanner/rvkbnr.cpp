/* SAT back-end banner.  The build data come from rvkbuild.h, which the
 * build writes into the build tree (see satbanner/CMakeLists.txt);
 * this file only lays them out.  Every banner line is the prefix, its
 * content and a newline. */
#include "satbanner/rvkbnr.h"

#include <cstdio>
#include <cstring>

#include "rvkbuild.h"

namespace {

const char VERSION_TEXT[] = RVK_RELEASE " " RVK_REVISION;

/* A wrapped line's budget is this width minus the prefix's length. */
const long WRAP_WIDTH = 78;

/* The end of the word starting at `p`: the next blank or the NUL. */
const char *
word_end (const char *p)
{
  while (*p && *p != ' ')
    p++;
  return p;
}

/* One wrapped line starting at word `start`; returns the end of the last
 * word taken.  The budget test is strict: a span of exactly `budget`
 * characters does not fit. */
const char *
take_words (const char *start, long budget)
{
  const char *end = word_end (start);
  while (*end) {
    const char *next = word_end (end + 1);
    if (next - start >= budget) break;
    end = next;
  }
  return end;
}

} // namespace

extern "C" {

void
rvkwrap (const char *options, const char *prefix, FILE *out)
{
  if (!prefix) prefix = "";
  long budget     = WRAP_WIDTH - (long)std::strlen (prefix);
  const char *pos = options ? options : "";
  for (;;) {
    const char *end = take_words (pos, budget);
    std::fputs (prefix, out);
    std::fwrite (pos, 1, (size_t)(end - pos), out);
    std::fputc ('\n', out);
    if (!*end) break;
    pos = end + 1;
  }
}

void
rvkbnr (const char *title, const char *prefix, FILE *out)
{
  if (!prefix) prefix = "";
  std::fprintf (out, "%s%s\n", prefix, title);
  std::fprintf (out, "%s\n", prefix);
  std::fprintf (out, "%sVersion %s %s\n", prefix, RVK_RELEASE, RVK_REVISION);
  std::fprintf (out, "%s\n", prefix);
  std::fprintf (out, "%s%s\n", prefix, RVK_COPYRIGHT_1);
  std::fprintf (out, "%s%s\n", prefix, RVK_COPYRIGHT_2);
  std::fprintf (out, "%s\n", prefix);
  std::fprintf (out, "%sreleased %s\n", prefix, RVK_RELEASED);
  std::fprintf (out, "%scompiled %s\n", prefix, RVK_COMPILED);
  std::fprintf (out, "%s\n", prefix);
  std::fprintf (out, "%s%s\n", prefix, RVK_COMPILER);
  rvkwrap (RVK_CFLAGS, prefix, out);
  std::fprintf (out, "%s%s\n", prefix, RVK_OS);
  std::fprintf (out, "%s\n", prefix);
  std::fflush (out);
}

const char *
rvkversion (void)
{
  return VERSION_TEXT;
}

} // extern "C"
