// Test support: what a call leaves behind in this process.  A snapshot
// records the open descriptors; problems() then names every descriptor
// opened or closed since (with what it leads to, e.g. "pipe:[123]") and
// every child process, running or unreaped, that this process still has.
// A test that starts programs through the module under test runs in a
// child of its own (run_child), so that no child of the test runner
// itself is mistaken for one left behind.
#ifndef VORLANE_TESTS_SUPPORT_LEFTOVERS_HPP
#define VORLANE_TESTS_SUPPORT_LEFTOVERS_HPP

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vorlane_test {

// The descriptors open in this process (the one that lists them excepted).
inline std::set<int>
open_fds()
{
  std::set<int> fds;
  DIR *d = opendir ("/proc/self/fd");
  if (!d) return fds;
  while (const dirent *e = readdir (d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi (e->d_name);
    if (fd != dirfd (d)) fds.insert (fd);
  }
  closedir (d);
  return fds;
}

// What descriptor `fd` leads to, as /proc shows it.
inline std::string
fd_target (int fd)
{
  char buf[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string (fd);
  ssize_t n        = readlink (link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string (buf, (size_t)n) : "?";
}

// The child processes of this process as the kernel lists them (running
// or not yet reaped); empty where the kernel does not list them.
inline std::vector<int>
child_pids()
{
  std::vector<int> pids;
  DIR *d = opendir ("/proc/self/task");
  if (!d) return pids;
  while (const dirent *e = readdir (d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in (std::string ("/proc/self/task/") + e->d_name
                      + "/children");
    for (int pid; in >> pid;)
      pids.push_back (pid);
  }
  closedir (d);
  return pids;
}

// Whether the kernel lists children at all (it may be built without it).
inline bool
children_listed()
{
  std::ifstream in ("/proc/self/task/" + std::to_string (getpid())
                    + "/children");
  return in.good();
}

// The open descriptors at one moment, and what changed since.
struct Leftovers
{
  std::set<int> fds = open_fds();

  // One line per descriptor opened or closed since the snapshot and per
  // child this process has now; "" when nothing is left behind.  A child
  // that has ended is not reaped here: waitpid only looks.
  std::string
  problems() const
  {
    std::string s;
    std::set<int> now = open_fds();
    for (int fd : now)
      if (!fds.count (fd))
        s += "descriptor " + std::to_string (fd) + " left open ("
             + fd_target (fd) + ")\n";
    for (int fd : fds)
      if (!now.count (fd))
        s += "descriptor " + std::to_string (fd) + " closed\n";
    for (int pid : child_pids())
      s += "child " + std::to_string (pid) + " left behind\n";
    siginfo_t info{};
    errno = 0;
    if (waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid != 0)
      s += "child " + std::to_string (info.si_pid) + " not reaped\n";
    else if (errno != ECHILD)
      s += "a child process is still running\n";
    return s;
  }
};

} // namespace vorlane_test

#endif
