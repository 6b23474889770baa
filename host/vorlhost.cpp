// Stand-in solver instance: construction and deletion.  The instance owns
// its memory manager, message context, stored parse error, trace stream,
// nodes and maps; deletion gives all of it back before the manager goes.
#include <cstdio>
#include <cstdlib>

#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"
#include "core/trace/vorltrapi.h"
#include "host/vorlhost_internal.hpp"

extern "C" {

Vorl *
vorl_host_new (void)
{
  Vorl *vorl = static_cast<Vorl *> (std::calloc (1, sizeof *vorl));
  if (!vorl) std::abort ();
  vorl->core = new VorlCore ();
  vorl->mm   = vorl_new_mem_mgr ();
  vorl->msg  = vorl_new_vorl_msg (vorl->mm, &vorl->core->verbosity);
  return vorl;
}

uint64_t
vorl_host_delete (Vorl *vorl)
{
  VorlCore *core = vorl->core;
  for (VorlNode *n : core->assertions) vorl_release_exp (vorl, n);
  core->assertions.clear ();
  vorl_host_parse_fini (vorl);
  vorl_host_graph_fini (vorl);
  vorl_host_free_all_nodes (vorl);
  vorl_close_apitrace (vorl);
  vorl_freestr (vorl->mm, vorl->parse_error_msg);
  vorl_delete_vorl_msg (vorl->msg);
  uint64_t left = vorl->mm->allocated;
  vorl_delete_mem_mgr (vorl->mm);
  delete core;
  std::free (vorl);
  return left;
}

int32_t *
vorl_host_verbosity (Vorl *vorl)
{
  return &vorl->core->verbosity;
}

}  // extern "C"
