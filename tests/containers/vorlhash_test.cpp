// Pointer hash table: growth rule, chain order, the compare calls of a
// walk, removal places, cloning, the text hash, the spread and the locality
// of the address hash, byte accounting, a randomized run against a std::
// model, and the misuses that stop a debug build.
#include "core/containers/vorlhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "tests/containers/vorlhash_model.hpp"
#include "tests/support/fuzz_bytes.hpp"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

// Makes a key out of a plain number. Nothing in this file reads through such a pointer, so the
// tests can pick exact addresses to steer hash values and strides.
void *
key (uintptr_t v)
{
  return reinterpret_cast<void *> (v);
}

// Follows `next` from the oldest entry, so the result is the insertion order and does not depend
// on the hash or on growth.
std::vector<void *>
keys_in_order (const VorlPtrHashTable *t)
{
  std::vector<void *> res;
  for (VorlPtrHashBucket *b = t->first; b; b = b->next)
    res.push_back (b->key);
  return res;
}

// Lists the keys of chain `i`, head first, by following `chain`. `i` must be below `t->size`,
// since it indexes the head array directly.
std::vector<void *>
chain_keys (const VorlPtrHashTable *t, uint32_t i)
{
  std::vector<void *> res;
  for (VorlPtrHashBucket *b = t->buckets[i]; b; b = b->chain)
    res.push_back (b->key);
  return res;
}

using HashTable = vorlane_test::MemFixture;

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
  // An exact byte count: the record and one head pointer, with no bucket until the first
  // insertion. It has to be changed together with any new allocation in the table.
  EXPECT_EQ (mm->allocated,
             sizeof (VorlPtrHashTable) + sizeof (VorlPtrHashBucket *));
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, key (0x40)), nullptr);
  vorl_insert_in_ptr_hash_table (t, key (0x40));
  EXPECT_EQ (mm->allocated, sizeof (VorlPtrHashTable)
                                + sizeof (VorlPtrHashBucket *)
                                + sizeof (VorlPtrHashBucket));
  vorl_delete_ptr_hash_table (t);
  // Deleting a null table is accepted; the fixture for the misuse tests relies on this too.
  vorl_delete_ptr_hash_table (nullptr);
}

// Counts calls of counted_hash across a whole test, so it has to be reset just before the calls
// that are measured.
uint32_t counted_hash_calls = 0;

uint32_t
counted_hash (const void *k)
{
  counted_hash_calls++;
  return static_cast<uint32_t> (reinterpret_cast<uintptr_t> (k) >> 3);
}

// A compare function for the table returns 0 for equal keys and nonzero otherwise, as strcmp does;
// the order of unequal keys does not matter here.
int32_t
same_address (const void *stored, const void *sought)
{
  return stored != sought;
}

// An emptied table finds nothing on either lookup path; a caller's hash
// function is not called to look a key up in an empty table.
TEST_F (HashTable, EmptiedTableFindsNothing)
{
  // The first pass uses both default functions, where the call counter stays 0 by itself; the
  // second pass makes the counter checks meaningful.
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
    // The 33rd insertion finds count == size == 32 and doubles to 64. The removals start at count
    // 40, never meet 64, and do not shrink the head array.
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
  // Entry n - 1 is the size after n insertions. For n = 5 the table holds 4 keys on 4 heads, so it
  // doubles to 8 before the fifth key goes in.
  const uint32_t EXPECTED_SIZE[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  for (uint32_t n = 1; n <= 9; n++) {
    vorl_insert_in_ptr_hash_table (t, key (0x1000 + 8 * n));
    EXPECT_EQ (t->size, EXPECTED_SIZE[n - 1]) << n << " insertions";
    EXPECT_EQ (t->count, n);
  }
  vorl_delete_ptr_hash_table (t);
}

// Growth allocates the new heads while the old ones are held, and an
// insertion grows before it allocates its bucket: the highest count is
// reached inside the growth, not after the new bucket.
TEST_F (HashTable, HighestCountHoldsBothHeadArraysButNotTheNewBucket)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  // Eight keys fill eight heads exactly, so the table is left one insertion short of its next
  // growth.
  for (uintptr_t i = 1; i <= 8; i++)
    vorl_insert_in_ptr_hash_table (t, key (0x1000 + 16 * i));
  const uint64_t RECORD = sizeof (VorlPtrHashTable),
                 HEAD   = sizeof (VorlPtrHashBucket *),
                 BUCKET = sizeof (VorlPtrHashBucket);
  vorl_insert_in_ptr_hash_table (t, key (0x2000)); // grows from 8 to 16
  // At the peak the 8 old and 16 new heads coexist with 8 buckets. Allocating the bucket before
  // growing would make it 9 buckets and fail here.
  EXPECT_EQ (mm->max_allocated, RECORD + (8 + 16) * HEAD + 8 * BUCKET);
  // Once the insertion returns, the 8 old heads have been given back and the ninth bucket is
  // counted.
  EXPECT_EQ (mm->allocated, RECORD + 16 * HEAD + 9 * BUCKET);
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, RemovalGrowsFirstWhenCountEqualsSize)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  for (uintptr_t i = 1; i <= 4; i++)
    vorl_insert_in_ptr_hash_table (t, key (i * 64));
  ASSERT_EQ (t->size, 4u);
  // Count 4 equals size 4, so the removal first doubles to 8 and then drops the count to 3.
  vorl_remove_from_ptr_hash_table (t, key (128), nullptr, nullptr);
  EXPECT_EQ (t->size, 8u);
  EXPECT_EQ (t->count, 3u);
  EXPECT_EQ (keys_in_order (t),
             (std::vector<void *>{ key (64), key (192), key (256) }));
  // Here count 3 is below size 8, so the removal leaves the heads alone.
  vorl_remove_from_ptr_hash_table (t, key (64), nullptr, nullptr);
  EXPECT_EQ (t->size, 8u) << "no growth below count == size";
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, RemovalStoresKeyAndWholeCellIntoThePlacesGiven)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  // Insertion returns the new bucket, so the caller fills the data cell through it; the three keys
  // use different members of the cell.
  vorl_insert_in_ptr_hash_table (t, key (0x100))->data.as_dbl = -2.5;
  vorl_insert_in_ptr_hash_table (t, key (0x200))->data.as_ptr = key (0x7);
  vorl_insert_in_ptr_hash_table (t, key (0x300))->data.as_int = 11;

  void *got_key = nullptr;
  VorlHashTableData got;
  std::memset (&got, 0, sizeof got);
  vorl_remove_from_ptr_hash_table (t, key (0x100), &got_key, &got);
  EXPECT_EQ (got_key, key (0x100));
  EXPECT_EQ (got.as_dbl, -2.5);
  // The key place and the data place are independent and either may be null. `got` still holds the
  // double from the previous removal, so a right pointer here shows that the cell was overwritten.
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
  // Each cell gets a non-null value, so a zero cell after the reinsertion cannot be a leftover
  // that happened to be null.
  for (uintptr_t i = 1; i <= 3; i++)
    vorl_insert_in_ptr_hash_table (t, key (i * 16))->data.as_ptr = key (i);
  // Key 16 was the oldest entry; after removal and reinsertion it must come behind 32 and 48
  // instead of returning to its old place.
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
  // The addresses are recorded as the table grows, from 1 head to 1024 in ten doublings, so the
  // early ones have to survive every later relinking.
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
  // Masking 0 with size - 1 gives 0 for every size, so growth cannot split the chain and its order
  // stays fully predictable.
  return 0;
}

// Every call of the compare function, in order: (stored, sought).
std::vector<std::pair<const void *, const void *>> compared;

// Logs the arguments in the order received, which lets a test check both how many compares are
// made and which side the stored key is on. The log grows until a test clears it.
int32_t
counting_cmp (const void *stored, const void *sought)
{
  compared.emplace_back (stored, sought);
  return stored != sought;
}

// The compare calls a lookup of `sought` makes on a table whose chain 0
// holds `chain`: one per bucket up to the match (or the whole chain), the
// stored key first.
std::vector<std::pair<const void *, const void *>>
walk_of (const std::vector<void *> &chain, const void *sought)
{
  std::vector<std::pair<const void *, const void *>> res;
  for (void *k : chain) {
    // The pair is added before the test for a match, because the matching compare is a call as
    // well. For chain b, a, c and sought a the result is (b, a), (a, a).
    res.emplace_back (k, sought);
    if (k == sought) break;
  }
  return res;
}

TEST_F (HashTable, CollidingKeysShareOneChainInGrowthOrder)
{
  VorlPtrHashTable *t
      = vorl_new_ptr_hash_table (mm, constant_hash, counting_cmp);
  void *a = key (0x10), *b = key (0x20), *c = key (0x30), *d = key (0x40);
  vorl_insert_in_ptr_hash_table (t, a);
  // Count 1 equals size 1, so this insertion doubles to 2 heads first; relinking the single bucket
  // a changes no order, and b goes behind it.
  vorl_insert_in_ptr_hash_table (t, b);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ a, b }))
      << "the newest bucket is last in its chain";
  // Growth before c relinks a then b onto the head of chain 0: b a, then c.
  compared.clear();
  vorl_insert_in_ptr_hash_table (t, c);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ b, a, c }));
  // The log holds the two compares of the insertion and nothing else, so relinking during growth
  // must not call the compare function.
  EXPECT_EQ (compared, walk_of ({ b, a }, c))
      << "insertion compares every bucket of the chain, stored key first";
  // Count 3 is below size 4, so there is no growth and d is simply appended.
  vorl_insert_in_ptr_hash_table (t, d);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ b, a, c, d }));
  for (uint32_t i = 1; i < t->size; i++)
    EXPECT_EQ (t->buckets[i], nullptr);
  // The four present keys cost 2, 1, 3 and 4 compares in this order of the loop; the absent key
  // 0x50 costs 4, the whole chain.
  for (void *k : { a, b, c, d, key (0x50) }) {
    compared.clear();
    vorl_find_in_ptr_hash_table (t, k);
    EXPECT_EQ (compared, walk_of ({ b, a, c, d }, k))
        << "a lookup stops at its key or at the chain's end";
  }

  // Removal from the middle of the chain (count == size: grows first,
  // which relinks b a c d into d c a b).
  compared.clear();
  // Relinking takes b, a, c, d from the head and puts each in front: b, then a b, then c a b, then
  // d c a b. The search for a therefore needs three compares.
  vorl_remove_from_ptr_hash_table (t, a, nullptr, nullptr);
  EXPECT_EQ (compared, walk_of ({ d, c, a }, a));
  EXPECT_EQ (t->size, 8u);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ d, c, b }));
  // With count 3 and size 8 nothing is relinked, so c is cut from between d and b and the two are
  // joined.
  vorl_remove_from_ptr_hash_table (t, c, nullptr, nullptr);
  EXPECT_EQ (chain_keys (t, 0), (std::vector<void *>{ d, b }));
  // The insertion list is a b c d without a and c. It reads b, d while the chain reads d, b: the
  // two orders are kept apart.
  EXPECT_EQ (keys_in_order (t), (std::vector<void *>{ b, d }));
  for (void *k : { b, d })
    EXPECT_NE (vorl_find_in_ptr_hash_table (t, k), nullptr);
  for (void *k : { a, c })
    EXPECT_EQ (vorl_find_in_ptr_hash_table (t, k), nullptr);
  vorl_delete_ptr_hash_table (t);
}

TEST_F (HashTable, KeysDifferingOnlyAboveBit32HashAlikeButStayDistinct)
{
  // With 32-bit addresses the second key would lose its high part and become the same key as the
  // first, which may not be inserted twice.
  if (sizeof (uintptr_t) <= 4) GTEST_SKIP() << "32-bit addresses";
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  void *lo            = key (0x1000);
  void *hi = key (static_cast<uintptr_t> (0x1000 + (UINT64_C (1) << 32)));
  VorlPtrHashBucket *bl = vorl_insert_in_ptr_hash_table (t, lo);
  VorlPtrHashBucket *bh = vorl_insert_in_ptr_hash_table (t, hi);
  EXPECT_EQ (t->count, 2u);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, lo), bl);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, hi), bh);
  // Inserting the second key grows the table from 1 head to 2, but lo is relinked alone before hi
  // is appended, so lo still comes first.
  EXPECT_EQ (bl->chain, bh) << "same hash, so the same chain, newest last";
  EXPECT_EQ (t->hash (lo), t->hash (hi));
  // The hash cannot tell these keys apart, so the compare function must look at the full address.
  EXPECT_NE (t->cmp (lo, hi), 0);
  // Count 2 equals size 2, so this removal grows first and turns the chain into hi, lo; lo is then
  // taken from the end of the chain.
  vorl_remove_from_ptr_hash_table (t, lo, nullptr, nullptr);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, lo), nullptr);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, hi), bh);
  vorl_delete_ptr_hash_table (t);
}

// The default hash reads only the low 32 bits of an address, so a caller's
// comparison of those bits alone is consistent with it, and the table must
// use that comparison, not the default one, whether the hash is named or
// passed as null.
int32_t
low_bits_cmp (const void *stored, const void *sought)
{
  auto low = [] (const void *p) {
    return static_cast<uint32_t> (reinterpret_cast<uintptr_t> (p));
  };
  return low (stored) == low (sought) ? 0 : 1;
}

TEST_F (HashTable, DefaultHashWithTheCallersComparisonUsesThatComparison)
{
  if (sizeof (uintptr_t) <= 4) GTEST_SKIP() << "32-bit addresses";
  for (VorlHashPtr hash : { vorl_hash_ptr, VorlHashPtr{} }) {
    VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, hash, low_bits_cmp);
    void *lo            = key (0x1000);
    void *hi = key (static_cast<uintptr_t> (0x1000 + (UINT64_C (1) << 32)));
    VorlPtrHashBucket *b = vorl_insert_in_ptr_hash_table (t, lo);
    EXPECT_EQ (vorl_find_in_ptr_hash_table (t, hi), b);
    EXPECT_EQ (vorl_find_in_ptr_hash_table_inline (t, hi), b);
    vorl_remove_from_ptr_hash_table (t, hi, nullptr, nullptr);
    EXPECT_EQ (t->count, 0u);
    vorl_delete_ptr_hash_table (t);
  }
}

// Aligned addresses must spread over the chain heads like random keys:
// 2^16 keys fill at least half of 2^16 heads, no chain longer than 16.
TEST_F (HashTable, AlignedAddressesSpreadOverTheChainHeads)
{
  // The largest stride ends below 0x20000000, so the keys of each run still differ within the low
  // 32 bits that the hash uses.
  for (uintptr_t stride : { 16u, 32u, 48u, 64u, 4096u }) {
    VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
    for (uintptr_t i = 0; i < (1u << 16); i++)
      vorl_insert_in_ptr_hash_table (t, key (0x10000000 + i * stride));
    // Exactly one key per head. Random placement at this load fills about 63% of the heads, so the
    // bound of one half below leaves some margin.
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

// The chain of every key of a table, found by walking the chains.
std::vector<uint32_t>
chain_numbers (const VorlPtrHashTable *t, const std::vector<void *> &keys)
{
  // Searches the chains themselves instead of computing the hash, so the result shows where the
  // buckets really are. A key found in no chain adds no number, which shifts the later ones; check
  // the result's length before using it.
  std::vector<uint32_t> res;
  for (void *k : keys)
    for (uint32_t i = 0; i < t->size; i++) {
      std::vector<void *> c = chain_keys (t, i);
      if (std::find (c.begin(), c.end(), k) != c.end()) res.push_back (i);
    }
  return res;
}

// The default hash keeps the 16-byte slots of a 4 KiB page in ascending
// chains (steps of 1, and 2 where r >> 4 moves on), so walks in address
// order read the chain heads in order; the next page starts elsewhere.
TEST_F (HashTable, NeighbouringAddressesGoToNeighbouringChains)
{
  VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
  std::vector<void *> keys;
  for (uintptr_t i = 0; i < 512; i++)
    keys.push_back (key (0x7f3a5000 + 16 * i)); // two pages
  for (void *k : keys)
    vorl_insert_in_ptr_hash_table (t, k);
  // 512 keys on 512 heads, so each page of 256 slots spans about half of the head array or more.
  ASSERT_EQ (t->size, 512u);
  std::vector<uint32_t> chains = chain_numbers (t, keys);
  ASSERT_EQ (chains.size(), keys.size()) << "every key in exactly one chain";
  for (size_t i = 1; i < keys.size(); i++) {
    if (i == 256) continue; // the page boundary
    // The mask makes the step wrap around the end of the head array: from chain 511 to chain 0 the
    // unsigned difference masked with 511 is 1.
    uint32_t step = (chains[i] - chains[i - 1]) & (t->size - 1);
    EXPECT_TRUE (step == 1 || step == 2) << "slot " << i << " step " << step;
  }
  EXPECT_NE (chains[256], (chains[255] + 1) & (t->size - 1))
      << "the second page starts at a head of its own";
  // The hash is the table's default function, and only the low 32 address
  // bits take part.
  EXPECT_EQ (t->hash, vorl_hash_ptr);
  EXPECT_EQ (t->cmp, vorl_cmp_ptr);
  // Both forms of the hash must agree for each key, or code using one would search a different
  // chain from code using the other.
  for (void *k : keys)
    ASSERT_EQ (vorl_hash_ptr (k), vorl_hash_ptr_inline (k));
  vorl_delete_ptr_hash_table (t);
}

// The default hash is the header's formula: r = the low 32 address bits
// rotated right by 4, m = (r >> 8) * 0x9E3779B1, hash = r + (r >> 4) +
// rotr (m, 16), all modulo 2^32.  The values were worked out by hand from
// that formula, not by running the module.
TEST (HashPtr, KnownValuesOfTheDocumentedFormula)
{
  struct Case
  {
    uint64_t address;
    uint32_t hash;
  } cases[] = {
    { 0x0, 0x0u },
    { 0x1, 0x11009b10u },      // only the rotated-in bit: m = 0x9B100000
    { 0x10, 0x1u },            // the first 16-byte slot of page 0
    { 0x1000, 0x79b19f47u },   // page 1: r >> 8 = 1, m = 0x9E3779B1
    { 0xffffffff, 0x964f12c6u },
    { 0x7f3a5010, 0x7a88d56cu },
    { 0x123456789abcdef0, 0xb80392bbu }, // the high half takes no part
  };
  for (const Case &c : cases) {
    if (static_cast<uintptr_t> (c.address) != c.address) continue; // 32-bit
    const void *k = key (static_cast<uintptr_t> (c.address));
    EXPECT_EQ (vorl_hash_ptr (k), c.hash) << std::hex << c.address;
    EXPECT_EQ (vorl_hash_ptr_inline (k), c.hash) << std::hex << c.address;
  }
}

// The header's inline lookup serves tables with the default functions; the
// exported function, reached by its address, gives the same buckets for
// every kind of table.
TEST_F (HashTable, InlineAndExportedLookupsAgree)
{
  VorlPtrHashBucket *(*exported) (VorlPtrHashTable *, const void *)
      = vorl_find_in_ptr_hash_table;
  // Covers both defaults, a caller's hash with the default compare, and the default hash with a
  // caller's compare. Each function can be left null on its own.
  VorlPtrHashTable *tables[] = {
    vorl_new_ptr_hash_table (mm, nullptr, nullptr),
    vorl_new_ptr_hash_table (mm, constant_hash, nullptr),
    vorl_new_ptr_hash_table (mm, nullptr, counting_cmp),
  };
  for (VorlPtrHashTable *t : tables) {
    // Just the even slots are inserted, so the loop below tests 50 hits and 50 misses that lie
    // between them.
    for (uintptr_t i = 0; i < 100; i += 2)
      vorl_insert_in_ptr_hash_table (t, key (0x4000 + 16 * i));
    for (uintptr_t i = 0; i < 100; i++) {
      void *k              = key (0x4000 + 16 * i);
      VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (t, k);
      EXPECT_EQ (b, exported (t, k));
      EXPECT_EQ (b != nullptr, i % 2 == 0);
      if (b) {
        EXPECT_EQ (b->key, k);
      }
    }
    vorl_delete_ptr_hash_table (t);
  }
}

// --- Cloning.

void *
shift_key (VorlMemMgr *, void *key_map, void *k)
{
  // `key_map` points to the offset added to each key. An offset of 0 makes this the identity,
  // which the later clones use.
  return key (reinterpret_cast<uintptr_t> (k)
              + *static_cast<uintptr_t *> (key_map));
}

// `data_map` points to an int that counts the calls. The result goes out through `cloned`, the
// cell of the entry being built, and not through a return value.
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
  // The keys are deliberately out of address order, so a clone that sorted or followed the chains
  // would be unlikely to match `want`.
  for (uintptr_t k : { 0x50u, 0x10u, 0x40u, 0x20u, 0x30u }) {
    vorl_insert_in_ptr_hash_table (src, key (k))->data.as_int
        = static_cast<int32_t> (k);
    want.push_back (key (k + 0x1000));
  }
  ASSERT_EQ (src->size, 8u);

  // A second manager separates the two byte counts: cloning must charge the target and leave the
  // source's manager unchanged.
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
  // Checks key and data against each other: source key 0x50 carries 80, and its clone has key
  // 0x1050 and 160, which is 2 * (0x1050 - 0x1000).
  for (VorlPtrHashBucket *b = c->first; b; b = b->next)
    EXPECT_EQ (static_cast<uintptr_t> (b->data.as_int),
               2 * (reinterpret_cast<uintptr_t> (b->key) - 0x1000));
  // The clone goes before its manager, so the byte count can be seen to return to zero while the
  // manager still exists.
  vorl_delete_ptr_hash_table (c);
  EXPECT_EQ (other->allocated, 0u);
  vorl_delete_mem_mgr (other);

  // Without a data clone function the cells stay zero.
  offset = 0;
  // This time source and clone share one manager. The null data map is never used, because no data
  // clone function is given.
  c = vorl_clone_ptr_hash_table (mm, src, shift_key, nullptr, &offset, nullptr);
  EXPECT_EQ (keys_in_order (c), keys_in_order (src));
  for (VorlPtrHashBucket *b = c->first; b; b = b->next)
    EXPECT_EQ (b->data.as_ptr, nullptr);
  vorl_delete_ptr_hash_table (c);
  vorl_delete_ptr_hash_table (src);
  // Cloning a null table gives null instead of an empty table.
  EXPECT_EQ (vorl_clone_ptr_hash_table (mm, nullptr, shift_key, nullptr,
                                        &offset, nullptr),
             nullptr);
}

TEST_F (HashTable, CloneOfAnEmptiedTableKeepsItsChainHeads)
{
  // Both functions differ from the defaults, so the comparisons below would notice a clone that
  // fell back to them.
  VorlPtrHashTable *src
      = vorl_new_ptr_hash_table (mm, constant_hash, same_address);
  for (uintptr_t i = 1; i <= 9; i++)
    vorl_insert_in_ptr_hash_table (src, key (i * 8));
  for (uintptr_t i = 1; i <= 9; i++)
    vorl_remove_from_ptr_hash_table (src, key (i * 8), nullptr, nullptr);
  // The ninth insertion grew the table from 8 to 16. A clone sized from its count of 0 would have
  // one head; it must copy the size instead.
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

// Fixes exact hash values, including the treatment of bytes as signed, so that a platform where
// plain char is unsigned must give the same numbers. A single byte weighs 111130391, so "\xff"
// counts as -1 times that, and wraps to 4183836905. In "a\x80" the second byte counts as -128 with
// weight 22237357.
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
  // Two arrays with equal contents have different addresses, so the lookup succeeds only if both
  // the hash and the compare work on the text.
  char stored[] = "width", other[] = "width", absent[] = "depth";
  vorl_insert_in_ptr_hash_table (t, stored)->data.as_int = 32;
  VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (t, other);
  ASSERT_NE (b, nullptr);
  // The table keeps the pointer it was given at insertion and not a copy of the text, so the
  // caller's array must outlive the entry.
  EXPECT_EQ (b->key, stored);
  EXPECT_EQ (b->data.as_int, 32);
  EXPECT_EQ (vorl_find_in_ptr_hash_table (t, absent), nullptr);
  vorl_delete_ptr_hash_table (t);
}

// --- Randomized runs against the model: both hashes, every key stride.

TEST (HashTableModel, RandomOperationsMatchTheModel)
{
  std::mt19937_64 rng (20240611);
  for (int run = 0; run < 8; run++) {
    std::vector<uint8_t> bytes = vorlane_test::random_bytes (rng, 60000);
    bytes[0]        = static_cast<uint8_t> (run); // hash, then key stride
    std::string err = vorlhash_model::run_bytes (bytes.data(), bytes.size(), 1);
    EXPECT_EQ (err, "") << "run " << run;
  }
}

// --- Misuse: each stops a debug build at an assertion that names it.

class HashTableMisuse : public vorlane_test::MisuseFixture
{
protected:
  void
  TearDown() override
  {
    // The table is deleted before the base class tears down, since it was allocated from the
    // fixture's manager. In the parent process of a death test `t` is still null here.
    vorl_delete_ptr_hash_table (t);
    vorlane_test::MemFixture::TearDown();
  }
  // A table holding three keys, with the default functions or constant_hash.
  VorlPtrHashTable *
  table (bool colliding)
  {
    t = vorl_new_ptr_hash_table (mm, colliding ? constant_hash : nullptr,
                                 nullptr);
    // Leaves count 3 and size 4, one insertion short of being full; several cases depend on that.
    // When colliding, chain 0 reads 0x200, 0x100, 0x300, so finding 0x300 takes a walk to the end.
    for (uintptr_t i = 1; i <= 3; i++)
      vorl_insert_in_ptr_hash_table (t, key (0x100 * i));
    return t;
  }
  VorlPtrHashTable *t = nullptr;
};

TEST_F (HashTableMisuse, StopsAtAnAssertionThatNamesIt)
{
  const vorlane_test::MisuseCase cases[] = {
    { "inserting a present key", "inserting a key that is already in the table",
      [&] { vorl_insert_in_ptr_hash_table (table (false), key (0x200)); } },
    { "inserting a present key, colliding chain",
      "inserting a key that is already in the table",
      [&] { vorl_insert_in_ptr_hash_table (table (true), key (0x300)); } },
    { "removing an absent key", "removing a key that is not in the table",
      [&] {
        vorl_remove_from_ptr_hash_table (table (false), key (0x400), nullptr,
                                         nullptr);
      } },
    { "removing from an empty table", "removing a key that is not in the table",
      [&] {
        t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
        vorl_remove_from_ptr_hash_table (t, key (0x400), nullptr, nullptr);
      } },
    // The invariants the header states, where they must hold.
    { "a count above the number of entries",
      "the chains do not hold every entry",
      [&] {
        table (false)->count = 4;
        vorl_insert_in_ptr_hash_table (t, key (0x800)); // grows
      } },
    { "an oldest entry with a predecessor",
      "the list ends do not match the count",
      [&] {
        VorlPtrHashTable *x = table (false);
        x->first->prev      = x->last;
        vorl_remove_from_ptr_hash_table (x, key (0x300), nullptr, nullptr);
      } },
    { "a chain that lost a bucket", "the chains do not hold every entry",
      [&] {
        table (true)->buckets[0]->chain = nullptr;
        vorl_insert_in_ptr_hash_table (t, key (0x800));
        vorl_insert_in_ptr_hash_table (t, key (0x900)); // grows
      } },
    { "a list that lost an entry", "the list does not hold every entry",
      [&] {
        table (false)->first->next = nullptr;
        vorl_delete_ptr_hash_table (t);
      } },
    // The key clone function is required, also when there is no source.
    { "cloning without a key clone function",
      "cloning a table without a key clone function",
      [&] {
        vorl_delete_ptr_hash_table (vorl_clone_ptr_hash_table (
            mm, table (false), nullptr, nullptr, nullptr, nullptr));
      } },
    { "cloning no table without a key clone function",
      "cloning a table without a key clone function",
      [&] {
        vorl_clone_ptr_hash_table (mm, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
