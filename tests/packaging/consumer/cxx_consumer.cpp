// A C++ program against the installed headers and archives: the model
// reader and the version header (which must name EXPECTED_VERSION); with
// CONSUMER_STANDINS also the parse driver over the stand-in solver core (the
// two call each other, so they are linked as one group) and the second
// solver's debug tags over its stand-in core.  Exits 0 when every result is
// right.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/input/vorlfmt.h"
#include "core/runtime/vorlversion.h"
#ifdef CONSUMER_STANDINS
#include "core/input/vorlparse.h"
#include "frontend2/debug.h"
#include "host/vorlhost.h"
#include "host/vorlhost_parse.h"
#endif

namespace {

bool
check_version()
{
  std::string numbers = std::to_string (VORLANE_VERSION_MAJOR) + "."
                        + std::to_string (VORLANE_VERSION_MINOR) + "."
                        + std::to_string (VORLANE_VERSION_PATCH);
  return numbers == VORLANE_VERSION_STRING
         && std::string (VORLANE_VERSION_STRING) == EXPECTED_VERSION;
}

bool
check_reader()
{
  std::FILE *f = std::tmpfile();
  if (!f) return false;
  std::fputs ("1 var 2 zero \n", f);
  std::rewind (f);
  VorlFormatReader *r = new_vorl_format_reader();
  bool ok             = read_vorl_format_lines (r, f) != nullptr;
  delete_vorl_format_reader (r);
  std::fclose (f);
  return ok;
}

#ifdef CONSUMER_STANDINS

bool
check_parse()
{
  Vorl *vorl           = vorl_host_new();
  const int32_t widths[] = { 1, 8 };
  vorl_host_parse_set_outputs (vorl, 2, widths);
  std::FILE *f = std::tmpfile();
  if (!f) return false;
  std::fputs ("1 var \n", f);
  std::rewind (f);
  char *error    = nullptr;
  int32_t status = -1;
  int32_t result = vorl_parse (vorl, f, "model.vorl", &error, &status);
  std::fclose (f);
  bool ok = result == 0 && error == nullptr
            && vorl_host_parse_backend (vorl) == VORL_HOST_BACKEND_VORL
            && vorl_host_num_assertions (vorl) == 2;
  return vorl_host_delete (vorl) == 0 && ok;
}

bool
check_debug_tags()
{
  enable_debug ("consumer");
  bool ok = is_debug_enabled ("consumer") && !is_debug_enabled ("other");
  finalize_debug();
  return ok && !is_debug_enabled ("consumer");
}
#endif

} // namespace

int
main()
{
  bool ok = check_version() && check_reader();
#ifdef CONSUMER_STANDINS
  ok = ok && check_parse() && check_debug_tags();
  finalize_debug();
#endif
  std::printf ("c++ consumer %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
