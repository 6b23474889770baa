/* Word counts in a pointer hash table keyed by texts, walked in the order
 * the words first appeared and then newest first.  The table owns its
 * buckets; the keys are copies this program makes and gives back, each with
 * its size, before the table goes.  Exits 0 when every count is right and
 * every byte came back to the memory manager. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "core/runtime/vorlmem.h"

/* Text keys compare by content; the table only asks whether this is 0. */
static int32_t
compare_text (const void *stored, const void *sought)
{
  return strcmp (stored, sought);
}

int
main (void)
{
  static const char *const words[] = { "the", "cat", "saw", "the",
                                       "dog", "and", "the", "cat" };
  VorlMemMgr *mm = vorl_new_mem_mgr ();
  VorlPtrHashTable *table
      = vorl_new_ptr_hash_table (mm, vorl_hash_str, compare_text);

  /* Look a key up before inserting it: keys must be unique. */
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
  {
    VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (table, words[i]);
    if (!b) b = vorl_insert_in_ptr_hash_table (table, vorl_strdup (mm, words[i]));
    b->data.as_int++; /* a new bucket's data starts at zero */
  }

  /* Insertion order; `bucket` is the entry the next step returns. */
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, table);
  while (has_next_hash_table_iterator (&it))
  {
    int32_t count = it.bucket->data.as_int;
    const char *word = next_hash_table_iterator (&it);
    printf ("%s %d\n", word, count);
  }

  /* Removal hands back the stored key, which is ours to release. */
  void *key;
  vorl_remove_from_ptr_hash_table (table, "the", &key, NULL);
  vorl_freestr (mm, key);

  init_reversed_hash_table_iterator (&it, table);
  printf ("newest first:");
  while (has_next_hash_table_iterator (&it))
    printf (" %s", (const char *) next_hash_table_iterator (&it));
  printf ("\n");

  int ok = table->count == 4 && vorl_find_in_ptr_hash_table (table, "the") == NULL
           && vorl_find_in_ptr_hash_table (table, "cat")->data.as_int == 2;

  /* Release what the keys refer to first, then the table. */
  init_hash_table_iterator (&it, table);
  while (has_next_hash_table_iterator (&it))
    vorl_freestr (mm, next_hash_table_iterator (&it));
  vorl_delete_ptr_hash_table (table);

  ok = ok && mm->allocated == 0;
  printf ("%s\n", ok ? "all blocks returned" : "FAILED");
  vorl_delete_mem_mgr (mm);
  return ok ? 0 : 1;
}
