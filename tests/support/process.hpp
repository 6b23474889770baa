// Test support: the one way tests start a process and collect what it did.
// A child runs either a piece of this test program (run_child) or another
// program (run_program, with no shell, so no argument is ever interpreted).
// Its standard input is a file opened in the child or bytes the parent
// feeds through a pipe; its standard output and standard error are
// collected through pipes unless the test sends them elsewhere; it is
// killed at a deadline, so a child that hangs fails its test instead of
// stopping the run.  Programs of the build start through program_command,
// the one place that decides how such a program is started.
#ifndef VORLANE_TESTS_SUPPORT_PROCESS_HPP
#define VORLANE_TESTS_SUPPORT_PROCESS_HPP

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/counts.hpp"
#include "tests/support/emulator.hpp"
#include "tests/support/leaks.hpp"

namespace vorlane_test {

// Exit status of a run_child child whose code returned.
constexpr int RETURNED = 77;

// How a child is set up; the defaults read /dev/null and collect both
// output streams.
struct ChildIo
{
  std::optional<std::string> stdin_text; // fed through a pipe, then closed
  std::string stdin_path  = "/dev/null"; // opened read-only when no text
  const char *stdout_path = nullptr; // opened write-only instead of collected
  bool stdout_closed      = false;   // the child starts without descriptor 1
  bool stdout_into_err    = false;   // output joins `err`, in the order written
  std::vector<std::pair<std::string, std::string>> env; // set in the child
  int uid = -1;                  // >= 0: the child drops to this user and group
  std::function<void()> prepare; // runs in the child last, when set
  int deadline_seconds = 120;    // then the child is killed
};

// What a child did.
struct ChildResult
{
  int status     = -1;    // raw wait status; -1 when it could not be started
  bool timed_out = false; // killed at the deadline
  pid_t pid      = -1;    // the child's process id
  std::string out;        // everything it wrote to standard output
  std::string err;        // everything it wrote to standard error (never
                          // what an emulator adds after a signal)

  bool
  exited_with (int code) const
  {
    return status >= 0 && WIFEXITED (status) && WEXITSTATUS (status) == code;
  }
  bool
  killed_by (int sig) const
  {
    return status >= 0 && WIFSIGNALED (status) && WTERMSIG (status) == sig;
  }
  // The exit status, or -1 when the child did not exit normally.
  int
  exit_code() const
  {
    return status >= 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
  }
  // How the child ended and what it wrote to standard error, for the
  // message of a failed expectation.
  std::string
  describe() const
  {
    std::string s
        = timed_out            ? "killed at the deadline"
          : status < 0         ? "not started"
          : WIFEXITED (status) ? "exited with " + std::to_string (exit_code())
          : WIFSIGNALED (status)
              ? "killed by signal " + std::to_string (WTERMSIG (status))
              : "wait status " + std::to_string (status);
    return err.empty() ? s : s + "; standard error:\n" + err;
  }
};

namespace process_detail {

// In the child: reports why the set-up failed and ends with `code`.
[[noreturn]] inline void
give_up (const char *what, int code)
{
  std::string line = std::string ("child set-up: ") + what + ": "
                     + std::strerror (errno) + "\n";
  ssize_t n = write (STDERR_FILENO, line.data(), line.size());
  (void)n;
  end_child (code);
}

// The pipes between parent and child; -1 where a stream is not piped.
struct Pipes
{
  int in[2]  = { -1, -1 };
  int out[2] = { -1, -1 };
  int err[2] = { -1, -1 };
};

inline void
close_fd (int &fd)
{
  if (fd >= 0) close (fd);
  fd = -1;
}

// A child that drops to another user cannot update the build's coverage
// counts, which are root's: it writes them into this folder instead, made
// for it and removed when it has ended, so they are lost and its lines count
// from other runs only.  Empty where the program counts no coverage or the
// child keeps its user.
struct CountsFolder
{
  std::string path;

  explicit CountsFolder (const ChildIo &io)
  {
    if (io.uid < 0 || !counting_coverage()) return;
    std::string tmpl = "/tmp/vorlane-counts.XXXXXX";
    if (mkdtemp (tmpl.data()) && chmod (tmpl.c_str(), 0777) == 0) path = tmpl;
  }
  ~CountsFolder()
  {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all (path, ec);
  }
  CountsFolder (const CountsFolder &)            = delete;
  CountsFolder &operator= (const CountsFolder &) = delete;
};

// In the child: standard input, output and error as `io` asks.
inline void
wire_child (const ChildIo &io, Pipes &p, const CountsFolder &counts)
{
  dup2 (p.err[1], STDERR_FILENO); // first: a failed set-up says why there
  int in = io.stdin_text ? p.in[0] : open (io.stdin_path.c_str(), O_RDONLY);
  if (in < 0) give_up ("opening standard input", 125);
  dup2 (in, STDIN_FILENO);
  if (io.stdout_closed)
    close (STDOUT_FILENO);
  else if (io.stdout_into_err)
    dup2 (p.err[1], STDOUT_FILENO);
  else if (io.stdout_path) {
    int fd = open (io.stdout_path, O_WRONLY);
    if (fd < 0) give_up ("opening standard output", 125);
    dup2 (fd, STDOUT_FILENO);
    close (fd);
  } else
    dup2 (p.out[1], STDOUT_FILENO);
  if (in != p.in[0] && in > STDERR_FILENO) close (in);
  for (int *fd :
       { &p.in[0], &p.in[1], &p.out[0], &p.out[1], &p.err[0], &p.err[1] })
    if (*fd > STDERR_FILENO) close_fd (*fd);
  for (const auto &[name, value] : io.env)
    setenv (name.c_str(), value.c_str(), 1);
  if (!counts.path.empty()) setenv ("GCOV_PREFIX", counts.path.c_str(), 1);
  if (io.uid >= 0 && (setgid (io.uid) != 0 || setuid (io.uid) != 0))
    give_up ("dropping to the user", 126);
  if (io.prepare) io.prepare();
}

// In the parent: waits for the child, which may have closed its streams
// and still run, and kills it at the deadline `end` unless it was.
inline void
wait_until (std::chrono::steady_clock::time_point end, ChildResult &r)
{
  for (;;) {
    pid_t got = waitpid (r.pid, &r.status, r.timed_out ? 0 : WNOHANG);
    if (got == r.pid || (got < 0 && errno != EINTR)) return;
    if (got == 0 && std::chrono::steady_clock::now() >= end) {
      kill (r.pid, SIGKILL);
      r.timed_out = true;
    } else if (got == 0)
      usleep (1000);
  }
}

// In the parent: feeds standard input, collects both output streams until
// they end, and kills the child at the deadline.  SIGPIPE is ignored
// meanwhile, since the child may stop reading early.
inline void
talk_to_child (const ChildIo &io, Pipes &p, ChildResult &r)
{
  struct sigaction ignore, saved;
  std::memset (&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction (SIGPIPE, &ignore, &saved);
  const std::string text = io.stdin_text.value_or ("");
  size_t fed             = 0;
  if (p.in[1] >= 0) fcntl (p.in[1], F_SETFL, O_NONBLOCK);
  if (p.in[1] >= 0 && text.empty()) close_fd (p.in[1]);
  auto end = std::chrono::steady_clock::now()
             + std::chrono::seconds (io.deadline_seconds);
  while (p.out[0] >= 0 || p.err[0] >= 0 || p.in[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill (r.pid, SIGKILL);
      r.timed_out = true;
      break;
    }
    pollfd fds[3] = { { p.out[0], POLLIN, 0 },
                      { p.err[0], POLLIN, 0 },
                      { p.in[1], POLLOUT, 0 } };
    int n         = poll (fds, 3,
                          static_cast<int> (std::min<long long> (left.count(), 100)));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; n > 0 && i < 2; i++) {
      if (!fds[i].revents) continue;
      char buf[4096];
      ssize_t got = read (fds[i].fd, buf, sizeof buf);
      if (got > 0)
        (i == 0 ? r.out : r.err).append (buf, static_cast<size_t> (got));
      else if (got == 0 || errno != EINTR)
        close_fd (i == 0 ? p.out[0] : p.err[0]);
    }
    if (n > 0 && fds[2].revents) {
      ssize_t put = write (p.in[1], text.data() + fed, text.size() - fed);
      if (put > 0) fed += static_cast<size_t> (put);
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == text.size())
        close_fd (p.in[1]); // all fed, or the child closed its end: fine
    }
  }
  for (int *fd : { &p.in[1], &p.out[0], &p.err[0] })
    close_fd (*fd);
  sigaction (SIGPIPE, &saved, nullptr);
  wait_until (end, r);
}

// Starts a child that runs `body` after wiring it as `io` asks; `body`
// never returns.
inline ChildResult
start_child (const ChildIo &io, const std::function<void()> &body)
{
  ChildResult r;
  Pipes p;
  bool piped_out = !io.stdout_closed && !io.stdout_into_err && !io.stdout_path;
  bool piped     = (!io.stdin_text || pipe (p.in) == 0)
               && (!piped_out || pipe (p.out) == 0) && pipe (p.err) == 0;
  const CountsFolder counts (io);
  std::fflush (nullptr);
  r.pid = piped ? fork() : -1;
  if (r.pid == 0) {
    write_counts_on_abort();
    wire_child (io, p, counts);
    body();
    end_child (127);
  }
  for (int *fd : { &p.in[0], &p.out[1], &p.err[1] })
    close_fd (*fd);
  if (r.pid < 0) {
    for (int *fd : { &p.in[1], &p.out[0], &p.err[0] })
      close_fd (*fd);
    return r;
  }
  talk_to_child (io, p, r);
  r.err = program_stderr (std::move (r.err));
  return r;
}

} // namespace process_detail

// Runs `code` in a forked child of this test program, whose standard
// output is fully buffered with a static buffer.  The child ends with
// _exit(RETURNED) when the code returns, and _exit drops buffered output:
// what the parent reads is only what the code wrote and flushed itself (or
// what exit flushed when the code ended the process).  Code that ends the
// child early calls end_child (tests/support/counts.hpp), which is _exit
// after writing the coverage counts.  Blocks the child
// still holds at its end are no leak: it is meant to stop anywhere.
inline ChildResult
run_child (const std::function<void()> &code, const ChildIo &io = {})
{
  return process_detail::start_child (io, [&] {
    static char buf[1 << 16];
    std::setvbuf (stdout, buf, _IOFBF, sizeof buf);
    ignore_leaks_from_here();
    code();
    end_child (RETURNED);
  });
}

// Runs the program `argv[0]`, found on PATH unless the name holds a slash,
// with the arguments that follow.  A child that cannot start it exits with
// 127.
inline ChildResult
run_program (const std::vector<std::string> &argv, const ChildIo &io = {})
{
  return process_detail::start_child (io, [&] {
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back (const_cast<char *> (a.c_str()));
    args.push_back (nullptr);
    if (!args.empty() && args[0]) execvp (args[0], args.data());
    process_detail::give_up ("starting the program", 127);
  });
}

// The command that starts the program of the build at `path` with `args`:
// through the build's emulator, when it has one.  Every test starts
// programs of the build through here, so that how they are started is
// decided in this one place.
inline std::vector<std::string>
program_command (const std::string &path, std::vector<std::string> args = {})
{
  args.insert (args.begin(), path);
  args.insert (args.begin(), emulator().begin(), emulator().end());
  return args;
}

// Whether an executable file named `name` is on PATH.
inline bool
on_path (const std::string &name)
{
  const char *path = std::getenv ("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    size_t colon = dirs.find (':', at);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir  = dirs.substr (at, colon - at);
    std::string file = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    if (stat (file.c_str(), &st) == 0 && S_ISREG (st.st_mode)
        && access (file.c_str(), X_OK) == 0)
      return true;
    at = colon + 1;
  }
  return false;
}

} // namespace vorlane_test

#endif
