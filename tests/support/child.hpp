/* Test support: runs a piece of code in a forked child whose standard output
 * is a pipe read by the parent, fully buffered with a static buffer.  The
 * child ends with _exit(RETURNED) when the code returns, and _exit drops
 * buffered output: what the parent reads is only what the code wrote and
 * flushed itself (or what exit flushed when the code ended the process). */
#ifndef VORLANE_TESTS_SUPPORT_CHILD_HPP
#define VORLANE_TESTS_SUPPORT_CHILD_HPP

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/leaks.hpp"

namespace vorlane_test {

/* Exit status of a child whose code returned. */
constexpr int RETURNED = 77;

struct ChildResult
{
  std::string out; /* everything the child wrote to standard output */
  int status;      /* raw waitpid status */

  bool
  exited_with (int code) const
  {
    return WIFEXITED (status) && WEXITSTATUS (status) == code;
  }
};

inline ChildResult
run_child (const std::function<void()> &code)
{
  int fds[2];
  if (pipe (fds)) std::abort();
  std::fflush (nullptr);
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    static char buf[1 << 16];
    close (fds[0]);
    dup2 (fds[1], STDOUT_FILENO);
    close (fds[1]);
    std::setvbuf (stdout, buf, _IOFBF, sizeof buf);
    ignore_leaks_from_here ();
    code();
    _exit (RETURNED);
  }
  close (fds[1]);
  ChildResult res{ "", 0 };
  char chunk[4096];
  ssize_t n;
  while ((n = read (fds[0], chunk, sizeof chunk)) > 0)
    res.out.append (chunk, (size_t)n);
  close (fds[0]);
  waitpid (pid, &res.status, 0);
  return res;
}

/* Runs code in this process with standard output sent to an anonymous
 * temporary file and returns what reached the file.  Nothing is flushed
 * before reading back, so text the code left in the buffer is missing. */
inline std::string
capture_stdout (const std::function<void()> &code)
{
  std::fflush (stdout);
  std::FILE *tmp = std::tmpfile();
  if (!tmp) std::abort();
  int saved = dup (STDOUT_FILENO);
  dup2 (fileno (tmp), STDOUT_FILENO);
  code();
  std::string out;
  char chunk[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread (fileno (tmp), chunk, sizeof chunk, at)) > 0;
       at += n)
    out.append (chunk, (size_t)n);
  std::fflush (stdout);
  dup2 (saved, STDOUT_FILENO);
  close (saved);
  std::fclose (tmp);
  return out;
}

/* Touches stack pages so that later calls need no new ones. */
[[gnu::noinline]] inline void
reserve_stack()
{
  volatile char pad[256 * 1024];
  std::memset ((char *)pad, 0, sizeof pad);
}

/* For use inside a child only: forbids the address space to grow and uses up
 * the heap, so that from now on every malloc, however small, fails. */
inline void
exhaust_heap()
{
  reserve_stack();
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = 0;
  if (setrlimit (RLIMIT_AS, &lim)) std::abort();
  for (size_t size = (size_t)1 << 20; size; size >>= 1)
    for (;;) {
      void *p = std::malloc (size);
      /* Lets the block escape: the compiler may not assume success. */
      asm volatile("" : : "r"(p) : "memory");
      if (!p) break;
    }
}

} // namespace vorlane_test

#endif
