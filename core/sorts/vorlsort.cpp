/* Sort unique table: lookup, creation, growth and release of shared sorts.
 * A lookup hashes a description (a zeroed VorlSort holding the kind and its
 * fields) and compares kinds first, then fields, with components compared
 * by id.  New sorts join the end of their chain; growth pushes every sort
 * onto the head of its new chain.  Releasing the last reference unlinks the
 * sort and then releases its components depth first, in component order;
 * that walk needs no stack because an unlinked sort's `next` and `refs`
 * are free to hold the way back and the position reached.
 *
 * Debug builds check every sort a caller hands in (alive, of this table, of
 * a known kind) and the table's own invariants where they must hold; the
 * checks are asserts only, so release builds do no work for them. */
#include "core/sorts/vorlsort.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/runtime/vorlutil.h"

namespace {

constexpr uint32_t HASH_PRIME_X = 444555667u;
constexpr uint32_t HASH_PRIME_Y = 123123137u;

/* Growth stops once doubling would pass 2^30 buckets. */
constexpr int32_t MAX_LOG_SIZE_TO_GROW = 29;

/* Checks for asserts only; release builds never call them. */
[[maybe_unused]] inline bool
is_sort_kind (VorlSortKind kind)
{
  return kind >= VORL_SORT_BOOL && kind <= VORL_SORT_TUPLE;
}

/* Does the id table name `s` under its id, that is, is `s` a live sort of
 * `table`?  A released record fails this (its entry is null) as long as
 * its memory was not handed out again. */
[[maybe_unused]] inline bool
is_live_in (const VorlSortUniqueTable *table, const VorlSort *s)
{
  const auto &ids = table->id_table;
  return s->table == table && s->id >= 0 && s->id < ids.top - ids.start
         && ids.start[s->id] == s && s->refs > 0;
}

[[maybe_unused]] inline bool
are_live_in (const VorlSortUniqueTable *table,
             VorlSort *const *sorts,
             int32_t n)
{
  for (int32_t i = 0; i < n; i++)
    if (!is_live_in (table, sorts[i])) return false;
  return true;
}

[[maybe_unused]] inline bool
is_power_of_two (int32_t size)
{
  return size >= 1 && (size & (size - 1)) == 0;
}

[[gnu::always_inline]] inline uint32_t
sort_id (const VorlSort *sort)
{
  return static_cast<uint32_t> (sort->id);
}

/* The kind-to-components map, the one place that knows which fields of a
 * sort are counted references to other sorts.  Array, list and function
 * sorts have two components, in component order; Boolean and bit-vector
 * sorts none (null); a tuple's elements are not a pair (see component). */
[[gnu::always_inline]] inline void
pair_of (const VorlSort *s, VorlSort **first, VorlSort **second)
{
  switch (s->kind) {
  case VORL_SORT_ARRAY:
    *first  = s->array.index;
    *second = s->array.element;
    break;
  case VORL_SORT_LST:
    *first  = s->lst.head;
    *second = s->lst.tail;
    break;
  case VORL_SORT_FUN:
    *first  = s->fun.domain;
    *second = s->fun.codomain;
    break;
  default:
    assert ((s->kind == VORL_SORT_BOOL || s->kind == VORL_SORT_BITVEC
             || s->kind == VORL_SORT_TUPLE)
            && "unknown sort kind");
    *first = *second = nullptr;
    break;
  }
}

/* Component `i` of a sort in component order, or null past the last. */
[[gnu::always_inline]] inline VorlSort *
component (const VorlSort *s, int32_t i)
{
  if (s->kind == VORL_SORT_TUPLE)
    return i < s->tuple.num_elements ? s->tuple.elements[i] : nullptr;
  VorlSort *first, *second;
  pair_of (s, &first, &second);
  return i == 0 ? first : i == 1 ? second : nullptr;
}

[[gnu::always_inline]] inline uint32_t
mix (uint32_t x, uint32_t y, uint32_t mask)
{
  if (y == 0) return (x * HASH_PRIME_X) & mask;
  return ((x * HASH_PRIME_X + y) * HASH_PRIME_Y) & mask;
}

[[gnu::always_inline]] inline uint32_t
compute_hash_sort (const VorlSort *s, int32_t size)
{
  uint32_t mask = static_cast<uint32_t> (size) - 1u;
  switch (s->kind) {
  case VORL_SORT_BOOL:
    return 0;
  case VORL_SORT_BITVEC:
    return (static_cast<uint32_t> (s->bitvec.width) * HASH_PRIME_X) & mask;
  case VORL_SORT_TUPLE: {
    if (s->tuple.num_elements <= 0) return 0;
    uint32_t sums[2] = { 0, 0 };
    for (int32_t i = 0; i < s->tuple.num_elements; i++)
      sums[i & 1] += sort_id (s->tuple.elements[i]);
    return mix (sums[0], sums[1], mask);
  }
  default: {
    VorlSort *first, *second;
    pair_of (s, &first, &second);
    return mix (sort_id (first), sort_id (second), mask);
  }
  }
}

/* Components compare by id.  The same record trivially has the same id,
 * and that is the usual case for a sort that is found, so the pointer test
 * comes first and spares a load from a component that is likely cold. */
[[gnu::always_inline]] inline bool
same_id (const VorlSort *a, const VorlSort *b)
{
  return a == b || a->id == b->id;
}

[[gnu::always_inline]] inline bool
equal_tuples (const VorlSort *a, const VorlSort *b)
{
  if (a->tuple.num_elements != b->tuple.num_elements) return false;
  for (int32_t i = 0; i < a->tuple.num_elements; i++)
    if (!same_id (a->tuple.elements[i], b->tuple.elements[i])) return false;
  return true;
}

/* Kinds are equal already.  A function sort's arity is not compared. */
[[gnu::always_inline]] inline bool
equal_fields (const VorlSort *desc, const VorlSort *s)
{
  switch (desc->kind) {
  case VORL_SORT_BOOL:
    return true;
  case VORL_SORT_BITVEC:
    return desc->bitvec.width == s->bitvec.width;
  case VORL_SORT_TUPLE:
    return equal_tuples (desc, s);
  default: {
    VorlSort *d1, *d2, *s1, *s2;
    pair_of (desc, &d1, &d2);
    pair_of (s, &s1, &s2);
    return same_id (d1, s1) && same_id (d2, s2);
  }
  }
}

/* The link holding the sort equal to `desc`, or the null link ending its
 * chain (the bucket head for an empty chain), where a new sort belongs. */
[[gnu::always_inline]] inline VorlSort **
find_sort (VorlSortUniqueTable *table, const VorlSort *desc)
{
  VorlSort **link = table->chains + compute_hash_sort (desc, table->size);
  for (VorlSort *s = *link; s; link = &s->next, s = *link)
    if (s->kind == desc->kind && equal_fields (desc, s)) break;
  return link;
}

void
enlarge_sorts_unique_table (VorlSortUniqueTable *table)
{
  int32_t new_size = 2 * table->size;
  auto **chains    = static_cast<VorlSort **> (vorl_calloc (
         table->mm, static_cast<size_t> (new_size), sizeof (VorlSort *)));
  for (int32_t i = 0; i < table->size; i++)
    for (VorlSort *s = table->chains[i], *next; s; s = next) {
      next      = s->next;
      auto h    = compute_hash_sort (s, new_size);
      s->next   = chains[h];
      chains[h] = s;
    }
  vorl_free (table->mm, table->chains,
             static_cast<size_t> (table->size) * sizeof *table->chains);
  table->size   = new_size;
  table->chains = chains;
}

[[noreturn, gnu::noinline, gnu::cold]] void
ref_counter_overflow()
{
  std::printf ("[vorlsort] %s: %s\n", "inc_sort_ref_counter",
               "Sort reference counter overflow");
  std::fflush (stdout);
  std::exit (1);
}

inline void
inc_sort_ref_counter (VorlSort *sort)
{
  if (sort->refs == INT32_MAX) ref_counter_overflow();
  sort->refs++;
}

/* Pushes the sort onto the id table, doubling its capacity when full. */
void
assign_id (VorlSortUniqueTable *table, VorlSort *sort)
{
  auto &ids       = table->id_table;
  size_t count    = static_cast<size_t> (ids.top - ids.start);
  size_t capacity = static_cast<size_t> (ids.end - ids.start);
  assert (count < static_cast<size_t> (INT32_MAX)
          && "more sorts created than ids can number");
  if (count == capacity) {
    size_t grown = capacity ? 2 * capacity : 1;
    ids.start    = static_cast<VorlSort **> (
        vorl_realloc (table->mm, ids.start, capacity * sizeof (VorlSort *),
                         grown * sizeof (VorlSort *)));
    ids.top = ids.start + count;
    ids.end = ids.start + grown;
  }
  sort->id   = static_cast<int32_t> (count);
  *ids.top++ = sort;
}

/* Copies the description's kind and fields and takes the component
 * references, in component order.  A tuple gets its own copy of the
 * elements; it has no array when it has no elements. */
void
take_components (VorlSortUniqueTable *table, VorlSort *s, const VorlSort *desc)
{
  *s = *desc;
  if (s->kind == VORL_SORT_TUPLE) {
    int32_t n         = desc->tuple.num_elements;
    s->tuple.elements = nullptr;
    if (n <= 0) return;
    s->tuple.elements = static_cast<VorlSort **> (
        vorl_malloc (table->mm, static_cast<size_t> (n) * sizeof (VorlSort *)));
    for (int32_t i = 0; i < n; i++)
      s->tuple.elements[i] = desc->tuple.elements[i];
  }
  for (int32_t i = 0; VorlSort *c = component (s, i); i++)
    inc_sort_ref_counter (c);
}

VorlSort *
create_sort (VorlSortUniqueTable *table, const VorlSort *desc, VorlSort **link)
{
  auto *s
      = static_cast<VorlSort *> (vorl_calloc (table->mm, 1, sizeof (VorlSort)));
  take_components (table, s, desc);
  assign_id (table, s);
  table->num_elements++;
  s->table = table;
  assert (!*link && "a new sort must go into the null link ending its chain");
  *link = s;
  return s;
}

/* A description that the lookup did not find: grows the table first when
 * it is full, and then the null link to store the sort in has moved.  Kept
 * out of line so that each constructor's lookup is compiled for its kind. */
[[gnu::noinline]] VorlSort *
add_sort (VorlSortUniqueTable *table, const VorlSort *desc, VorlSort **link)
{
  if (table->num_elements >= table->size
      && vorl_log_2_util (table->size) <= MAX_LOG_SIZE_TO_GROW) {
    enlarge_sorts_unique_table (table);
    link = find_sort (table, desc);
  }
  VorlSort *s = create_sort (table, desc, link);
  assert ((table->num_elements <= table->size
           || vorl_log_2_util (table->size) > MAX_LOG_SIZE_TO_GROW)
          && "more live sorts than buckets below 2^30 buckets");
  return s;
}

/* The described sort, found or made, with one more reference. */
[[gnu::always_inline]] inline VorlSort *
get_sort (VorlSortUniqueTable *table, const VorlSort *desc)
{
  assert (is_power_of_two (table->size)
          && "sort table bucket count is not a power of two");
  VorlSort **link = find_sort (table, desc);
  VorlSort *s     = *link ? *link : add_sort (table, desc, link);
  inc_sort_ref_counter (s);
  return s;
}

void
unlink_sort (VorlSortUniqueTable *table, VorlSort *sort)
{
  VorlSort **link = table->chains + compute_hash_sort (sort, table->size);
  while (*link != sort) {
    assert (*link && "a live sort is missing from the chain of its hash");
    link = &(*link)->next;
  }
  *link = sort->next;
  assert (table->num_elements > 0 && "live sort count below zero");
  table->num_elements--;
}

/* Frees a sort whose components are all released; returns its parent in
 * the release walk. */
VorlSort *
free_sort (VorlSortUniqueTable *table, VorlSort *s)
{
  VorlSort *parent = s->next;
  if (s->kind == VORL_SORT_TUPLE && s->tuple.num_elements > 0)
    vorl_free (table->mm, s->tuple.elements,
               static_cast<size_t> (s->tuple.num_elements)
                   * sizeof (VorlSort *));
  assert (table->id_table.start[s->id] == s
          && "a live sort's id table entry names another record");
  table->id_table.start[s->id] = nullptr;
  vorl_free (table->mm, s, sizeof (VorlSort));
  return parent;
}

/* Gives back one reference.  At zero the sort is unlinked and then its
 * components are released the same way, first to last, each one's own
 * components before the next; the sort is freed after its components.
 * While a sort waits for its components, `next` names the sort that waits
 * for it and `refs` counts the components already released, so nesting of
 * any depth needs no call stack. */
void
release_sort (VorlSortUniqueTable *table, VorlSort *sort)
{
  if (--sort->refs > 0) return;
  unlink_sort (table, sort);
  sort->next = nullptr;
  for (VorlSort *cur = sort; cur;) {
    VorlSort *child = component (cur, cur->refs);
    if (!child) {
      cur = free_sort (table, cur);
      continue;
    }
    cur->refs++;
    assert (child->table == table && child->refs > 0
            && "a component sort released more often than it was copied");
    if (--child->refs > 0) continue;
    unlink_sort (table, child);
    child->next = cur;
    cur         = child;
  }
}

VorlSort
description (VorlSortKind kind)
{
  VorlSort desc{};
  desc.kind = kind;
  return desc;
}

} // namespace

extern "C" {

VorlSort *
vorl_bool_sort (VorlSortUniqueTable *table)
{
  VorlSort desc = description (VORL_SORT_BOOL);
  return get_sort (table, &desc);
}

VorlSort *
vorl_bitvec_sort (VorlSortUniqueTable *table, int32_t width)
{
  VorlSort desc     = description (VORL_SORT_BITVEC);
  desc.bitvec.width = width;
  return get_sort (table, &desc);
}

VorlSort *
vorl_array_sort (VorlSortUniqueTable *table, VorlSort *index, VorlSort *element)
{
  assert (is_live_in (table, index) && is_live_in (table, element)
          && "a component that is not a live sort of this table");
  VorlSort desc      = description (VORL_SORT_ARRAY);
  desc.array.index   = index;
  desc.array.element = element;
  return get_sort (table, &desc);
}

VorlSort *
vorl_lst_sort (VorlSortUniqueTable *table, VorlSort *head, VorlSort *tail)
{
  assert (is_live_in (table, head) && is_live_in (table, tail)
          && "a component that is not a live sort of this table");
  VorlSort desc = description (VORL_SORT_LST);
  desc.lst.head = head;
  desc.lst.tail = tail;
  return get_sort (table, &desc);
}

VorlSort *
vorl_tuple_sort (VorlSortUniqueTable *table,
                 VorlSort *const *elements,
                 int32_t num_elements)
{
  assert (are_live_in (table, elements, num_elements)
          && "a component that is not a live sort of this table");
  VorlSort desc           = description (VORL_SORT_TUPLE);
  desc.tuple.num_elements = num_elements;
  /* Only read: the created sort copies the array into one of its own. */
  desc.tuple.elements = const_cast<VorlSort **> (elements);
  return get_sort (table, &desc);
}

VorlSort *
vorl_fun_sort (VorlSortUniqueTable *table,
               VorlSort *const *domain,
               int32_t arity,
               VorlSort *codomain)
{
  assert (are_live_in (table, domain, arity < 1 ? 1 : arity)
          && is_live_in (table, codomain)
          && "a component that is not a live sort of this table");
  VorlSort *dom
      = arity <= 1 ? domain[0] : vorl_tuple_sort (table, domain, arity);
  VorlSort desc     = description (VORL_SORT_FUN);
  desc.fun.arity    = arity; /* kept only if the sort is created now */
  desc.fun.domain   = dom;
  desc.fun.codomain = codomain;
  VorlSort *s       = get_sort (table, &desc);
  /* The function sort holds its own reference on the tuple by now. */
  if (arity >= 2) release_sort (table, dom);
  return s;
}

VorlSort *
vorl_copy_sort (VorlSort *sort)
{
  assert (is_live_in (sort->table, sort)
          && "copying a sort that was released more often than copied");
  assert (is_sort_kind (sort->kind) && "unknown sort kind");
  inc_sort_ref_counter (sort);
  return sort;
}

void
vorl_release_sort (VorlSortUniqueTable *table, VorlSort *sort)
{
  assert (sort->table == table
          && "releasing a sort into a table that did not create it");
  assert (is_live_in (table, sort)
          && "releasing a sort more often than it was copied");
  assert (is_sort_kind (sort->kind) && "unknown sort kind");
  release_sort (table, sort);
}

} // extern "C"
