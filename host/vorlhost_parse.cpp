// Stand-in option store, public vorlane_ functions and parser back ends.
#include "host/vorlhost_internal.hpp"

void
vorl_host_parse_fini (Vorl *vorl)
{
  (void) vorl;
}
