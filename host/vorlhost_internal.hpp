// The stand-in instance's private part, shared by the stand-in's files.
// Each area of the stand-in keeps its own state behind one pointer and frees
// it in its fini hook, which vorl_host_delete calls.
#ifndef VORLANE_HOST_VORLHOST_INTERNAL_HPP
#define VORLANE_HOST_VORLHOST_INTERNAL_HPP

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/vorlhost.h"

struct VorlCore
{
  int32_t verbosity   = 0;                // the setting msg->verbosity reads
  int32_t next_id     = 1;                // id of the next node
  int32_t num_live    = 0;                // nodes not yet freed
  VorlNode *live_head = nullptr;          // list through live_prev/live_next
  std::map<std::string, int32_t> options; // option store
  std::vector<VorlNode *> assertions;     // asserted nodes, one ref each
  void *parse_state = nullptr;            // back-end script (parse area)
  void *graph_state = nullptr;            // graph area's extras
};

inline VorlCore *
vorl_host_core (Vorl *vorl)
{
  return vorl->core;
}

// Fini hooks of the stand-in's areas, called by vorl_host_delete before the
// remaining nodes are freed.
void vorl_host_parse_fini (Vorl *vorl);
void vorl_host_graph_fini (Vorl *vorl);
// A leaf node of the given kind carrying a copy of `symbol` (may be null).
VorlNode *vorl_host_symbol_node (Vorl *vorl,
                                 int32_t kind,
                                 int32_t width,
                                 const char *symbol);
// Frees every node still live, whatever its count (used at deletion).
void vorl_host_free_all_nodes (Vorl *vorl);

#endif
