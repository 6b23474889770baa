/* Stand-in sort table constructor pair.  Deletion does not walk references:
 * every live sort is in the id table exactly once, so freeing each entry
 * directly frees every sort once, whatever its count and its components. */
#include "host/vorlhost_sort.h"

#include <cstddef>

extern "C" {

VorlSortUniqueTable *
vorl_new_sort_unique_table (VorlMemMgr *mm)
{
  auto *table = static_cast<VorlSortUniqueTable *> (
      vorl_calloc (mm, 1, sizeof (VorlSortUniqueTable)));
  table->mm   = mm;
  table->size = 1;
  table->chains
      = static_cast<VorlSort **> (vorl_calloc (mm, 1, sizeof (VorlSort *)));
  return table;
}

void
vorl_delete_sort_unique_table (VorlSortUniqueTable *table)
{
  VorlMemMgr *mm = table->mm;
  auto &ids      = table->id_table;
  for (VorlSort **p = ids.start; p < ids.top; p++) {
    VorlSort *s = *p;
    if (!s) continue;
    if (s->kind == VORL_SORT_TUPLE && s->tuple.num_elements > 0)
      vorl_free (mm, s->tuple.elements,
                 static_cast<size_t> (s->tuple.num_elements)
                     * sizeof (VorlSort *));
    vorl_free (mm, s, sizeof (VorlSort));
  }
  vorl_free (mm, ids.start,
             static_cast<size_t> (ids.end - ids.start) * sizeof (VorlSort *));
  vorl_free (mm, table->chains,
             static_cast<size_t> (table->size) * sizeof (VorlSort *));
  vorl_free (mm, table, sizeof (VorlSortUniqueTable));
}

} // extern "C"
