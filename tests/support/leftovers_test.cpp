// The leftovers kit sees what it promises: a descriptor opened or closed
// since the snapshot, a child still running and a child not yet reaped,
// and nothing once all is given back.  Each case runs in a child of its
// own, which starts with no children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/leftovers.hpp"
#include "tests/support/process.hpp"

namespace {

// What problems() said in a child after `act`, with `cleanup` run after
// the report.
std::string
problems_after (
    const std::function<void()> &act,
    const std::function<void()> &cleanup = [] {})
{
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    vorlane_test::Leftovers before;
    act();
    std::string p = before.problems();
    cleanup();
    dprintf (STDOUT_FILENO, "%s", p.c_str());
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  return r.out;
}

TEST (KitLeftovers, SeesDescriptorsAndChildren)
{
  if (!vorlane_test::children_listed())
    GTEST_SKIP() << "the kernel does not list child processes";
  pid_t pid = -1; /* set and used inside each child */
  EXPECT_EQ (problems_after ([] {}), "");
  EXPECT_EQ (problems_after ([] { close (open ("/dev/null", O_RDONLY)); }), "");
  std::string opened
      = problems_after ([] { (void)open ("/dev/null", O_RDONLY); });
  EXPECT_NE (opened.find (" left open (/dev/null)\n"), std::string::npos)
      << opened;
  EXPECT_EQ (problems_after ([] { close (0); }), "descriptor 0 closed\n");

  std::string running = problems_after (
      [&] {
        pid = fork();
        if (pid == 0) {
          pause();
          _exit (0);
        }
      },
      [&] {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
      });
  EXPECT_NE (running.find ("left behind"), std::string::npos) << running;
  EXPECT_NE (running.find ("still running"), std::string::npos) << running;

  std::string zombie = problems_after ([&] {
    pid = fork();
    if (pid == 0) _exit (0);
    siginfo_t info;
    waitid (P_PID, (id_t)pid, &info, WEXITED | WNOWAIT); /* ended, kept */
  });
  EXPECT_NE (zombie.find ("not reaped"), std::string::npos) << zombie;

  EXPECT_EQ (problems_after ([&] {
               pid = fork();
               if (pid == 0) _exit (0);
               waitpid (pid, nullptr, 0);
             }),
             "");
}

} // namespace
