/* The exhaustion tests ask the platform allocator for impossible sizes and
 * need it to answer with null, as the plain allocator does; the sanitizer's
 * allocator ends the process instead unless told otherwise. */
#include "tests/support/asan.hpp"

#if VORLANE_TEST_ASAN
extern "C" const char *
__asan_default_options()
{
  return "allocator_may_return_null=1";
}
#endif
