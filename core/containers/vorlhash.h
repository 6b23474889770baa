/* Pointer-keyed chained hash table.  Every entry is in exactly one chain and
 * once on a doubly linked list in insertion order (`first` oldest, `last`
 * newest); buckets never move, so a bucket pointer stays valid until its
 * entry is removed or the table is deleted.  The table owns its record, its
 * array of chain heads and its buckets, all taken from the memory manager
 * given at creation; keys and data are the caller's.
 *
 * Invariants: `size` is a power of two; a key lies in chain
 * hash(key) & (size - 1); after every insertion count <= size, because the
 * table doubles before an insertion (and before a removal) that finds
 * count == size.  Keys are unique under the table's compare function:
 * callers look a key up before inserting it.
 *
 * By default keys are hashed and compared by address.  The default hash
 * keeps neighbouring addresses in neighbouring chains and still spreads
 * aligned ones over all chain heads; only the low 32 bits `a` of an address
 * take part.  With r = `a` rotated right by 4 (the number of its 16-byte
 * slot, with the four bits below the slot moved to the top) and
 * m = (r >> 8) * 0x9E3779B1 (the slot's 4 KiB page with those four bits,
 * multiplied), the hash is r + (r >> 4) + rotr (m, 16), modulo 2^32.  The
 * slots of one page thus go to ascending chain heads.  The mixing step
 * rotr (m, 16) gives each page its first head: its low half is the high
 * half of the product, where every bit of the page number counts, so pages
 * a power of two apart still spread; and consecutive pages start a nearly
 * constant step apart, so that the keys sharing a chain with neighbouring
 * keys are neighbours too.  r >> 4 breaks up power-of-two strides inside a
 * page, which would otherwise share a chain in small tables.
 *
 * In builds without NDEBUG a misuse stops on an assertion that names it
 * (inserting a key that is present, removing one that is absent, cloning
 * without a key clone function), and the
 * counts and list ends are checked where they must hold.
 *
 * Out of memory ends the process with the memory manager's message
 * ("[vorlmem] out of memory in 'vorl_malloc'" for a table record,
 * "... 'vorl_calloc'" for chain heads and buckets); no call returns an error.
 */
#ifndef VORLANE_CORE_CONTAINERS_VORLHASH_H
#define VORLANE_CORE_CONTAINERS_VORLHASH_H

#include <stdint.h>

#include "core/runtime/vorlmem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Also declared by core/expr/vorlnode.h; repeating a typedef is valid C11. */
typedef struct VorlPtrHashTable VorlPtrHashTable;
typedef struct VorlPtrHashBucket VorlPtrHashBucket;

/* The caller's 8-byte value of an entry.  The table never interprets it and
 * copies it whole; callers of this system keep a pointer in `as_ptr`. */
typedef union VorlHashTableData
{
  void *as_ptr;
  char *as_str;
  int32_t as_int;
  double as_dbl;
} VorlHashTableData;

/* A key's hash value. */
typedef uint32_t (*VorlHashPtr) (const void *key);
/* 0 when the two keys are the same key.  The table passes the stored key
 * first and the sought key second and uses only whether the result is 0. */
typedef int32_t (*VorlCmpPtr) (const void *stored, const void *sought);
/* Key for a clone: target manager, key mapping context, source key. */
typedef void *(*VorlCloneKeyPtr) (VorlMemMgr *mm, void *key_map, void *key);
/* Fills the clone's data cell `cloned` from the source cell `data`: target
 * manager, data mapping context, source cell by value, clone's cell. */
typedef void (*VorlCloneDataPtr) (VorlMemMgr *mm,
                                  void *data_map,
                                  VorlHashTableData data,
                                  VorlHashTableData *cloned);

/* One entry. */
struct VorlPtrHashBucket
{
  void *key;                /* the key given at insertion */
  VorlHashTableData data;   /* the caller's cell; zero when inserted */
  VorlPtrHashBucket *next;  /* next newer entry; null for the newest */
  VorlPtrHashBucket *prev;  /* next older entry; null for the oldest */
  VorlPtrHashBucket *chain; /* next bucket of the same chain; null at end */
};

struct VorlPtrHashTable
{
  VorlMemMgr *mm;              /* source of record, chain heads and buckets */
  uint32_t size;               /* number of chain heads, a power of two >= 1 */
  uint32_t count;              /* number of entries */
  VorlPtrHashBucket **buckets; /* `size` chain heads, each null or a chain */
  VorlHashPtr hash;            /* the table's hash function */
  VorlCmpPtr cmp;              /* the table's compare function */
  VorlPtrHashBucket *first;    /* oldest entry; null when empty */
  VorlPtrHashBucket *last;     /* newest entry; null when empty */
};

/* A new empty table with one chain head.  Null `hash` / `cmp` choose the
 * default address hash / address compare. */
VorlPtrHashTable *
vorl_new_ptr_hash_table (VorlMemMgr *mm, VorlHashPtr hash, VorlCmpPtr cmp);

/* Releases buckets, chain heads and record; keys and data are left alone
 * (release what they refer to first, e.g. with an iterator).  Null is
 * ignored. */
void vorl_delete_ptr_hash_table (VorlPtrHashTable *table);

/* The default hash and compare functions, which a table created with null
 * functions holds.  Declared for the inline lookup below, which recognises
 * such a table by them, and for tests that check chain membership; callers
 * pass null rather than naming them. */
uint32_t vorl_hash_ptr (const void *key);
int32_t vorl_cmp_ptr (const void *stored, const void *sought);

/* The default hash (see the file comment), for the inline lookup. */
static inline uint32_t
vorl_hash_ptr_inline (const void *key)
{
  uint32_t a = (uint32_t)(uintptr_t)key;
  uint32_t r = (a >> 4) | (a << 28);
  uint32_t m = (r >> 8) * UINT32_C (0x9E3779B1);
  return r + (r >> 4) + ((m >> 16) | (m << 16));
}

/* The bucket holding `key`, or null.  Never grows the table, and never calls
 * a table's own hash function while the table is empty. */
VorlPtrHashBucket *vorl_find_in_ptr_hash_table (VorlPtrHashTable *table,
                                                const void *key);

/* The lookup inline, for tables with the default functions; other tables
 * go to the function.  Lookups in large tables are bound by how many of
 * them the processor keeps in flight, and a call's instructions leave room
 * for fewer.  Both arguments are evaluated once.  The name in parentheses,
 * `(vorl_find_in_ptr_hash_table) (t, k)`, and the function's address reach
 * the exported function, which gives the same result. */
static inline VorlPtrHashBucket *
vorl_find_in_ptr_hash_table_inline (VorlPtrHashTable *table, const void *key)
{
  VorlPtrHashBucket *b;
  if (table->hash != vorl_hash_ptr || table->cmp != vorl_cmp_ptr)
    return (vorl_find_in_ptr_hash_table)(table, key);
  b = table->buckets[vorl_hash_ptr_inline (key) & (table->size - 1)];
  while (b && b->key != key)
    b = b->chain;
  return b;
}
#define vorl_find_in_ptr_hash_table(table, key)                                \
  vorl_find_in_ptr_hash_table_inline ((table), (key))

/* Inserts `key`, which must not be present, as the newest entry (last in
 * its chain and on the insertion-order list).  Returns the new bucket, whose
 * `data` is zero.  Doubles the table first when count == size. */
VorlPtrHashBucket *vorl_insert_in_ptr_hash_table (VorlPtrHashTable *table,
                                                  void *key);

/* Removes `key`, which must be present.  The stored key and the whole data
 * cell go into `stored_key` / `stored_data` when these are not null.  Like
 * insertion, doubles the table first when count == size. */
void vorl_remove_from_ptr_hash_table (VorlPtrHashTable *table,
                                      const void *key,
                                      void **stored_key,
                                      VorlHashTableData *stored_data);

/* A clone on `mm` with the source's hash and compare functions, at least as
 * many chain heads as the source, and the source's entries in its insertion
 * order.  `ckey` is required (never null, even for a null source; a debug
 * build stops on a null one) and is called for every key; it may return the
 * key unchanged.  `cdata`, when not null, fills each clone cell, otherwise
 * cells stay zero.  A null `table` gives null. */
VorlPtrHashTable *vorl_clone_ptr_hash_table (VorlMemMgr *mm,
                                             VorlPtrHashTable *table,
                                             VorlCloneKeyPtr ckey,
                                             VorlCloneDataPtr cdata,
                                             void *key_map,
                                             void *data_map);

/* Hash of a zero-terminated text, for tables keyed by texts (with a compare
 * function such as strcmp).  Has the shape of a VorlHashPtr. */
uint32_t vorl_hash_str (const void *str);

#ifdef __cplusplus
}
#endif

#endif
