// For the reader's own tests and benchmark only: which variant the block
// walk runs, and the hook that makes later walks run another.  They are
// declared here alone, so that no production code reaches them.
#ifndef VORLANE_TESTS_INPUT_VORLFMT_WALK_TESTING_HPP
#define VORLANE_TESTS_INPUT_VORLFMT_WALK_TESTING_HPP

namespace vorlane_testing {

// The variant walks run: "avx512", "avx2", "sse2", "neon" or "portable".
const char *walk_variant();

// Makes later walks run the variant `name` ("avx512", "avx2", "sse2",
// "neon" or "portable"), or the best one this processor runs again when
// `name` is null.  Returns null when done; else, leaving the choice as it
// was, why that variant cannot run here: "not built" (no such variant for
// this processor's family), or the first processor feature it needs that
// this processor lacks (as __builtin_cpu_supports names it).
const char *force_walk (const char *name);

} // namespace vorlane_testing

#endif
