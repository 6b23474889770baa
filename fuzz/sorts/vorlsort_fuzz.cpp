// The sort unique table against its structural model (see
// tests/sorts/vorlsort_model.hpp), driven by arbitrary bytes.  Any difference
// from the model, and any byte left once every sort is gone, aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/runtime/vorlmem.h"
#include "core/sorts/vorlsort.h"
#include "host/vorlhost_sort.h"
#include "tests/sorts/vorlsort_model.hpp"

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  VorlMemMgr *mm             = vorl_new_mem_mgr();
  VorlSortUniqueTable *table = vorl_new_sort_unique_table (mm);
  vorlsort_model::Reader in{ data, size };
  try {
    vorlsort_model::Run run (table, &in);
    while (in.more())
      run.step();
    run.finish();
    vorlsort_model::expect_eq (static_cast<long> (mm->allocated),
                           static_cast<long> (vorlsort_model::own_bytes (table)),
                           "bytes left once every sort is gone");
  } catch (const vorlsort_model::Mismatch &m) {
    std::fprintf (stderr, "vorlsort_fuzz: %s\n", m.what());
    std::abort();
  }
  vorl_delete_sort_unique_table (table);
  if (mm->allocated != 0) {
    std::fprintf (stderr, "vorlsort_fuzz: bytes after deletion: %lu\n",
                  static_cast<unsigned long> (mm->allocated));
    std::abort();
  }
  vorl_delete_mem_mgr (mm);
  return 0;
}
