/* Stand-in for the solver core's sort table constructor pair.  A new table
 * has one bucket, zeroed chains and an empty id table on the given memory
 * manager; deleting it frees every sort still alive (whatever references
 * remain), then the buckets, the id table and the record, all through the
 * same manager.  No module includes this header. */
#ifndef VORLANE_HOST_VORLHOST_SORT_H
#define VORLANE_HOST_VORLHOST_SORT_H

#include "core/runtime/vorlmem.h"
#include "core/sorts/vorlsort.h"

#ifdef __cplusplus
extern "C" {
#endif

VorlSortUniqueTable *vorl_new_sort_unique_table (VorlMemMgr *mm);
void vorl_delete_sort_unique_table (VorlSortUniqueTable *table);

#ifdef __cplusplus
}
#endif

#endif
