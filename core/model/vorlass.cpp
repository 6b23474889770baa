/* Assignment lists.  Both kinds share one linking discipline: an element is
 * appended at `last` and unlinked through its own `prev`/`next`, so append
 * and release are constant time.  Every free states exactly the size that
 * was allocated: header + strlen + 1 for a bit-vector element (the text is
 * never changed after it is copied in), header + 2 * size pointers for an
 * array element, strlen + 1 for each array text (vorl_freestr).
 *
 * Builds without NDEBUG check the list's ends and count at every link and
 * unlink, and stop at the misuses the contract rules out: releasing from an
 * empty list or an element whose neighbours say it is not in this list,
 * releasing an array value with another size or value array than its own,
 * and deleting a list that still holds elements without release_all. */
#include "core/model/vorlass.h"

#include <cassert>
#include <cstring>

#include "core/containers/vorllist.hpp"

namespace {

/* The text lies right behind the header; the user's pointer is that text. */
inline char *
bv_text (VorlBvAssignment *ass)
{
  return reinterpret_cast<char *> (ass + 1);
}

inline size_t
bv_bytes (const char *text)
{
  return sizeof (VorlBvAssignment) + std::strlen (text) + 1;
}

inline char **
array_indices (VorlArrayAssignment *ass)
{
  return reinterpret_cast<char **> (ass + 1);
}

inline size_t
array_bytes (int32_t size)
{
  return sizeof (VorlArrayAssignment) + 2 * (size_t)size * sizeof (char *);
}

/* A count that is not negative, and list ends that agree with it.  For
 * asserts only. */
template <typename List>
[[maybe_unused]] bool
ends_agree (const List *list)
{
  return list->count >= 0 && vorl_list_ends_agree (list);
}

template <typename List>
List *
new_list (VorlMemMgr *mm)
{
  List *list = static_cast<List *> (vorl_calloc (mm, 1, sizeof (List)));
  list->mm   = mm;
  return list;
}

/* Frees the record of a list whose elements are all released. */
template <typename List>
void
free_empty_list (List *list)
{
  assert (list->count == 0 && !list->first && !list->last
          && "deleting an assignment list that still holds elements");
  vorl_free (list->mm, list, sizeof *list);
}

/* Links `ass` in at the end; `count` is left to the caller, which adds the
 * element only once it is complete. */
template <typename List, typename Elem>
void
append (List *list, Elem *ass)
{
  assert (ends_agree (list) && "assignment list ends disagree with its count");
  assert (!ass->next && "a new assignment must end the list");
  vorl_list_append (list, ass);
}

template <typename List, typename Elem>
void
unlink (List *list, Elem *ass)
{
  assert (list->count > 0 && "releasing an assignment from an empty list");
  assert ((ass->prev ? ass->prev->next == ass : list->first == ass)
          && (ass->next ? ass->next->prev == ass : list->last == ass)
          && "releasing an assignment that is not in this list");
  list->count -= 1;
  vorl_list_unlink (list, ass);
  assert (ends_agree (list) && "assignment list ends disagree with its count");
}

template <typename List, typename Elem>
int
find (List *list, Elem *ass)
{
  for (Elem *e = list->first; e; e = e->next)
    if (e == ass) return 1;
  return 0;
}

/* An array element with copies of the texts; the copies are made after the
 * element is linked in, index before value at every position. */
VorlArrayAssignment *
add_array (VorlArrayAssignmentList *list,
           const char *const *indices,
           const char *const *values,
           int32_t size)
{
  assert (size >= 0 && "an array assignment of negative size");
  auto *ass = static_cast<VorlArrayAssignment *> (
      vorl_calloc (list->mm, 1, array_bytes (size)));
  ass->size = size;
  append (list, ass);
  char **idx = array_indices (ass);
  char **val = idx + size;
  for (int32_t i = 0; i < size; i++) {
    idx[i] = vorl_strdup (list->mm, indices[i]);
    val[i] = vorl_strdup (list->mm, values[i]);
  }
  list->count += 1;
  return ass;
}

void
free_array (VorlArrayAssignmentList *list,
            VorlArrayAssignment *ass,
            char **values,
            int32_t size)
{
  char **idx = array_indices (ass);
  for (int32_t i = 0; i < size; i++) {
    vorl_freestr (list->mm, idx[i]);
    vorl_freestr (list->mm, values[i]);
  }
  vorl_free (list->mm, ass, array_bytes (size));
}

} // namespace

extern "C" {

/* ---- bit-vector values ---- */

VorlBvAssignmentList *
vorl_new_bv_assignment_list (VorlMemMgr *mm)
{
  return new_list<VorlBvAssignmentList> (mm);
}

VorlBvAssignment *
vorl_new_bv_assignment (VorlBvAssignmentList *list, const char *text)
{
  size_t bytes = bv_bytes (text);
  auto *ass
      = static_cast<VorlBvAssignment *> (vorl_calloc (list->mm, 1, bytes));
  std::memcpy (bv_text (ass), text, bytes - sizeof *ass);
  append (list, ass);
  list->count += 1;
  return ass;
}

char *
vorl_get_bv_assignment_str (VorlBvAssignment *ass)
{
  return bv_text (ass);
}

VorlBvAssignment *
vorl_get_bv_assignment (const char *text)
{
  return reinterpret_cast<VorlBvAssignment *> (const_cast<char *> (text)) - 1;
}

int
vorl_find_bv_assignment_dbg (VorlBvAssignmentList *list, VorlBvAssignment *ass)
{
  return find (list, ass);
}

void
vorl_release_bv_assignment (VorlBvAssignmentList *list, const char *text)
{
  VorlBvAssignment *ass = vorl_get_bv_assignment (text);
  unlink (list, ass);
  vorl_free (list->mm, ass, bv_bytes (text));
}

VorlBvAssignmentList *
vorl_clone_bv_assignment_list (VorlMemMgr *mm, VorlBvAssignmentList *list)
{
  VorlBvAssignmentList *res = vorl_new_bv_assignment_list (mm);
  for (VorlBvAssignment *e = list->first; e; e = e->next) {
    VorlBvAssignment *copy = vorl_new_bv_assignment (res, bv_text (e));
    e->clone_str           = bv_text (copy);
  }
  return res;
}

void
vorl_delete_bv_assignment_list (VorlBvAssignmentList *list, int release_all)
{
  if (release_all) {
    VorlBvAssignment *next;
    for (VorlBvAssignment *e = list->first; e; e = next) {
      next = e->next;
      vorl_release_bv_assignment (list, bv_text (e));
    }
  }
  free_empty_list (list);
}

/* ---- array values ---- */

VorlArrayAssignmentList *
vorl_new_array_assignment_list (VorlMemMgr *mm)
{
  return new_list<VorlArrayAssignmentList> (mm);
}

VorlArrayAssignment *
vorl_new_array_assignment (VorlArrayAssignmentList *list,
                           const char *const *indices,
                           const char *const *values,
                           int32_t size)
{
  return add_array (list, indices, values, size);
}

void
vorl_get_array_assignment_indices_values (VorlArrayAssignment *ass,
                                          char ***indices,
                                          char ***values)
{
  *indices = array_indices (ass);
  *values  = array_indices (ass) + ass->size;
}

VorlArrayAssignment *
vorl_get_array_assignment (char **indices)
{
  return reinterpret_cast<VorlArrayAssignment *> (indices) - 1;
}

int
vorl_find_array_assignment_dbg (VorlArrayAssignmentList *list,
                                VorlArrayAssignment *ass)
{
  return find (list, ass);
}

void
vorl_release_array_assignment (VorlArrayAssignmentList *list,
                               char **indices,
                               char **values,
                               int32_t size)
{
  VorlArrayAssignment *ass = vorl_get_array_assignment (indices);
  assert (size == ass->size && values == indices + size
          && "releasing an array assignment with another size or values");
  unlink (list, ass);
  free_array (list, ass, values, size);
}

VorlArrayAssignmentList *
vorl_clone_array_assignment_list (VorlMemMgr *mm, VorlArrayAssignmentList *list)
{
  VorlArrayAssignmentList *res = vorl_new_array_assignment_list (mm);
  for (VorlArrayAssignment *e = list->first; e; e = e->next) {
    char **idx                = array_indices (e);
    VorlArrayAssignment *copy = add_array (res, idx, idx + e->size, e->size);
    vorl_get_array_assignment_indices_values (copy, &e->clone_indices,
                                              &e->clone_values);
  }
  return res;
}

void
vorl_delete_array_assignment_list (VorlArrayAssignmentList *list,
                                   int release_all)
{
  if (release_all) {
    VorlArrayAssignment *next;
    for (VorlArrayAssignment *e = list->first; e; e = next) {
      next       = e->next;
      char **idx = array_indices (e);
      vorl_release_array_assignment (list, idx, idx + e->size, e->size);
    }
  }
  free_empty_list (list);
}

} // extern "C"
