/* Pointer-keyed chained hash table.  Every entry is in exactly one chain and
 * once on a doubly linked list in insertion order; buckets never move, so a
 * bucket pointer stays valid until its entry is removed.  The table owns its
 * record, chain heads and buckets (all counted in its memory manager); keys
 * and data are the caller's.
 *
 * Hot paths (find, insert, remove, growth) come in two flavours: one for
 * tables that use the default address hash and compare, with both inlined,
 * and one that calls through the table's function pointers.  The choice is
 * made once per call by comparing the pointers; both flavours behave
 * identically. */
#include "core/containers/vorlhash.h"

#include <cstring>

static_assert (sizeof (VorlHashTableData) == 8, "data cell is 8 bytes");

namespace {

/* Mixes the bits of the prime product into its low bits: aligned addresses
 * have zero low bits, which survive the multiplication, and the chain is
 * picked by masking exactly those bits. */
inline uint32_t
mix_ptr_hash (const void *key)
{
  uint32_t h = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (key))
               * UINT32_C (1183477);
  h ^= h >> 16;
  h *= UINT32_C (0x45d9f3b);
  h ^= h >> 16;
  return h;
}

uint32_t
vorl_hash_ptr (const void *key)
{
  return mix_ptr_hash (key);
}

int32_t
vorl_cmp_ptr (const void *stored, const void *sought)
{
  return stored != sought;
}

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
    return mix_ptr_hash (key);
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

/* Doubles the chain heads (1 when there are none yet) and relinks every
 * bucket, old heads from 0 upward and each chain from its head, onto the
 * head of its new chain.  The insertion-order list is untouched. */
template <typename Fns>
void
grow (VorlPtrHashTable *t)
{
  uint32_t old_size = t->size;
  uint32_t new_size = old_size ? 2 * old_size : 1;
  uint32_t mask     = new_size - 1;
  auto **heads      = static_cast<VorlPtrHashBucket **> (
      vorl_calloc (t->mm, new_size, sizeof (VorlPtrHashBucket *)));
  for (uint32_t i = 0; i < old_size; i++) {
    VorlPtrHashBucket *b = t->buckets[i];
    while (b) {
      VorlPtrHashBucket *chain = b->chain;
      VorlPtrHashBucket **head = &heads[Fns::hash (t, b->key) & mask];
      b->chain                 = *head;
      *head                    = b;
      b                        = chain;
    }
  }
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

/* The link that holds the bucket of `key` in its chain, or the empty link at
 * the chain's end.  Grows first when count == size: insertion and removal
 * both do, and callers rely on the resulting number of chain heads. */
template <typename Fns>
VorlPtrHashBucket **
locate (VorlPtrHashTable *t, const void *key)
{
  if (t->count == t->size) grow<Fns> (t);
  VorlPtrHashBucket **link = &t->buckets[Fns::hash (t, key) & (t->size - 1)];
  while (*link && !Fns::same (t, (*link)->key, key))
    link = &(*link)->chain;
  return link;
}

VorlPtrHashBucket **
locate_place (VorlPtrHashTable *t, const void *key)
{
  return uses_default_fns (t) ? locate<DefaultFns> (t, key)
                              : locate<CustomFns> (t, key);
}

template <typename Fns>
VorlPtrHashBucket *
find (const VorlPtrHashTable *t, const void *key)
{
  VorlPtrHashBucket *b = t->buckets[Fns::hash (t, key) & (t->size - 1)];
  while (b && !Fns::same (t, b->key, key))
    b = b->chain;
  return b;
}

/* Kept out of line so that the default path of a lookup stays a leaf
 * function: no registers to save, more lookups in flight at once. */
[[gnu::noinline]] VorlPtrHashBucket *
find_custom (const VorlPtrHashTable *t, const void *key)
{
  return find<CustomFns> (t, key);
}

/* Links a fresh zero bucket for `key` into the empty link `place` (a chain
 * end) and appends it to the insertion-order list. */
VorlPtrHashBucket *
link_new_bucket (VorlPtrHashTable *t, VorlPtrHashBucket **place, void *key)
{
  auto *b = static_cast<VorlPtrHashBucket *> (
      vorl_calloc (t->mm, 1, sizeof (VorlPtrHashBucket)));
  b->key = key;
  *place = b;
  t->count++;
  b->prev = t->last;
  if (t->last)
    t->last->next = b;
  else
    t->first = b;
  t->last = b;
  return b;
}

} // namespace

extern "C" {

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
  VorlMemMgr *mm = table->mm;
  for (VorlPtrHashBucket *b = table->first, *next; b; b = next) {
    next = b->next;
    vorl_free (mm, b, sizeof *b);
  }
  vorl_free (mm, table->buckets, table->size * sizeof (VorlPtrHashBucket *));
  vorl_free (mm, table, sizeof *table);
}

VorlPtrHashBucket *
vorl_find_in_ptr_hash_table (VorlPtrHashTable *table, const void *key)
{
  /* An empty table has only empty chains, so the default path needs no
   * test of `count`: it finds null all the same, with fewer instructions
   * per lookup (at 10^6 keys the lookups are bound by how many of them
   * the processor keeps in flight).  The custom path tests it, so that a
   * caller's hash function is never called on an empty table. */
  if (uses_default_fns (table)) return find<DefaultFns> (table, key);
  if (table->count == 0) return nullptr;
  return find_custom (table, key);
}

VorlPtrHashBucket *
vorl_insert_in_ptr_hash_table (VorlPtrHashTable *table, void *key)
{
  return link_new_bucket (table, locate_place (table, key), key);
}

void
vorl_remove_from_ptr_hash_table (VorlPtrHashTable *table,
                                 const void *key,
                                 void **stored_key,
                                 VorlHashTableData *stored_data)
{
  VorlPtrHashBucket **link = locate_place (table, key);
  VorlPtrHashBucket *b     = *link;
  *link                    = b->chain;
  if (b->prev)
    b->prev->next = b->next;
  else
    table->first = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    table->last = b->prev;
  table->count--;
  if (stored_key) *stored_key = b->key;
  if (stored_data) *stored_data = b->data;
  vorl_free (table->mm, b, sizeof *b);
}

VorlPtrHashTable *
vorl_clone_ptr_hash_table (VorlMemMgr *mm,
                           VorlPtrHashTable *table,
                           VorlCloneKeyPtr ckey,
                           VorlCloneDataPtr cdata,
                           void *key_map,
                           void *data_map)
{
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
