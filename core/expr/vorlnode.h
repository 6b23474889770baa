/* What the modules rely on of the outside expression layer: the node record
 * read by role, the pointer tags, the solver instance's fields and the four
 * calls into the layer.  The node layer itself (creation, hashing,
 * rewriting) belongs to the solver core; the modules only read these fields
 * and call these functions.
 *
 * Pointer tags: nodes are aligned to at least 4 bytes.  Bit 0 of a pointer
 * to a bit-vector node marks the inverted node; in parent links the two low
 * bits hold the child position (0, 1 or 2) at which the node is a child of
 * that parent.  Lambda and args nodes are never referenced inverted. */
#ifndef VORLANE_CORE_EXPR_VORLNODE_H
#define VORLANE_CORE_EXPR_VORLNODE_H

#include <stdint.h>
#include <stdio.h>

#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlPtrHashTable VorlPtrHashTable;
typedef struct VorlNode VorlNode;
typedef struct Vorl Vorl;
typedef struct VorlNodeMap VorlNodeMap;

/* Node kinds, the low 5 bits of a node's first byte. */
enum VorlNodeKind
{
  VORL_INVALID_NODE = 0,
  VORL_CONST_NODE   = 1,
  VORL_VAR_NODE     = 2,
  VORL_PARAM_NODE   = 3,
  VORL_SLICE_NODE   = 4,
  VORL_AND_NODE     = 5,
  VORL_BV_EQ_NODE   = 6, /* equality of bit-vectors */
  VORL_FUN_EQ_NODE  = 7, /* equality of functions / arrays */
  VORL_ADD_NODE     = 8,
  VORL_MUL_NODE     = 9,
  VORL_ULT_NODE     = 10,
  VORL_SLL_NODE     = 11,
  VORL_SRL_NODE     = 12,
  VORL_UDIV_NODE    = 13,
  VORL_UREM_NODE    = 14,
  VORL_CONCAT_NODE  = 15,
  VORL_APPLY_NODE   = 16,
  VORL_LAMBDA_NODE  = 17,
  VORL_BCOND_NODE   = 18,
  VORL_ARGS_NODE    = 19,
  VORL_UF_NODE      = 20,
  VORL_PROXY_NODE   = 21,
  VORL_NUM_NODE_KINDS = 22
};

/* An expression node, as far as the modules read it.  The node layer's
 * own record embeds this one and keeps the rest of a node's state (its
 * reference count, width, value, name, bindings) beside it; the modules
 * never see that part. */
struct VorlNode
{
  uint8_t kind;              /* low 5 bits: VorlNodeKind; high bits free */
  int32_t id;                /* positive, unique per node */
  int32_t arity;             /* number of children, at most 3 */
  VorlNode *e[3];            /* children, tagged by inversion */
  VorlNode *parent_head;     /* first parent link, tagged with a position */
  VorlNode *parent_tail;     /* last parent link; apply parents at the tail */
  VorlNode *parent_prev[3];  /* per child position: previous parent link */
  VorlNode *parent_next[3];  /* per child position: next parent link */
  int32_t upper;             /* slice: first bound (the upper bit) */
  int32_t lower;             /* slice: second bound (the lower bit) */
  int32_t chain_length;      /* lambda: lambdas in the chain starting here */
  VorlNode *bfs_link;        /* tagged: node a breadth-first search came from */
};

/* The solver instance.  The modules read and write only the fields before
 * `core`; `core` holds everything else of the instance, opaque here. */
struct Vorl
{
  VorlMemMgr *mm;                      /* the instance's memory manager */
  VorlMsg *msg;                        /* its verbosity message context */
  char *parse_error_msg;               /* copy of the last parse error, owned */
  FILE *apitrace;                      /* trace stream or null */
  int32_t apitrace_mode;               /* 1 plain file, 2 pipe to gzip */
  VorlPtrHashTable *parameterized_map; /* expression -> set of its params */
  int32_t vis_count;                   /* number of the next viewer file */
  int32_t path_number;                 /* printed by vorl_print_bfs_path */
  struct VorlCore *core;               /* the rest of the instance */
};

/* A map from nodes to nodes.  The modules read only its table, whose keys
 * are the source nodes and whose data cells hold their images. */
struct VorlNodeMap
{
  Vorl *vorl;              /* the instance whose nodes the map holds */
  VorlPtrHashTable *table; /* keys: source nodes; data cells: their images */
};

/* Tag helpers. */
static inline int
vorl_is_inverted_node (const VorlNode *n)
{
  return (int) ((uintptr_t) n & (uintptr_t) 1);
}

static inline VorlNode *
vorl_invert_node (const VorlNode *n)
{
  return (VorlNode *) ((uintptr_t) n ^ (uintptr_t) 1);
}

static inline VorlNode *
vorl_real_addr_node (const VorlNode *n)
{
  return (VorlNode *) ((uintptr_t) n & ~(uintptr_t) 3);
}

static inline int32_t
vorl_get_tag_node (const VorlNode *n)
{
  return (int32_t) ((uintptr_t) n & (uintptr_t) 3);
}

static inline VorlNode *
vorl_tag_node (const VorlNode *n, int32_t tag)
{
  return (VorlNode *) ((uintptr_t) n | (uintptr_t) tag);
}

/* Kind of a (possibly tagged) node pointer. */
static inline int32_t
vorl_node_kind (const VorlNode *n)
{
  return vorl_real_addr_node (n)->kind & 0x1F;
}

/* The node's id, negated when the pointer is inverted. */
static inline int32_t
vorl_get_id_node (const VorlNode *n)
{
  int32_t id = vorl_real_addr_node (n)->id;
  return vorl_is_inverted_node (n) ? -id : id;
}

/* Calls into the expression layer. */
VorlNode *vorl_copy_exp (Vorl *vorl, VorlNode *exp);
void vorl_release_exp (Vorl *vorl, VorlNode *exp);
VorlNode *vorl_param_cur_assignment (VorlNode *param);
void vorl_dump_vorl_node (Vorl *vorl, FILE *file, VorlNode *exp);

#ifdef __cplusplus
}
#endif

#endif
