/* Stand-in for the outside solver core: creating and deleting a solver
 * instance, and the node layer's constructors.  It exists so that the
 * modules can be built, run and tested without the real core; a real core
 * replaces this library at link time.  No module includes this header.
 *
 * Nodes are counted in the instance's memory manager; a node starts with
 * one reference for its creator, holds one reference on each child, and is
 * freed (unlinked from its children's parent lists first) when its count
 * drops to zero. */
#ifndef VORLANE_HOST_VORLHOST_H
#define VORLANE_HOST_VORLHOST_H

#include <stddef.h>
#include <stdint.h>

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new instance on a fresh memory manager, verbosity 0, no trace, no
 * parse error, vis_count and path_number 0, no parameterized_map. */
Vorl *vorl_host_new (void);
/* Releases everything the instance holds (assertions, nodes, maps, its
 * message context, the stored parse error), closes the trace by its mode,
 * and deletes the manager.  Returns the bytes the manager still counted
 * just before it was deleted: 0 when everything was balanced. */
uint64_t vorl_host_delete (Vorl *vorl);

/* The instance's verbosity setting, the one its message context reads. */
int32_t *vorl_host_verbosity (Vorl *vorl);

/* A node of any kind with the given children (tagged pointers; each gets
 * one more reference), linked into its children's parent lists (apply
 * parents at the tail, others at the head).  The caller holds the one
 * reference of the result. */
VorlNode *vorl_host_node (Vorl *vorl,
                          int32_t kind,
                          int32_t width,
                          int32_t arity,
                          VorlNode *c0,
                          VorlNode *c1,
                          VorlNode *c2);
/* A variable (kind var) of the given width; `symbol` may be null. */
VorlNode *vorl_host_var (Vorl *vorl, int32_t width, const char *symbol);
/* A constant whose value is a text of '0' and '1'; its width is the
 * text's length. */
VorlNode *vorl_host_const (Vorl *vorl, const char *bits);

/* The reference count of a (possibly tagged) node. */
int32_t vorl_host_refs (const VorlNode *exp);
/* The bit width of a (possibly tagged) node. */
int32_t vorl_host_width (const VorlNode *exp);
/* Bytes the instance's manager counts for one node (the node layer keeps
 * its own state beside the fields the modules read). */
size_t vorl_host_node_bytes (void);
/* Number of live nodes of the instance. */
int32_t vorl_host_num_nodes (Vorl *vorl);

#ifdef __cplusplus
}
#endif

#endif
