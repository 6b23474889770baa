/* Sort unique table of the solver core.  Every distinct sort exists once per
 * table and is shared by reference count, so sorts compare by pointer.  A
 * composite sort holds one counted reference per component position (a
 * tuple naming one sort twice holds two); a tuple owns its `elements` array.
 * Composite sorts are hashed and compared through the ids of their
 * components only, never by descending into them.
 *
 * Invariants: every live sort lies in exactly one chain, the one its hash
 * selects for the current `size`; no two live sorts are equal; `size` is a
 * power of two (at most 2^30 through growth); `num_elements` counts the
 * sorts in the chains; `id_table` entry i is the live sort with id i or null
 * once it was released, its count is the number of sorts ever created, ids
 * are never reused and the id table never shrinks.
 *
 * The hash, in wrapping 32-bit arithmetic with mask = size - 1: the Boolean
 * sort 0; a bit-vector sort (width * 444555667) & mask; the other kinds take
 * two numbers x and y (array and list: the ids of the first and the second
 * component; function: of the domain and the codomain; tuple: the sums of
 * the element ids at even and at odd positions, or the hash 0 with no
 * elements) and give (x * 444555667) & mask when y is 0, else
 * ((x * 444555667 + y) * 123123137) & mask.
 *
 * The table record itself is created and deleted by the solver core; this
 * module only looks up, creates, copies and releases sorts in it.  All
 * memory goes through the table's manager.  A reference count that would
 * pass 2147483647 prints "[vorlsort] inc_sort_ref_counter: Sort reference
 * counter overflow" on standard output and exits with status 1.
 *
 * Callers never release a sort more often than they copied it, never hand
 * one table's sort to another table, and never pass a record whose kind is
 * not one of the six.  Builds without NDEBUG stop at an assert that names
 * such a misuse; release builds do not check. */
#ifndef VORLANE_CORE_SORTS_VORLSORT_H
#define VORLANE_CORE_SORTS_VORLSORT_H

#include <stdint.h>

#include "core/runtime/vorlmem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kind of a sort; 0 is not a kind. */
typedef int32_t VorlSortKind;

enum
{
  VORL_SORT_BOOL   = 1,
  VORL_SORT_BITVEC = 2,
  VORL_SORT_ARRAY  = 3,
  VORL_SORT_LST    = 4,
  VORL_SORT_FUN    = 5,
  VORL_SORT_TUPLE  = 6
};

typedef struct VorlSort VorlSort;
typedef struct VorlSortUniqueTable VorlSortUniqueTable;

/* Kind-specific parts.  They are named types (not nested anonymous ones)
 * so that the union below is portable C11 and C++. */
struct VorlBitVecSort
{
  int32_t width; /* used unchanged, even when not positive */
};

struct VorlArraySort
{
  VorlSort *index;   /* counted reference */
  VorlSort *element; /* counted reference */
};

struct VorlLstSort
{
  VorlSort *head; /* counted reference */
  VorlSort *tail; /* counted reference */
};

struct VorlFunSort
{
  int32_t arity;      /* arity given when the sort was created */
  VorlSort *domain;   /* counted reference: the argument sort (arity 1) or
                         the tuple sort of the arguments */
  VorlSort *codomain; /* counted reference */
};

struct VorlTupleSort
{
  int32_t num_elements; /* number of element positions; 0 or less: none */
  VorlSort **elements;  /* owned array of num_elements counted references;
                           null when num_elements <= 0 */
};

struct VorlSort
{
  VorlSortKind kind; /* one of VORL_SORT_BOOL .. VORL_SORT_TUPLE; selects
                        the member of the union below */
  int32_t id;        /* sorts the table created before this one; never reused */
  int32_t refs;      /* 1 .. 2147483647 while the sort is alive */
  VorlSort *next;    /* next sort in the same hash chain, or null */
  VorlSortUniqueTable *table; /* the table that created the sort */
  union
  {
    struct VorlBitVecSort bitvec; /* VORL_SORT_BITVEC */
    struct VorlArraySort array;   /* VORL_SORT_ARRAY */
    struct VorlLstSort lst;       /* VORL_SORT_LST */
    struct VorlFunSort fun;       /* VORL_SORT_FUN */
    struct VorlTupleSort tuple;   /* VORL_SORT_TUPLE */
  };
};

struct VorlSortUniqueTable
{
  int32_t size;         /* number of buckets: a power of two, at least 1 */
  int32_t num_elements; /* number of live sorts */
  VorlSort **chains;    /* `size` bucket heads */
  VorlMemMgr *mm;       /* every allocation of the table and its sorts */
  struct
  {
    VorlSort **start; /* entry i: the live sort with id i, or null */
    VorlSort **top;   /* one past the last id handed out */
    VorlSort **end;   /* one past the allocated capacity */
  } id_table;
};

/* Constructors: each returns the sort and hands one reference to the
 * caller, to be given back with vorl_release_sort.  Argument sorts are not
 * consumed; a new sort takes references of its own on its components.
 * Nothing is validated: widths, arities and counts are used unchanged. */
VorlSort *vorl_bool_sort (VorlSortUniqueTable *table);
VorlSort *vorl_bitvec_sort (VorlSortUniqueTable *table, int32_t width);
VorlSort *vorl_array_sort (VorlSortUniqueTable *table,
                           VorlSort *index,
                           VorlSort *element);
VorlSort *
vorl_lst_sort (VorlSortUniqueTable *table, VorlSort *head, VorlSort *tail);
/* Arity 1 (or less) uses domain[0] itself as the domain; arity 2 or more
 * uses the tuple sort of the `arity` argument sorts.  A sort that already
 * exists keeps the arity it was created with. */
VorlSort *vorl_fun_sort (VorlSortUniqueTable *table,
                         VorlSort *const *domain,
                         int32_t arity,
                         VorlSort *codomain);
/* The caller's array is only read; the sort keeps a copy. */
VorlSort *vorl_tuple_sort (VorlSortUniqueTable *table,
                           VorlSort *const *elements,
                           int32_t num_elements);

/* Adds one reference and returns the same sort. */
VorlSort *vorl_copy_sort (VorlSort *sort);
/* Gives back one reference; the last one removes the sort from the table,
 * releases its components (depth first, in component order) and frees it. */
void vorl_release_sort (VorlSortUniqueTable *table, VorlSort *sort);

#ifdef __cplusplus
}
#endif

#endif
