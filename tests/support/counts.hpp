// Test support: the coverage counts of processes that end without exit().
// A build with --coverage writes a process's counts when it exits; a child
// that ends by _exit or by a signal (the abort of a failed assert) would
// lose them, and the lines it ran would show as never reached.  So every
// child the kit starts ends through end_child, and it and every death-test
// child write their counts on SIGABRT before they die by it.  The runtime's
// entry is declared weak, so a build without coverage links and all of this
// does nothing there; a coverage build must link the entry in (a weak
// reference alone pulls nothing out of the runtime's archive), which
// scripts/coverage does with -Wl,--undefined=__gcov_dump.
#ifndef VORLANE_TESTS_SUPPORT_COUNTS_HPP
#define VORLANE_TESTS_SUPPORT_COUNTS_HPP

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" void __gcov_dump (void) __attribute__ ((weak));

namespace vorlane_test {

// Whether this program counts coverage.
inline bool
counting_coverage()
{
  return __gcov_dump != nullptr;
}

namespace counts_detail {

// Blocks set aside by set_aside_for_counts, null when none are.
inline void *reserve[16];

} // namespace counts_detail

// For a child about to use up its heap: sets aside blocks of the heap that
// are given back before the counts are written, since writing them needs
// memory of its own.  Small blocks, so that they come from the heap proper
// and stay there for the next allocations once freed.
inline void
set_aside_for_counts()
{
  if (!counting_coverage()) return;
  for (void *&block : counts_detail::reserve)
    if (!block) block = std::malloc (16 << 10);
}

// Writes the counts so far; the runtime then writes nothing more at exit.
inline void
write_counts()
{
  if (!counting_coverage()) return;
  for (void *&block : counts_detail::reserve) {
    std::free (block);
    block = nullptr;
  }
  __gcov_dump();
}

// For use inside a child only: ends it with `code`, counts written.
[[noreturn]] inline void
end_child (int code)
{
  write_counts();
  _exit (code);
}

namespace counts_detail {

// Writes the counts, then dies by the signal as it would have.
inline void
write_and_die (int sig)
{
  write_counts();
  raise (sig);
}

} // namespace counts_detail

// From now on this process writes its counts before SIGABRT ends it.  The
// handler goes with the first signal, so the same signal raised again kills
// as before, with the same status and no other output.
inline void
write_counts_on_abort()
{
  if (!counting_coverage()) return;
  struct sigaction sa;
  std::memset (&sa, 0, sizeof sa);
  sa.sa_handler = counts_detail::write_and_die;
  sa.sa_flags   = SA_RESETHAND | SA_NODEFER;
  sigaction (SIGABRT, &sa, nullptr);
}

} // namespace vorlane_test

#endif
