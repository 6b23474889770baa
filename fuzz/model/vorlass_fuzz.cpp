// Assignment lists against their std::list model (see
// tests/model/vorlass_model.hpp), driven by arbitrary bytes.  Any difference
// from the model aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/runtime/vorlmem.h"
#include "tests/model/vorlass_model.hpp"

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  vorlass_model::Reader in{ data, size };
  try {
    vorlass_model::run_all (mm, in);
  } catch (const vorlass_model::Mismatch &m) {
    std::fprintf (stderr, "vorlass_fuzz: %s\n", m.what());
    std::abort();
  }
  vorl_delete_mem_mgr (mm);
  return 0;
}
