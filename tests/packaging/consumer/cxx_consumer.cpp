// A C++ program against the installed headers and archives: the parse
// driver over the stand-in solver core (the two call each other, so they
// are linked as one group), and the second solver's debug tags over its
// stand-in core.  Exits 0 when every result is right.
#include <cstdint>
#include <cstdio>

#include "core/input/vorlparse.h"
#include "frontend2/debug.h"
#include "host/vorlhost.h"
#include "host/vorlhost_parse.h"

namespace {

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

} // namespace

int
main()
{
  bool ok = check_parse() && check_debug_tags();
  finalize_debug();
  std::printf ("c++ consumer %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
