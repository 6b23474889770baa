// Test support: runs a program directly (no shell, so no argument is ever
// interpreted), collects its standard output, and tells whether it exited
// with status 0.  Standard input may come from a file opened in the child;
// standard error may be discarded.
#ifndef VORLANE_TESTS_SUPPORT_SPAWN_HPP
#define VORLANE_TESTS_SUPPORT_SPAWN_HPP

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vorlane_test {

struct SpawnIo
{
  const char *stdin_path = nullptr; // file to read as standard input, or null
  bool quiet_stderr      = false;   // send standard error to /dev/null
};

inline bool
run_program (std::vector<std::string> args, std::string &out, SpawnIo io = {})
{
  int pfd[2];
  if (pipe (pfd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init (&fa);
  if (io.stdin_path)
    posix_spawn_file_actions_addopen (&fa, 0, io.stdin_path, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2 (&fa, pfd[1], 1);
  if (io.quiet_stderr)
    posix_spawn_file_actions_addopen (&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose (&fa, pfd[0]);
  posix_spawn_file_actions_addclose (&fa, pfd[1]);
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back (a.data());
  argv.push_back (nullptr);
  pid_t pid;
  int rc = posix_spawnp (&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy (&fa);
  close (pfd[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while (rc == 0 && (n = read (pfd[0], buf, sizeof buf)) > 0)
    out.append (buf, static_cast<size_t> (n));
  close (pfd[0]);
  if (rc != 0) return false;
  int status = 0;
  waitpid (pid, &status, 0);
  return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace vorlane_test

#endif
