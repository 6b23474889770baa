// The stand-in instance's private part, shared by the stand-in's files.
// Each area of the stand-in keeps its own state behind one pointer and frees
// it in its fini hook, which vorl_host_delete calls.
#ifndef VORLANE_HOST_VORLHOST_INTERNAL_HPP
#define VORLANE_HOST_VORLHOST_INTERNAL_HPP

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "host/vorlhost.h"

// The stand-in's node: the record the modules read, then the node layer's
// own state.  `node` comes first, so a node and its host record share one
// address and either converts to the other.
struct VorlHostNode
{
  VorlNode node;                    // what the modules read
  int32_t refs;                     // external plus parent references
  int32_t width;                    // bit width (1 for Boolean nodes)
  char *bits;                       // const: value as '0'/'1' text, owned
  char *symbol;                     // var, param, uf: name or null, owned
  VorlNode *assignment;             // param: current binding, tagged, or null
  VorlHostNode *live_prev;          // list of live nodes: previous
  VorlHostNode *live_next;          // list of live nodes: next
};

static_assert (std::is_standard_layout_v<VorlHostNode>,
               "a node and its host record must share one address");

// The host record of a (possibly tagged) node pointer.
inline VorlHostNode *
vorl_host_of (const VorlNode *n)
{
  return reinterpret_cast<VorlHostNode *> (vorl_real_addr_node (n));
}

struct VorlCore
{
  int32_t verbosity   = 0;                // the setting msg->verbosity reads
  int32_t next_id     = 1;                // id of the next node
  int32_t num_live    = 0;                // nodes not yet freed
  VorlHostNode *live_head = nullptr;      // list through live_prev/live_next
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
