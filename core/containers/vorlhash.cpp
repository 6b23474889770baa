/* Hot paths (find, insert, remove, growth) come in two flavours: one for
 * tables that use the default address hash and compare, with both inlined,
 * and one that calls through the table's function pointers.  The choice is
 * made once per call by comparing the pointers; both flavours behave
 * identically. */
#include "core/containers/vorlhash.h"

#include <cassert>
#include <cstring>

#include "core/containers/vorllist.hpp"

static_assert (sizeof (VorlHashTableData) == 8, "data cell is 8 bytes");

namespace {

const uint32_t vorl_hash_primes[] = {
  UINT32_C (111130391),
  UINT32_C (22237357),
  UINT32_C (33355519),
  UINT32_C (444476887),
};

/* The two ways of hashing and comparing: Default inlines the address hash
 * and compare; Custom calls the table's functions. */
struct DefaultFns
{
  static uint32_t
  hash (const VorlPtrHashTable *, const void *key)
  {
    return vorl_hash_ptr_inline (key);
  }
  static bool
  same (const VorlPtrHashTable *, const void *stored, const void *sought)
  {
    return stored == sought;
  }
};

struct CustomFns
{
  static uint32_t
  hash (const VorlPtrHashTable *t, const void *key)
  {
    return t->hash (key);
  }
  static bool
  same (const VorlPtrHashTable *t, const void *stored, const void *sought)
  {
    return t->cmp (stored, sought) == 0;
  }
};

inline bool
uses_default_fns (const VorlPtrHashTable *t)
{
  return t->hash == vorl_hash_ptr && t->cmp == vorl_cmp_ptr;
}

/* The chain head that holds (or would hold) `key`. */
template <typename Fns>
VorlPtrHashBucket **
head_of (const VorlPtrHashTable *t, const void *key)
{
  return &t->buckets[Fns::hash (t, key) & (t->size - 1)];
}

/* Doubles the chain heads (1 when there are none yet) and relinks every
 * bucket, old heads from 0 upward and each chain from its head, onto the
 * head of its new chain.  The insertion-order list is untouched.  With the
 * default hash, neighbouring keys sit in neighbouring chains, so the walk
 * reads the old heads and writes the new ones nearly in address order. */
template <typename Fns>
void
grow (VorlPtrHashTable *t)
{
  uint32_t old_size = t->size;
  uint32_t new_size = old_size ? 2 * old_size : 1;
  assert (new_size > old_size && "the number of chain heads overflows");
  uint32_t mask = new_size - 1;
  auto **heads  = static_cast<VorlPtrHashBucket **> (
      vorl_calloc (t->mm, new_size, sizeof (VorlPtrHashBucket *)));
  [[maybe_unused]] uint32_t moved = 0;
  for (uint32_t i = 0; i < old_size; i++) {
    VorlPtrHashBucket *b = t->buckets[i];
    while (b) {
      VorlPtrHashBucket *chain = b->chain;
      VorlPtrHashBucket **head = &heads[Fns::hash (t, b->key) & mask];
      b->chain                 = *head;
      *head                    = b;
      b                        = chain;
      moved++;
    }
  }
  assert (moved == t->count && "the chains do not hold every entry");
  vorl_free (t->mm, t->buckets, old_size * sizeof (VorlPtrHashBucket *));
  t->buckets = heads;
  t->size    = new_size;
}

void
grow_table (VorlPtrHashTable *t)
{
  if (uses_default_fns (t))
    grow<DefaultFns> (t);
  else
    grow<CustomFns> (t);
}

/* From `link` on, the link that holds the bucket of `key`, or the empty
 * link at the chain's end. */
template <typename Fns>
VorlPtrHashBucket **
walk_chain (const VorlPtrHashTable *t,
            VorlPtrHashBucket **link,
            const void *key)
{
  while (*link && !Fns::same (t, (*link)->key, key))
    link = &(*link)->chain;
  return link;
}

/* Grows first when count == size (removal too: callers rely on the
 * resulting number of chain heads).  The chain's head, and the first bucket
 * it points to, are fetched before the bucket is allocated, so that for
 * keys that are not in the caches the allocation runs while they are on
 * their way from memory instead of after them.  Growth still comes before
 * the allocation, so the manager's counters, the highest one included,
 * move exactly as with the allocation after the walk. */
template <typename Fns>
VorlPtrHashBucket *
insert (VorlPtrHashTable *t, void *key)
{
  if (t->count == t->size) grow<Fns> (t);
  VorlPtrHashBucket **head = head_of<Fns> (t, key);
  __builtin_prefetch (*head);
  auto *b = static_cast<VorlPtrHashBucket *> (
      vorl_calloc (t->mm, 1, sizeof (VorlPtrHashBucket)));
  VorlPtrHashBucket **place = walk_chain<Fns> (t, head, key);
  assert (!*place && "inserting a key that is already in the table");
  b->key = key;
  *place = b;
  t->count++;
  vorl_list_append (t, b);
  assert (vorl_list_ends_agree (t) && "the list ends do not match the count");
  return b;
}

template <typename Fns>
void
remove (VorlPtrHashTable *t,
        const void *key,
        void **stored_key,
        VorlHashTableData *stored_data)
{
  if (t->count == t->size) grow<Fns> (t);
  VorlPtrHashBucket **link = walk_chain<Fns> (t, head_of<Fns> (t, key), key);
  VorlPtrHashBucket *b     = *link;
  assert (b && "removing a key that is not in the table");
  *link = b->chain;
  vorl_list_unlink (t, b);
  t->count--;
  assert (vorl_list_ends_agree (t) && "the list ends do not match the count");
  if (stored_key) *stored_key = b->key;
  if (stored_data) *stored_data = b->data;
  vorl_free (t->mm, b, sizeof *b);
}

/* Out of line, so that the default path of the exported lookup stays a
 * leaf function with no registers to save.  A caller's hash function is
 * never called on an empty table. */
[[gnu::noinline]] VorlPtrHashBucket *
find_custom (const VorlPtrHashTable *t, const void *key)
{
  if (t->count == 0) return nullptr;
  return *walk_chain<CustomFns> (t, head_of<CustomFns> (t, key), key);
}

} // namespace

extern "C" {

uint32_t
vorl_hash_ptr (const void *key)
{
  return vorl_hash_ptr_inline (key);
}

int32_t
vorl_cmp_ptr (const void *stored, const void *sought)
{
  return stored != sought;
}

VorlPtrHashTable *
vorl_new_ptr_hash_table (VorlMemMgr *mm, VorlHashPtr hash, VorlCmpPtr cmp)
{
  auto *t = static_cast<VorlPtrHashTable *> (
      vorl_malloc (mm, sizeof (VorlPtrHashTable)));
  std::memset (static_cast<void *> (t), 0, sizeof *t);
  t->mm   = mm;
  t->hash = hash ? hash : vorl_hash_ptr;
  t->cmp  = cmp ? cmp : vorl_cmp_ptr;
  grow_table (t);
  return t;
}

void
vorl_delete_ptr_hash_table (VorlPtrHashTable *table)
{
  if (!table) return;
  VorlMemMgr *mm                     = table->mm;
  [[maybe_unused]] uint32_t released = 0;
  for (VorlPtrHashBucket *b = table->first, *next; b; b = next) {
    next = b->next;
    vorl_free (mm, b, sizeof *b);
    released++;
  }
  assert (released == table->count && "the list does not hold every entry");
  vorl_free (mm, table->buckets, table->size * sizeof (VorlPtrHashBucket *));
  vorl_free (mm, table, sizeof *table);
}

/* The name in parentheses: the header's macro of the same name is the
 * inline lookup, which calls this for tables with their own functions. */
VorlPtrHashBucket *(vorl_find_in_ptr_hash_table)(VorlPtrHashTable *table,
                                                 const void *key)
{
  if (uses_default_fns (table))
    return *walk_chain<DefaultFns> (table, head_of<DefaultFns> (table, key),
                                    key);
  return find_custom (table, key);
}

VorlPtrHashBucket *
vorl_insert_in_ptr_hash_table (VorlPtrHashTable *table, void *key)
{
  return uses_default_fns (table) ? insert<DefaultFns> (table, key)
                                  : insert<CustomFns> (table, key);
}

void
vorl_remove_from_ptr_hash_table (VorlPtrHashTable *table,
                                 const void *key,
                                 void **stored_key,
                                 VorlHashTableData *stored_data)
{
  if (uses_default_fns (table))
    remove<DefaultFns> (table, key, stored_key, stored_data);
  else
    remove<CustomFns> (table, key, stored_key, stored_data);
}

VorlPtrHashTable *
vorl_clone_ptr_hash_table (VorlMemMgr *mm,
                           VorlPtrHashTable *table,
                           VorlCloneKeyPtr ckey,
                           VorlCloneDataPtr cdata,
                           void *key_map,
                           void *data_map)
{
  assert (ckey && "cloning a table without a key clone function");
  if (!table) return nullptr;
  VorlPtrHashTable *res = vorl_new_ptr_hash_table (mm, table->hash, table->cmp);
  /* As many chain heads as the source, even when it has few entries left. */
  while (res->size < table->size)
    grow_table (res);
  for (VorlPtrHashBucket *b = table->first; b; b = b->next) {
    VorlPtrHashBucket *cb
        = vorl_insert_in_ptr_hash_table (res, ckey (mm, key_map, b->key));
    if (cdata) cdata (mm, data_map, b->data, &cb->data);
  }
  assert (res->count == table->count && res->size == table->size
          && "the clone differs from its source");
  return res;
}

uint32_t
vorl_hash_str (const void *str)
{
  const auto *s = static_cast<const signed char *> (str);
  uint32_t res  = 0;
  for (uint32_t i = 0; s[i]; i++)
    res += static_cast<uint32_t> (static_cast<int32_t> (s[i]))
           * vorl_hash_primes[i & 3];
  return res;
}

} // extern "C"
