// Pointer hash table: growth rule, chain order, removal places, cloning,
// the text hash, the spread of the address hash, byte accounting, and a
// randomized run against a std:: model.
#include "core/containers/vorlhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/containers/hash_model.hpp"

namespace {

void *
key (uintptr_t v)
{
  return reinterpret_cast<void *> (v);
}

std::vector<void *>
keys_in_order (const VorlPtrHashTable *t)
{
  std::vector<void *> res;
  for (VorlPtrHashBucket *b = t->first; b; b = b->next)
    res.push_back (b->key);
  return res;
}

std::vector<void *>
chain_keys (const VorlPtrHashTable *t, uint32_t i)
{
  std::vector<void *> res;
  for (VorlPtrHashBucket *b = t->buckets[i]; b; b = b->chain)
    res.push_back (b->key);
  return res;
}

class HashTable : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    mm = vorl_new_mem_mgr();
  }
  void
  TearDown() override
  {
    EXPECT_EQ (mm->allocated, 0u) << "a table was not given back";
    vorl_delete_mem_mgr (mm);
  }
  VorlMemMgr *mm = nullptr;
};

TEST_F (HashTable, NewTableHasOneEmptyChainAndCountsItsBytes)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  EXPECT_EQ (t->mm, mm);
  EXPECT_EQ (t->size, 1u);
  EXPECT_EQ (t->count, 0u);
  EXPECT_EQ (t->buckets[0], nullptr);
  EXPECT_EQ (t->first, nullptr);
  EXPECT_EQ (t->last, nullptr);
  EXPECT_NE (t->hash, nullptr);
  EXPECT_NE (t->cmp, nullptr);
  EXPECT_EQ (mm->allocated,
             sizeof (VorlPtrHashTable) + sizeof (VorlPtrHashBucket *));
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, key (0x40)), nullptr);
  vorl_insert_in_ptr_hash_table (t, key (0x40));
  EXPECT_EQ (mm->allocated, sizeof (VorlPtrHashTable)
                                + sizeof (VorlPtrHashBucket *)
                                + sizeof (VorlPtrHashBucket));
  vorl_delete_ptr_hash_table (t);
  vorl_delete_ptr_hash_table (nullptr);
}

uint32_t counted_hash_calls = 0;

uint32_t
counted_hash (const void *k)
{
  counted_hash_calls++;
  return static_cast<uint32_t> (reinterpret_cast<uintptr_t> (k) >> 3);
}

int32_t
same_address (const void *stored, const void *sought)
{
  return stored != sought;
}

// An emptied table finds nothing on either lookup path; a caller's hash
// function is not called to look a key up in an empty table.
TEST_F (HashTable, EmptiedTableFindsNothing)
{
  for (VorlHashPtr hash : { VorlHashPtr (nullptr), counted_hash }) {
    VorlPtrHashTable *t
        = vorl_new_ptr_hash_table (mm, hash, hash ? same_address : nullptr);
    std::vector<void *> keys;
    for (uintptr_t i = 0; i < 40; i++)
      keys.push_back (key (0x7000 + 16 * i));
    counted_hash_calls = 0;
    EXPECT_EQ (vorl_find_in_ptr_hash_table (t, keys[0]), nullptr);
    EXPECT_EQ (counted_hash_calls, 0u);
    for (void *k : keys)
      vorl_insert_in_ptr_hash_table (t, k);
    for (void *k : keys)
      vorl_remove_from_ptr_hash_table (t, k, nullptr, nullptr);
    ASSERT_EQ (t->count, 0u);
    ASSERT_EQ (t->size, 64u);
    counted_hash_calls = 0;
    for (void *k : keys)
      EXPECT_EQ (vorl_find_in_ptr_hash_table (t, k), nullptr);
    EXPECT_EQ (counted_hash_calls, 0u);
    vorl_delete_ptr_hash_table (t);
  }
}

TEST_F (HashTable, ChainHeadsAreTheSmallestPowerOfTwoAtLeastTheCount)
{
  const uint32_t expected[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
  VorlPtrHashTable *t       = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  for (uint32_t n = 1; n <= 9; n++) {
    vorl_insert_in_ptr_hash_table (t, key (0x1000 + 8 * n));
    EXPECT_EQ (t->size, expected[n - 1]) << n << " insertions";
    EXPECT_EQ (t->count, n);
  }
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, RemovalGrowsFirstWhenCountEqualsSize)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  for (uintptr_t i = 1; i <= 4; i++)
    vorl_insert_in_ptr_hash_table (t, key (i * 64));
  ASSERT_EQ (t->size, 4u);
  vorl_remove_from_ptr_hash_table (t, key (128), nullptr, nullptr);
  EXPECT_EQ (t->size, 8u);
  EXPECT_EQ (t->count, 3u);
  EXPECT_EQ (keys_in_order (t),
             (std::vector<void *>{ key (64), key (192), key (256) }));
  vorl_remove_from_ptr_hash_table (t, key (64), nullptr, nullptr);
  EXPECT_EQ (t->size, 8u) << "no growth below count == size";
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, RemovalStoresKeyAndWholeCellIntoThePlacesGiven)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  vorl_insert_in_ptr_hash_table (t, key (0x100))->data.as_dbl = -2.5;
  vorl_insert_in_ptr_hash_table (t, key (0x200))->data.as_ptr = key (0x7);
  vorl_insert_in_ptr_hash_table (t, key (0x300))->data.as_int = 11;

  void *got_key = nullptr;
  VorlHashTableData got;
  std::memset (&got, 0, sizeof got);
  vorl_remove_from_ptr_hash_table (t, key (0x100), &got_key, &got);
  EXPECT_EQ (got_key, key (0x100));
  EXPECT_EQ (got.as_dbl, -2.5);
  vorl_remove_from_ptr_hash_table (t, key (0x200), nullptr, &got);
  EXPECT_EQ (got.as_ptr, key (0x7));
  vorl_remove_from_ptr_hash_table (t, key (0x300), nullptr, nullptr);
  EXPECT_EQ (t->count, 0u);
  EXPECT_EQ (t->first, nullptr);
  EXPECT_EQ (t->last, nullptr);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, key (0x300)), nullptr);
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, ReinsertedKeyMovesToTheEndWithZeroData)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  for (uintptr_t i = 1; i <= 3; i++)
    vorl_insert_in_ptr_hash_table (t, key (i * 16))->data.as_ptr = key (i);
  vorl_remove_from_ptr_hash_table (t, key (16), nullptr, nullptr);
  VorlPtrHashBucket *b = vorl_insert_in_ptr_hash_table (t, key (16));
  EXPECT_EQ (b->data.as_ptr, nullptr);
  EXPECT_EQ (keys_in_order (t),
             (std::vector<void *>{ key (32), key (48), key (16) }));
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, key (16)), b);
  vorl_delete_ptr_hash_table (t);
}

// A bucket keeps its address through any number of growths.
TEST_F (HashTable, BucketsNeverMove)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  std::vector<VorlPtrHashBucket *> buckets;
  for (uintptr_t i = 0; i < 1000; i++)
    buckets.push_back (vorl_insert_in_ptr_hash_table (t, key (0x8000 + 8 * i)));
  EXPECT_EQ (t->size, 1024u);
  for (uintptr_t i = 0; i < 1000; i++)
    ASSERT_EQ (vorl_find_in_ptr_hash_table (t, key (0x8000 + 8 * i)),
               buckets[i]);
  vorl_delete_ptr_hash_table (t);
}

// --- Colliding keys: every key in chain 0.

uint32_t
constant_hash (const void *)
{
  return 0;
}

int32_t
counting_cmp (const void *stored, const void *sought)
{
  return stored != sought;
}

TEST_F (HashTable, CollidingKeysShareOneChainInGrowthOrder)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, constant_hash, nullptr);
  void *a = key (0x10), *b = key (0x20), *c = key (0x30), *d = key (0x40);
  vorl_insert_in_ptr_hash_table (t, a);
  vorl_insert_in_ptr_hash_table (t, b);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ a, b }))
      << "the newest bucket is last in its chain";
  // Growth before c relinks a then b onto the head of chain 0: b a, then c.
  vorl_insert_in_ptr_hash_table (t, c);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ b, a, c }));
  vorl_insert_in_ptr_hash_table (t, d);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ b, a, c, d }));
  for (uint32_t i = 1; i < t->size; i++)
    EXPECT_EQ (t->buckets[i], nullptr);

  // Removal from the middle of the chain (count == size: grows first,
  // which relinks b a c d into d c a b).
  vorl_remove_from_ptr_hash_table (t, a, nullptr, nullptr);
  EXPECT_EQ (t->size, 8u);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ d, c, b }));
  vorl_remove_from_ptr_hash_table (t, c, nullptr, nullptr);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ d, b }));
  EXPECT_EQ (keys_in_order (t), (std::vector<void *>{ b, d }));
  for (void *k : { b, d })
    EXPECT_NE (vorl_find_in_ptr_hash_table (t, k), nullptr);
  for (void *k : { a, c })
    EXPECT_EQ (vorl_find_in_ptr_hash_table (t, k), nullptr);
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, KeysDifferingOnlyAboveBit32HashAlikeButStayDistinct)
{
  if (sizeof (uintptr_t) <= 4) GTEST_SKIP() << "32-bit addresses";
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  void *lo            = key (0x1000);
  void *hi = key (static_cast<uintptr_t> (0x1000 + (UINT64_C (1) << 32)));
  VorlPtrHashBucket *bl = vorl_insert_in_ptr_hash_table (t, lo);
  VorlPtrHashBucket *bh = vorl_insert_in_ptr_hash_table (t, hi);
  EXPECT_EQ (t->count, 2u);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, lo), bl);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, hi), bh);
  EXPECT_EQ (bl->chain, bh) << "same hash, so the same chain, newest last";
  EXPECT_EQ (t->hash (lo), t->hash (hi));
  EXPECT_NE (t->cmp (lo, hi), 0);
  vorl_remove_from_ptr_hash_table (t, lo, nullptr, nullptr);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, lo), nullptr);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, hi), bh);
  vorl_delete_ptr_hash_table (t);
}

// Aligned addresses must spread over the chain heads like random keys:
// 2^16 keys fill at least half of 2^16 heads, no chain longer than 16.
TEST_F (HashTable, AlignedAddressesSpreadOverTheChainHeads)
{
  for (uintptr_t stride : { 16u, 32u, 48u, 64u, 4096u }) {
    VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
    for (uintptr_t i = 0; i < (1u << 16); i++)
      vorl_insert_in_ptr_hash_table (t, key (0x10000000 + i * stride));
    ASSERT_EQ (t->size, 1u << 16);
    uint32_t used = 0, longest = 0;
    for (uint32_t i = 0; i < t->size; i++) {
      uint32_t len = static_cast<uint32_t> (chain_keys (t, i).size());
      used += len > 0;
      longest = std::max (longest, len);
    }
    EXPECT_GE (used, t->size / 2) << "stride " << stride;
    EXPECT_LE (longest, 16u) << "stride " << stride;
    vorl_delete_ptr_hash_table (t);
  }
}

// --- Cloning.

void *
shift_key (VorlMemMgr *, void *key_map, void *k)
{
  return key (reinterpret_cast<uintptr_t> (k)
              + *static_cast<uintptr_t *> (key_map));
}

void
double_data (VorlMemMgr *mm,
             void *data_map,
             VorlHashTableData data,
             VorlHashTableData *cloned)
{
  ++*static_cast<int *> (data_map);
  EXPECT_NE (mm, nullptr);
  EXPECT_EQ (cloned->as_ptr, nullptr) << "the clone's cell starts zero";
  cloned->as_int = 2 * data.as_int;
}

TEST_F (HashTable, CloneKeepsHeadsOrderAndMapsKeysAndData)
{
  VorlPtrHashTable *src = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  std::vector<void *> want;
  for (uintptr_t k : { 0x50u, 0x10u, 0x40u, 0x20u, 0x30u }) {
    vorl_insert_in_ptr_hash_table (src, key (k))->data.as_int
        = static_cast<int32_t> (k);
    want.push_back (key (k + 0x1000));
  }
  ASSERT_EQ (src->size, 8u);

  VorlMemMgr *other   = vorl_new_mem_mgr();
  uintptr_t offset    = 0x1000;
  int calls           = 0;
  uint64_t before     = mm->allocated;
  VorlPtrHashTable *c = vorl_clone_ptr_hash_table (
      other, src, shift_key, double_data, &offset, &calls);
  EXPECT_EQ (mm->allocated, before) << "the clone lives on the target manager";
  EXPECT_EQ (c->mm, other);
  EXPECT_EQ (c->size, 8u);
  EXPECT_EQ (c->count, 5u);
  EXPECT_EQ (calls, 5);
  EXPECT_EQ (keys_in_order (c), want);
  for (VorlPtrHashBucket *b = c->first; b; b = b->next)
    EXPECT_EQ (static_cast<uintptr_t> (b->data.as_int),
               2 * (reinterpret_cast<uintptr_t> (b->key) - 0x1000));
  vorl_delete_ptr_hash_table (c);
  EXPECT_EQ (other->allocated, 0u);
  vorl_delete_mem_mgr (other);

  // Without a data clone function the cells stay zero.
  offset = 0;
  c = vorl_clone_ptr_hash_table (mm, src, shift_key, nullptr, &offset, nullptr);
  EXPECT_EQ (keys_in_order (c), keys_in_order (src));
  for (VorlPtrHashBucket *b = c->first; b; b = b->next)
    EXPECT_EQ (b->data.as_ptr, nullptr);
  vorl_delete_ptr_hash_table (c);
  vorl_delete_ptr_hash_table (src);
  EXPECT_EQ (vorl_clone_ptr_hash_table (mm, nullptr, shift_key, nullptr,
                                        &offset, nullptr),
             nullptr);
}

TEST_F (HashTable, CloneOfAnEmptiedTableKeepsItsChainHeads)
{
  VorlPtrHashTable *src
      = vorl_new_ptr_hash_table (mm, constant_hash, counting_cmp);
  for (uintptr_t i = 1; i <= 9; i++)
    vorl_insert_in_ptr_hash_table (src, key (i * 8));
  for (uintptr_t i = 1; i <= 9; i++)
    vorl_remove_from_ptr_hash_table (src, key (i * 8), nullptr, nullptr);
  ASSERT_EQ (src->size, 16u);
  ASSERT_EQ (src->count, 0u);
  uintptr_t offset    = 0;
  VorlPtrHashTable *c = vorl_clone_ptr_hash_table (mm, src, shift_key, nullptr,
                                                   &offset, nullptr);
  EXPECT_EQ (c->size, 16u);
  EXPECT_EQ (c->count, 0u);
  EXPECT_EQ (c->first, nullptr);
  EXPECT_EQ (c->hash, src->hash);
  EXPECT_EQ (c->cmp, src->cmp);
  vorl_delete_ptr_hash_table (c);
  vorl_delete_ptr_hash_table (src);
}

// --- Texts.

int32_t
text_cmp (const void *a, const void *b)
{
  return std::strcmp (static_cast<const char *> (a),
                      static_cast<const char *> (b));
}

TEST (HashStr, KnownValues)
{
  struct Case
  {
    const char *text;
    uint32_t hash;
  } cases[] = {
    { "", 0u },
    { "abc", 3376203406u },
    { "abcde", 3213486749u },
    { "\xff", static_cast<uint32_t> (-111130391) }, // bytes >= 128 count < 0
    { "a\x80", 97u * 111130391u - 128u * 22237357u },
  };
  for (const Case &c : cases)
    EXPECT_EQ (vorl_hash_str (c.text), c.hash) << c.text;
}

TEST_F (HashTable, TextKeyedTableFindsEqualTextsAtOtherAddresses)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, vorl_hash_str, text_cmp);
  char stored[] = "width", other[] = "width", absent[] = "depth";
  vorl_insert_in_ptr_hash_table (t, stored)->data.as_int = 32;
  VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (t, other);
  ASSERT_NE (b, nullptr);
  EXPECT_EQ (b->key, stored);
  EXPECT_EQ (b->data.as_int, 32);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, absent), nullptr);
  vorl_delete_ptr_hash_table (t);
}

// --- Randomized runs against the model (default and weak hash).

TEST (HashTableModel, RandomOperationsMatchTheModel)
{
  std::mt19937_64 rng (20240611);
  for (int run = 0; run < 6; run++) {
    std::vector<uint8_t> bytes (60000);
    for (uint8_t &b : bytes)
      b = static_cast<uint8_t> (rng());
    bytes[0]        = static_cast<uint8_t> (run & 1); // default, then weak hash
    std::string err = hash_model::run_bytes (bytes.data(), bytes.size(), 1);
    EXPECT_EQ (err, "") << "run " << run;
  }
}

} // namespace
