// Operation sequences from arbitrary bytes, applied to a pointer hash table
// and to a std:: model (see tests/containers/vorlhash_model.hpp): insertions,
// lookups (inline and exported), removals with either place, data writes,
// clones, walks that write cells or remove entries, and clears, over keys
// of one of four strides with the default or a weak hash.  The model checks
// counters, list ends, buckets, walks and every chain's order; any mismatch,
// including an unbalanced byte count after deletion, aborts.  The seed
// corpus grows a table to 512 chain heads, runs long chains, removes at
// count == size, clones emptied tables, and writes through the walks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/containers/vorlhash_model.hpp"

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string err = vorlhash_model::run_bytes (data, size, 16);
  if (!err.empty()) {
    std::fprintf (stderr, "pointer hash table mismatch: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
