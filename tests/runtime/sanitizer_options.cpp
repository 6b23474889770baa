/* The exhaustion tests ask the platform allocator for impossible sizes and
 * need it to answer with null, as the plain allocator does; the sanitizer's
 * allocator ends the process instead unless told otherwise. */
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLTEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLTEST_ASAN 1
#endif

#ifdef VORLTEST_ASAN
extern "C" const char *
__asan_default_options()
{
  return "allocator_may_return_null=1";
}
#endif
