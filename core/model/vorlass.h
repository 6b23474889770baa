/* Assignment lists: the model values handed to API users as text.  A list
 * owns its elements and every text in them until the user gives a value
 * back or the list is deleted with release_all set.  Users hold plain
 * pointers -- the text of a bit-vector value, the index array of an array
 * value -- and the element lies directly in front of that pointer in the
 * same allocation, so finding it is address arithmetic, never a search.
 *
 * Invariants: the elements of a list form one doubly linked list in the
 * order of creation, from `first` to `last`, and `count` is its length.
 * All memory comes from the list's manager; exhaustion ends the process
 * there (see core/runtime/vorlmem.h).
 *
 * Releasing a value that is not in the list, releasing an array value with
 * another size than its own, and deleting a non-empty list with release_all
 * 0 are outside the contract; builds without NDEBUG stop at an assert where
 * the list's ends, its count or the element's neighbours show such a
 * misuse. */
#ifndef VORLANE_CORE_MODEL_VORLASS_H
#define VORLANE_CORE_MODEL_VORLASS_H

#include <stdint.h>

#include "core/runtime/vorlmem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlBvAssignment VorlBvAssignment;
typedef struct VorlBvAssignmentList VorlBvAssignmentList;
typedef struct VorlArrayAssignment VorlArrayAssignment;
typedef struct VorlArrayAssignmentList VorlArrayAssignmentList;

/* A bit-vector value.  One allocation: this header, then the NUL-terminated
 * text right behind it (header size + text length + 1 bytes). */
struct VorlBvAssignment
{
  char *clone_str;        /* text of this element's copy made by the latest
                             clone of its list, or null */
  VorlBvAssignment *prev; /* neighbour towards `first`, or null */
  VorlBvAssignment *next; /* neighbour towards `last`, or null */
};

struct VorlBvAssignmentList
{
  VorlMemMgr *mm;          /* manager of the record and all its elements */
  int32_t count;           /* number of elements reachable from `first` */
  VorlBvAssignment *first; /* oldest element, or null when empty */
  VorlBvAssignment *last;  /* newest element, or null when empty */
};

/* An array value.  One allocation: this header, then `size` index text
 * pointers, then at once `size` value text pointers.  Every text is a
 * separate vorl_strdup copy on the list's manager, owned by the element. */
struct VorlArrayAssignment
{
  char **clone_indices;      /* index array of this element's copy made by
                                the latest clone of its list, or null */
  char **clone_values;       /* value array of that copy, or null */
  int32_t size;              /* number of index/value pairs, >= 0 */
  VorlArrayAssignment *prev; /* neighbour towards `first`, or null */
  VorlArrayAssignment *next; /* neighbour towards `last`, or null */
};

struct VorlArrayAssignmentList
{
  VorlMemMgr *mm;             /* manager of the record and all its elements */
  int32_t count;              /* number of elements reachable from `first` */
  VorlArrayAssignment *first; /* oldest element, or null when empty */
  VorlArrayAssignment *last;  /* newest element, or null when empty */
};

/* ---- bit-vector values ---- */

VorlBvAssignmentList *vorl_new_bv_assignment_list (VorlMemMgr *mm);
/* A new list on `mm` with a copy of every element of `list`, in order; each
 * source element's `clone_str` is set to its copy's text. */
VorlBvAssignmentList *
vorl_clone_bv_assignment_list (VorlMemMgr *mm, VorlBvAssignmentList *list);
/* With release_all 0 only the record is freed: every element must have
 * been released before. */
void vorl_delete_bv_assignment_list (VorlBvAssignmentList *list,
                                     int release_all);

/* Appends a copy of `text`; the caller keeps its own. */
VorlBvAssignment *vorl_new_bv_assignment (VorlBvAssignmentList *list,
                                          const char *text);
char *vorl_get_bv_assignment_str (VorlBvAssignment *ass);
/* The element whose text is `text` (a pointer handed out by this module). */
VorlBvAssignment *vorl_get_bv_assignment (const char *text);
/* 1 if `ass` is an element of `list`, else 0; walks the list. */
int vorl_find_bv_assignment_dbg (VorlBvAssignmentList *list,
                                 VorlBvAssignment *ass);
/* Unlinks and frees the element of `text`; `text` must belong to `list`
 * (not searched: check with vorl_find_bv_assignment_dbg). */
void vorl_release_bv_assignment (VorlBvAssignmentList *list, const char *text);

/* ---- array values ---- */

VorlArrayAssignmentList *vorl_new_array_assignment_list (VorlMemMgr *mm);
/* A new list on `mm` with a copy of every element of `list`, in order; each
 * source element's `clone_indices` / `clone_values` are set to its copy's
 * arrays. */
VorlArrayAssignmentList *
vorl_clone_array_assignment_list (VorlMemMgr *mm,
                                  VorlArrayAssignmentList *list);
/* With release_all 0 only the record is freed: every element must have
 * been released before. */
void vorl_delete_array_assignment_list (VorlArrayAssignmentList *list,
                                        int release_all);

/* Appends an element holding copies of the `size` index and value texts;
 * the caller keeps its own arrays and texts. */
VorlArrayAssignment *vorl_new_array_assignment (VorlArrayAssignmentList *list,
                                                const char *const *indices,
                                                const char *const *values,
                                                int32_t size);
/* Stores the element's index array and value array. */
void vorl_get_array_assignment_indices_values (VorlArrayAssignment *ass,
                                               char ***indices,
                                               char ***values);
/* The element whose index array is `indices`. */
VorlArrayAssignment *vorl_get_array_assignment (char **indices);
/* 1 if `ass` is an element of `list`, else 0; walks the list. */
int vorl_find_array_assignment_dbg (VorlArrayAssignmentList *list,
                                    VorlArrayAssignment *ass);
/* Unlinks and frees the element of `indices` with its texts; `values` and
 * `size` must be that element's (as handed out), and it must belong to
 * `list` (not searched). */
void vorl_release_array_assignment (VorlArrayAssignmentList *list,
                                    char **indices,
                                    char **values,
                                    int32_t size);

#ifdef __cplusplus
}
#endif

#endif
