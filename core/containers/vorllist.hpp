// Linking for the core's doubly linked lists of plain records: a list
// record with `first` and `last`, elements with `prev` and `next`, oldest
// first.  Only the links are written; counts and memory stay with the
// caller.  Private to the core's sources (C++ only, not installed).
#ifndef VORLANE_CORE_CONTAINERS_VORLLIST_HPP
#define VORLANE_CORE_CONTAINERS_VORLLIST_HPP

// The ends agree with `list->count`: both null exactly when it is 0, and
// nothing lies before `first` or after `last`.  For asserts only.
template <typename List>
inline bool
vorl_list_ends_agree (const List *list)
{
  if (list->count == 0) return !list->first && !list->last;
  return list->first && list->last && !list->first->prev && !list->last->next;
}

// Links `elem` in after `list->last`; `elem->next` must already be null.
template <typename List, typename Elem>
inline void
vorl_list_append (List *list, Elem *elem)
{
  elem->prev = list->last;
  if (list->last)
    list->last->next = elem;
  else
    list->first = elem;
  list->last = elem;
}

// Takes `elem`, an element of `list`, out of it; its own links are left
// as they were.
template <typename List, typename Elem>
inline void
vorl_list_unlink (List *list, Elem *elem)
{
  if (elem->prev)
    elem->prev->next = elem->next;
  else
    list->first = elem->next;
  if (elem->next)
    elem->next->prev = elem->prev;
  else
    list->last = elem->prev;
}

#endif
