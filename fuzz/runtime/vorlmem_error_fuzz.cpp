// Located parse error messages from arbitrary bytes: a file name, a format
// made of ordinary characters and the conversions the parsers use (%c, %d,
// %u, %s, and the doubled percent sign, which this module also sizes), a
// line and a column (INT_MIN, INT_MAX and the digit-count edges among
// them), text arguments up to 1 MiB and names up to 64 KiB.  Each input is
// sized and built on a fresh manager and checked against a model written
// here, independent of printf: the sizing rule byte for byte, the text
// (cut where a %c of 0 ends it), the Part's bound for non-negative lines
// and columns, and the accounting: `allocated` grows by exactly the text's
// length + 1, the peak is the scratch buffer plus the copy, and
// vorl_freestr brings the count back.  Any mismatch aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"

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

size_t
sizing (const char *name, const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  size_t bytes = vorl_parse_error_message_length (name, fmt, ap);
  va_end (ap);
  return bytes;
}

char *
build (VorlMemMgr *mm,
       const char *name,
       int32_t line,
       int32_t column,
       const char *fmt,
       size_t bytes,
       ...)
{
  va_list ap;
  va_start (ap, bytes);
  char *text
      = vorl_parse_error_message (mm, name, line, column, fmt, ap, bytes);
  va_end (ap);
  return text;
}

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

// Makes the raw format one the Part allows (plus "%%"): a '%' that does not
// start a known conversion, or one beyond MAX_ARGS, becomes "%%".  Records
// the arguments in order.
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

// One input's checks, with the arguments passed at their own types.
struct Run
{
  const char *name;
  int32_t line, column;
  const std::string &fmt;
  const Expected &expect;
  size_t slack;

  template <class... A>
  void
  go (A... a) const
  {
    size_t bytes = sizing (name, fmt.c_str(), a...);
    if (bytes != expect.sizing)
      fail ("sizing", fmt + " gave " + std::to_string (bytes) + ", want "
                          + std::to_string (expect.sizing));
    if (line >= 0 && column >= 0 && bytes < expect.text.size() + 1)
      fail ("the size bound", fmt);

    VorlMemMgr *mm = vorl_new_mem_mgr();
    bytes += slack;
    char *text = build (mm, name, line, column, fmt.c_str(), bytes, a...);
    if (!text) fail ("null text", fmt);
    std::string want = expect.text.c_str(); // a %c of 0 ends the text
    if (want != text)
      fail ("text", "got  " + std::string (text) + "\nwant " + want);
    uint64_t kept = std::strlen (text) + 1;
    size_t scratch
        = bytes > expect.text.size() + 1 ? bytes : expect.text.size() + 1;
    if (mm->allocated != kept) fail ("allocated", fmt);
    if (mm->max_allocated != scratch + kept) fail ("max_allocated", fmt);
    if (mm->sat_allocated || mm->sat_max_allocated) fail ("sat counters", fmt);
    vorl_freestr (mm, text);
    if (mm->allocated != 0) fail ("allocated after vorl_freestr", fmt);
    vorl_delete_mem_mgr (mm);
  }
};

// Passes args[k...] after `a` at their own types, then runs the checks.
template <class... A>
void
call_with (const Run &run, const std::vector<Arg> &args, size_t k, A... a)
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
  run.go (a...);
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
  Run run{ long_name.c_str(), line, column, fmt, expect, slack };
  call_with (run, args, 0);
  return 0;
}
