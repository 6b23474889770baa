// Located parse error messages from arbitrary bytes: a file name, a format
// made of ordinary characters and the conversions the parsers use (%c, %d,
// %u, %s, and the doubled percent sign, which this module also sizes), a
// line and a column (INT_MIN, INT_MAX and the digit-count edges among
// them), text arguments up to 1 MiB and names up to 64 KiB.  Each input is
// sized and built on a fresh manager and checked against a model written
// here, independent of printf: the sizing rule byte for byte, the text
// (cut where a %c of 0 ends it), the size bound (the sizing holds the
// whole text) for non-negative lines and columns, and the accounting:
// `allocated` grows by exactly the text's length + 1, the peak is the
// scratch buffer plus the copy, and vorl_freestr brings the count back.
// Any mismatch aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "tests/support/parse_error_calls.hpp"

namespace {

// Conversions one input may carry; later ones are turned into "%%".
constexpr size_t MAX_ARGS        = 6;
constexpr size_t MAX_NAME_REPEAT = 1024;    // names up to 64 bytes * 1024
constexpr uint32_t MAX_TEXT_ARG  = 1 << 20; // one text argument
constexpr size_t MAX_SLACK       = 64;      // extra bytes a caller may give

[[noreturn]] void
fail (const char *what, const std::string &detail)
{
  std::fprintf (stderr, "parse error message mismatch: %s\n%s\n", what,
                detail.c_str());
  std::abort();
}

using vorlane_test::build_sized;
using vorlane_test::sizing;

// One argument, of the type its conversion reads.
struct Arg
{
  enum Kind
  {
    INT,      // %c, %d
    UNSIGNED, // %u
    TEXT      // %s
  } kind;
  int i;         // INT
  unsigned u;    // UNSIGNED
  const char *s; // TEXT, may be null
};

// What the model expects of one input.
struct Expected
{
  size_t sizing;    // the sizing rule's result
  std::string text; // the whole expansion, a %c of 0 included
};

const int32_t INT_PICKS[]
    = { INT_MIN, INT_MIN + 1, -1000000000, -1,         0,      1,
        9,       10,          999999999,   1000000000, INT_MAX };
const uint32_t UNSIGNED_PICKS[] = { 0, 1, 9, 10, 2147483648u, UINT_MAX };
const char *const TEXT_PICKS[]  = { "", "x", "%d%s%", "(null)", "')'", "tok" };

int32_t
pick_int (FuzzedDataProvider &in)
{
  uint8_t k = in.ConsumeIntegral<uint8_t>();
  if (k < sizeof INT_PICKS / sizeof *INT_PICKS) return INT_PICKS[k];
  return in.ConsumeIntegral<int32_t>();
}

unsigned
pick_unsigned (FuzzedDataProvider &in)
{
  uint8_t k = in.ConsumeIntegral<uint8_t>();
  if (k < sizeof UNSIGNED_PICKS / sizeof *UNSIGNED_PICKS)
    return UNSIGNED_PICKS[k];
  return in.ConsumeIntegral<uint32_t>();
}

// The text of a %s argument; long ones are kept alive in `store`.
const char *
pick_text (FuzzedDataProvider &in, std::vector<std::string> &store)
{
  uint8_t k = in.ConsumeIntegral<uint8_t>() % 16;
  if (k == 0) return nullptr; // printed as "(null)" by both sides
  if (k < 1 + sizeof TEXT_PICKS / sizeof *TEXT_PICKS) return TEXT_PICKS[k - 1];
  if (k == 15) {
    uint32_t n = in.ConsumeIntegralInRange<uint32_t> (0, MAX_TEXT_ARG);
    store.emplace_back (n, static_cast<char> ('a' + n % 26));
  } else {
    std::string raw = in.ConsumeRandomLengthString (32);
    store.emplace_back (raw.c_str()); // up to its first NUL
  }
  return store.back().c_str();
}

// Makes the raw format one the parsers may pass (plus "%%"): a '%' that
// does not start a known conversion, or one beyond MAX_ARGS, becomes "%%".
// Records the arguments in order.
std::string
clean_format (const std::string &raw,
              FuzzedDataProvider &in,
              std::vector<Arg> &args,
              std::vector<std::string> &store)
{
  std::string fmt;
  for (size_t i = 0; i < raw.size() && raw[i]; i++) {
    char c = raw[i];
    if (c != '%') {
      fmt += c;
      continue;
    }
    char d     = i + 1 < raw.size() ? raw[i + 1] : '\0';
    bool known = d == 'c' || d == 'd' || d == 'u' || d == 's' || d == '%';
    if (!known || (d != '%' && args.size() == MAX_ARGS)) {
      fmt += "%%";
      continue;
    }
    fmt += c;
    fmt += d;
    i++;
    if (d == 'c')
      args.push_back ({ Arg::INT, in.ConsumeIntegral<uint8_t>(), 0, nullptr });
    else if (d == 'd')
      args.push_back ({ Arg::INT, pick_int (in), 0, nullptr });
    else if (d == 'u')
      args.push_back ({ Arg::UNSIGNED, 0, pick_unsigned (in), nullptr });
    else if (d == 's')
      args.push_back ({ Arg::TEXT, 0, 0, pick_text (in, store) });
  }
  return fmt;
}

// The model: the sizing rule and the expansion, without printf.
Expected
model (const char *name,
       int32_t line,
       int32_t column,
       const std::string &fmt,
       const std::vector<Arg> &args)
{
  Expected e{ std::strlen (name) + 25, std::string (name) };
  e.text += ":" + std::to_string (line);
  if (column > 0) e.text += ":" + std::to_string (column);
  e.text += ": ";
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    if (fmt[i] != '%') {
      e.sizing++;
      e.text += fmt[i];
      continue;
    }
    char d = fmt[++i];
    if (d == '%') {
      e.sizing++;
      e.text += '%';
      continue;
    }
    const Arg &a = args[next++];
    if (d == 'c') {
      e.sizing++;
      e.text += static_cast<char> (static_cast<unsigned char> (a.i));
    } else if (d == 'd') {
      e.sizing += 12;
      e.text += std::to_string (a.i);
    } else if (d == 'u') {
      e.sizing += 12;
      e.text += std::to_string (a.u);
    } else {
      const char *s = a.s ? a.s : "(null)";
      e.sizing += std::strlen (s);
      e.text += s;
    }
  }
  return e;
}

// One input: what the model expects and what the calls gave.
struct Run
{
  const char *name;
  int32_t line, column;
  const std::string &fmt;
  const Expected &expect;
  size_t slack;           // bytes given beyond the sizing's result
  VorlMemMgr *mm;         // fresh for the input
  size_t bytes = 0;       // the sizing's result
  char *text   = nullptr; // the built text, still held
};

// The two calls, with the arguments passed at their own types.  Kept to the
// calls alone: every argument-type pattern is an instantiation of its own,
// and the checks stay in one function below.
template <class... A>
void
call (Run &run, A... a)
{
  run.bytes = sizing (run.name, run.fmt.c_str(), a...);
  run.text  = build_sized (run.mm, run.bytes + run.slack, run.name, run.line,
                           run.column, run.fmt.c_str(), a...);
}

// Passes args[k...] after `a` at their own types, then makes the calls.
template <class... A>
void
call_with (Run &run, const std::vector<Arg> &args, size_t k, A... a)
{
  if constexpr (sizeof...(A) < MAX_ARGS) {
    if (k < args.size()) {
      const Arg &x = args[k];
      if (x.kind == Arg::INT) return call_with (run, args, k + 1, a..., x.i);
      if (x.kind == Arg::UNSIGNED)
        return call_with (run, args, k + 1, a..., x.u);
      return call_with (run, args, k + 1, a..., x.s);
    }
  }
  call (run, a...);
}

// The sizing, the text and the counters against the model.
void
check (const Run &run)
{
  const Expected &expect = run.expect;
  const std::string &fmt = run.fmt;
  if (run.bytes != expect.sizing)
    fail ("sizing", fmt + " gave " + std::to_string (run.bytes) + ", want "
                        + std::to_string (expect.sizing));
  if (run.line >= 0 && run.column >= 0 && run.bytes < expect.text.size() + 1)
    fail ("the size bound", fmt);
  if (!run.text) fail ("null text", fmt);
  std::string want = expect.text.c_str(); // a %c of 0 ends the text
  if (want != run.text)
    fail ("text", "got  " + std::string (run.text) + "\nwant " + want);
  VorlMemMgr *mm = run.mm;
  uint64_t kept  = std::strlen (run.text) + 1;
  size_t given   = run.bytes + run.slack;
  size_t scratch = std::max (given, expect.text.size() + 1);
  if (mm->allocated != kept) fail ("allocated", fmt);
  if (mm->max_allocated != scratch + kept) fail ("max_allocated", fmt);
  if (mm->sat_allocated || mm->sat_max_allocated) fail ("sat counters", fmt);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  FuzzedDataProvider in (data, size);
  std::string raw_name = in.ConsumeRandomLengthString (64);
  std::string name (raw_name.c_str()); // up to its first NUL
  std::string raw = in.ConsumeRandomLengthString (512);
  size_t repeat   = in.ConsumeIntegral<uint8_t>() == 0xff
                        ? in.ConsumeIntegralInRange<size_t> (1, MAX_NAME_REPEAT)
                        : 1;
  std::string long_name;
  for (size_t i = 0; i < repeat; i++)
    long_name += name;
  int32_t line   = pick_int (in);
  int32_t column = pick_int (in);
  size_t slack   = in.ConsumeIntegralInRange<size_t> (0, MAX_SLACK);

  std::vector<Arg> args;
  std::vector<std::string> store;
  store.reserve (MAX_ARGS); // c_str() pointers must not move
  std::string fmt = clean_format (raw, in, args, store);
  Expected expect = model (long_name.c_str(), line, column, fmt, args);
  Run run{ long_name.c_str(), line, column, fmt, expect, slack,
           vorl_new_mem_mgr() };
  call_with (run, args, 0);
  check (run);
  vorl_freestr (run.mm, run.text);
  if (run.mm->allocated != 0) fail ("allocated after vorl_freestr", fmt);
  vorl_delete_mem_mgr (run.mm);
  return 0;
}
