/* The sort unique table: equal sorts are one record shared by reference
 * count, so sorts compare by pointer.  The table record belongs to the
 * solver core; the two functions below do what a core does to create and
 * delete one.  Exits 0 when sharing, counts and the final byte count are
 * right. */
#include <stdint.h>
#include <stdio.h>

#include "core/runtime/vorlmem.h"
#include "core/sorts/vorlsort.h"

/* One bucket, empty chains, an empty id table. */
static VorlSortUniqueTable *
new_sort_table (VorlMemMgr *mm)
{
  VorlSortUniqueTable *table = vorl_calloc (mm, 1, sizeof *table);
  table->mm     = mm;
  table->size   = 1;
  table->chains = vorl_calloc (mm, 1, sizeof *table->chains);
  return table;
}

/* After the last sort is released only the arrays and the record remain;
 * each goes back with the size it has now. */
static void
delete_sort_table (VorlSortUniqueTable *table)
{
  VorlMemMgr *mm = table->mm;
  size_t ids     = (size_t) (table->id_table.end - table->id_table.start);
  vorl_free (mm, table->id_table.start, ids * sizeof *table->id_table.start);
  vorl_free (mm, table->chains, (size_t) table->size * sizeof *table->chains);
  vorl_free (mm, table, sizeof *table);
}

int
main (void)
{
  VorlMemMgr *mm             = vorl_new_mem_mgr ();
  VorlSortUniqueTable *table = new_sort_table (mm);

  /* Every constructor hands the caller one reference. */
  VorlSort *bv8   = vorl_bitvec_sort (table, 8);
  VorlSort *again = vorl_bitvec_sort (table, 8);
  VorlSort *bv32  = vorl_bitvec_sort (table, 32);
  VorlSort *mem   = vorl_array_sort (table, bv32, bv8);
  VorlSort *args[2] = { bv32, bv8 };
  VorlSort *boolean = vorl_bool_sort (table);
  VorlSort *pred    = vorl_fun_sort (table, args, 2, boolean);

  int ok = again == bv8 && bv8->refs == 4 /* ours twice, the array, the tuple */
           && pred->fun.domain->kind == VORL_SORT_TUPLE
           && table->num_elements == 6;
  printf ("bit-vector 8: id %d, %d references; %d sorts in the table\n",
          bv8->id, bv8->refs, table->num_elements);

  /* Give back every reference taken; the last one frees the sort and the
   * components nobody else holds. */
  vorl_release_sort (table, pred);
  vorl_release_sort (table, boolean);
  vorl_release_sort (table, mem);
  vorl_release_sort (table, bv32);
  vorl_release_sort (table, again);
  vorl_release_sort (table, bv8);
  ok = ok && table->num_elements == 0;

  delete_sort_table (table);
  ok = ok && mm->allocated == 0;
  printf ("%s\n", ok ? "all blocks returned" : "FAILED");
  vorl_delete_mem_mgr (mm);
  return ok ? 0 : 1;
}
