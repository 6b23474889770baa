// Test support: the emulator that runs this build's programs when they are
// built for another processor (the build's CMAKE_CROSSCOMPILING_EMULATOR,
// such as qemu-user with the target's library root, handed in as
// VORLANE_TEST_EMULATOR), and all a test needs to know of it.  Programs of
// the build that a test starts (vorl2horn through program_command of
// process.hpp, a death test's child) start through it; programs of the
// machine (sh, gzip, gdb) never do.  Without an emulator every function here
// leaves things as they are.
#ifndef VORLANE_TESTS_SUPPORT_EMULATOR_HPP
#define VORLANE_TESTS_SUPPORT_EMULATOR_HPP

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifndef VORLANE_TEST_EMULATOR
#define VORLANE_TEST_EMULATOR /* none: the build's programs run natively */
#endif

namespace vorlane_test {

// The emulator's command words, empty when the build runs natively.
inline const std::vector<std::string> &
emulator()
{
  static const char *const words[] = { VORLANE_TEST_EMULATOR nullptr };
  static const std::vector<std::string> cmd (words,
                                             words + std::size (words) - 1);
  return cmd;
}

// The entry of a child's environment that sets `name` to `value` for a
// program of the build.  Under the emulator it goes to the emulated
// program's own environment (qemu-user's QEMU_SET_ENV): set plainly, the
// emulator would take it too, and its host loader would try to preload a
// library of the target.
inline std::pair<std::string, std::string>
program_env (const std::string &name, const std::string &value)
{
  if (emulator().empty()) return { name, value };
  return { "QEMU_SET_ENV", name + "=" + value };
}

// Standard error as the program wrote it: an emulator reports a program
// that a signal ended with a last line of its own, written straight after
// the program's output (so after a partial line, on that line).
inline std::string
program_stderr (std::string err)
{
  if (emulator().empty()) return err;
  static const std::string report = "qemu: uncaught target signal ";
  size_t at = err.rfind (report);
  if (at != std::string::npos && err.find ('\n', at) + 1 >= err.size())
    err.erase (at);
  return err;
}

// Death tests in the threadsafe style run the test binary afresh for each
// child; under an emulator gtest must start it through the emulator, as it
// cannot execute a program of another processor itself.
inline void
death_test_children_through_emulator()
{
#if GTEST_HAS_DEATH_TEST
  static bool done = false;
  if (done || emulator().empty()) return;
  std::vector<std::string> argv = testing::internal::GetArgvs();
  argv.insert (argv.begin(), emulator().begin(), emulator().end());
  testing::internal::SetInjectableArgvs (argv);
  done = true;
#endif
}

} // namespace vorlane_test

#endif
