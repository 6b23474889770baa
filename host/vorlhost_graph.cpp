// Stand-in graph extras: params, lambdas, the parameterized map, dumping.
#include "host/vorlhost_internal.hpp"

void
vorl_host_graph_fini (Vorl *vorl)
{
  (void) vorl;
}
