// The parse driver's format detection over arbitrary input, with the
// stand-in back ends, against a model of the detection rule written as a
// scan over the whole input (positions, not a byte loop).  The first byte
// picks the file name and whether the back end fails; the rest is the
// stream, a real temporary file.  For every input the chosen back end, the
// prefix handed over, the bytes the back end saw, the announcement and
// summary lines, the result, the error text and the instance's byte count
// must match the model; any mismatch aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/input/vorlparse.h"
#include "host/vorlhost.h"
#include "host/vorlhost_parse.h"

namespace {

const char *const NAMES[] = {
  "p",           "p.vorl", "p.smt2", "p.VORL",     "p.smt",   "p.vorl.gz",
  "vorl",        ".vorl",  "",       "dir/x.smt2", "x.smt2 ", "a.vorlx",
  "p.smt2.vorl", ".smt2",  "smt2",   "p.Smt2",
};
constexpr size_t NUM_NAMES = sizeof NAMES / sizeof NAMES[0];

const char ERROR_TEXT[] = "p:1:1: scripted failure";

struct Detection
{
  int32_t backend;
  std::string announcement;
  std::string prefix; // bytes handed to the back end before the stream
  size_t consumed;    // stream bytes that detection read
};

bool
ends_with (const std::string &s, const char *suffix)
{
  size_t n = std::strlen (suffix);
  return s.size() >= n && s.compare (s.size() - n, n, suffix) == 0;
}

bool
is_blank (unsigned char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The rule: by suffix, else by the first two significant bytes, skipping
// blanks and ';' comments; a zero byte, a 0xFF byte or the end first means
// VORL.  The end is kept as 0xFF, except inside a comment, where neither
// the end nor a 0xFF byte is kept.
Detection
detect_model (const std::string &name, const std::string &in)
{
  if (ends_with (name, ".vorl")) return { VORL_HOST_BACKEND_VORL, "", "", 0 };
  if (ends_with (name, ".smt2")) return { VORL_HOST_BACKEND_SMT2, "", "", 0 };
  const std::string VORL_TEXT = "assuming VORL input";
  size_t n = in.size(), i = 0, significant = 0, first = 0;
  while (significant < 2) {
    if (i == n) return { VORL_HOST_BACKEND_VORL, VORL_TEXT, in + '\xFF', n };
    unsigned char c = static_cast<unsigned char> (in[i]);
    if (c == 0x00 || c == 0xFF)
      return { VORL_HOST_BACKEND_VORL, VORL_TEXT, in.substr (0, i + 1), i + 1 };
    if (c == ';') {
      size_t nl = in.find ('\n', i), ff = in.find ('\xFF', i);
      if (ff < nl) // a 0xFF byte before the newline, or before the end
        return { VORL_HOST_BACKEND_VORL, VORL_TEXT, in.substr (0, ff), ff + 1 };
      if (nl == std::string::npos)
        return { VORL_HOST_BACKEND_VORL, VORL_TEXT, in, n };
      i = nl + 1;
      continue;
    }
    if (!is_blank (c) && significant++ == 0) first = i;
    i++;
  }
  std::string prefix = in.substr (0, i);
  if (in[first] != '(') return { VORL_HOST_BACKEND_VORL, VORL_TEXT, prefix, i };
  if (in[i - 1] == 'b')
    return { VORL_HOST_BACKEND_SMT1, "assuming SMT-LIB v1 input", prefix, i };
  return { VORL_HOST_BACKEND_SMT2, "assuming SMT-LIB v2 input", prefix, i };
}

[[noreturn]] void
fail (const char *what, const std::string &got, const std::string &want)
{
  std::fprintf (stderr, "vorlparse_fuzz: %s\n  got:  [%s]\n  want: [%s]\n",
                what, got.c_str(), want.c_str());
  std::abort();
}

void
expect (bool ok, const char *what)
{
  if (!ok) fail (what, "", "");
}

void
expect_eq (const std::string &got, const std::string &want, const char *what)
{
  if (got != want) fail (what, got, want);
}

// Reads a whole file descriptor from its start.
std::string
contents_of (int fd)
{
  std::string out;
  char buf[4096];
  ssize_t got;
  for (off_t at = 0; (got = pread (fd, buf, sizeof buf, at)) > 0; at += got)
    out.append (buf, static_cast<size_t> (got));
  return out;
}

void
rewrite (FILE *f, const uint8_t *data, size_t size)
{
  std::rewind (f);
  if (ftruncate (fileno (f), 0) != 0) std::abort();
  if (size && std::fwrite (data, 1, size, f) != size) std::abort();
  if (std::fflush (f) != 0) std::abort();
  std::rewind (f);
}

// One instance, one stream file and one file standing in for standard
// output, for the whole run; messages go to that file so they can be
// compared.
struct Bench
{
  Vorl *vorl;
  uint64_t base; // the instance's bytes before any parse
  FILE *stream;
  FILE *out;

  Bench()
  {
    vorl = vorl_host_new();
    vorl_host_set_opt_val (vorl, "verbosity", 1);
    base   = vorl->mm->allocated;
    stream = std::tmpfile();
    out    = std::tmpfile();
    if (!stream || !out) std::abort();
    std::fflush (stdout);
    if (dup2 (fileno (out), STDOUT_FILENO) < 0) std::abort();
  }
};

std::string
message_lines (const Detection &d, bool failed)
{
  std::string text = "[vorlparse] " + d.announcement + "\n";
  if (!failed)
    text += "[vorlparse] parsed 0 inputs and 0 outputs\n"
            "[vorlparse] logic QF_BV\n"
            "[vorlparse] status unknown\n";
  return text;
}

std::string
recorded (const char *(*get) (Vorl *, size_t *), Vorl *vorl)
{
  size_t len;
  const char *p = get (vorl, &len);
  return std::string (p, len);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static Bench bench;
  if (size == 0) return 0;
  Vorl *vorl       = bench.vorl;
  std::string name = NAMES[data[0] % NUM_NAMES];
  bool failing     = data[0] & 0x80;
  std::string in
      = std::string (reinterpret_cast<const char *> (data + 1), size - 1);
  Detection want = detect_model (name, in);
  vorl_host_parse_set_error (vorl, failing ? ERROR_TEXT : nullptr);
  rewrite (bench.stream, data + 1, size - 1);
  if (lseek (STDOUT_FILENO, 0, SEEK_SET) != 0
      || ftruncate (STDOUT_FILENO, 0) != 0)
    std::abort();

  char *err      = reinterpret_cast<char *> (&err);
  int32_t status = -1;
  int32_t result = vorl_parse (vorl, bench.stream, name.c_str(), &err, &status);

  expect (vorl_host_parse_backend (vorl) == want.backend, "back end");
  expect (vorl_host_parse_prefix_given (vorl) == 1, "no prefix record");
  expect_eq (recorded (vorl_host_parse_prefix, vorl), want.prefix, "prefix");
  expect_eq (recorded (vorl_host_parse_bytes, vorl),
             want.prefix + in.substr (want.consumed), "bytes seen");
  expect_eq (vorl_host_parse_file_name (vorl), name, "file name");
  expect_eq (contents_of (STDOUT_FILENO), message_lines (want, failing),
             "messages");
  expect (status == 0, "status");
  if (failing) {
    expect (result == 1, "result of a failed parse");
    expect (err && err == vorl->parse_error_msg, "error pointer");
    expect_eq (err, ERROR_TEXT, "error text");
  } else {
    expect (result == 0, "result");
    expect (err == nullptr, "error pointer after success");
  }
  uint64_t stored
      = vorl->parse_error_msg ? std::strlen (vorl->parse_error_msg) + 1 : 0;
  expect (vorl->mm->allocated == bench.base + stored, "bytes left");
  expect (vorl_host_parse_resets (vorl) == vorl_host_parse_inits (vorl),
          "parser not reset");
  return 0;
}
