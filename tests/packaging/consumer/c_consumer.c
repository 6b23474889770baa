/* A C11 program against the installed headers and archives: the memory
 * manager, a hash table walked by an iterator, the model reader on a file,
 * the banner's version text, and the version header, whose numbers and text
 * must name EXPECTED_VERSION (the CMake package's or the pkg-config file's
 * version, given by the build).  Exits 0 when every result is right.
 * Built into a shared library, the checks run as CONSUMER_ENTRY, which that
 * library's program calls. */
#include <stdio.h>
#include <string.h>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "core/input/vorlfmt.h"
#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlversion.h"
#include "satbanner/rvkbnr.h"

#ifndef EXPECTED_VERSION
#error "the build gives EXPECTED_VERSION"
#endif
#ifndef CONSUMER_ENTRY
#define CONSUMER_ENTRY main
#endif

static int
check_version (void)
{
  char numbers[64];
  snprintf (numbers, sizeof numbers, "%d.%d.%d", VORLANE_VERSION_MAJOR,
            VORLANE_VERSION_MINOR, VORLANE_VERSION_PATCH);
  int ok = strcmp (numbers, VORLANE_VERSION_STRING) == 0
           && strcmp (VORLANE_VERSION_STRING, EXPECTED_VERSION) == 0;
  if (!ok)
    printf ("vorlversion.h says %s (%s), expected %s\n", VORLANE_VERSION_STRING,
            numbers, EXPECTED_VERSION);
  return ok;
}

static int
check_table (void)
{
  static int keys[3];
  VorlMemMgr *mm          = vorl_new_mem_mgr ();
  VorlPtrHashTable *table = vorl_new_ptr_hash_table (mm, NULL, NULL);
  for (int i = 0; i < 3; i++)
    vorl_insert_in_ptr_hash_table (table, &keys[i])->data.as_int = i;
  VorlHashTableIterator it;
  int ok = 1, n = 0;
  init_hash_table_iterator (&it, table);
  while (has_next_hash_table_iterator (&it))
    ok = ok && next_hash_table_iterator (&it) == &keys[n++];
  vorl_delete_ptr_hash_table (table);
  ok = ok && n == 3 && mm->allocated == 0;
  vorl_delete_mem_mgr (mm);
  return ok;
}

static int
check_reader (const char *model, int accepted)
{
  FILE *f = tmpfile ();
  if (!f) return 0;
  fputs (model, f);
  rewind (f);
  VorlFormatReader *r = new_vorl_format_reader ();
  int ok = (read_vorl_format_lines (r, f) != NULL) == accepted;
  if (!accepted)
    ok = ok
         && strcmp (error_vorl_format_reader (r),
                    "line 1 column 7: expected space after id")
                == 0;
  delete_vorl_format_reader (r);
  fclose (f);
  return ok;
}

int CONSUMER_ENTRY (void);

int
CONSUMER_ENTRY (void)
{
  const char *version = rvkversion ();
  int ok = check_version () && check_table () && check_reader ("1 var 2 zero \n", 1)
           && check_reader ("1 var 32\n", 0)
           && strncmp (version, "vorlane-", 8) == 0;
  printf ("c consumer %s (%s)\n", ok ? "ok" : "FAILED", version);
  return ok ? 0 : 1;
}
