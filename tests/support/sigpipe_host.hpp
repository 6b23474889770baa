// Test support: a host program's own SIGPIPE set-up, and the check that
// code which writes into pipes left it as it was.  A child process sets
// the host up, runs the code, and asks host_sigpipe_problems: the thread's
// mask, the SIGPIPE action and flags must be unchanged, no SIGPIPE may be
// left pending or taken from the host, and the host's handler must never
// have run (for the set-up with one pending signal of its own: exactly
// once, after the test unblocks it).  For use inside a child only: the
// set-up changes the process's signal state for good.
#ifndef VORLANE_TESTS_SUPPORT_SIGPIPE_HOST_HPP
#define VORLANE_TESTS_SUPPORT_SIGPIPE_HOST_HPP

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>

namespace vorlane_test {

// How the host has set SIGPIPE up.
enum class HostSigpipe
{
  DEFAULT,         // default action, not blocked: a SIGPIPE would kill it
  HANDLER,         // its own handler, which must never run
  IGNORED,         // SIG_IGN
  BLOCKED,         // default action, blocked in the thread's mask
  BLOCKED_PENDING, // handler, blocked, and a SIGPIPE of its own pending
};

inline constexpr HostSigpipe ALL_HOST_SIGPIPES[]
    = { HostSigpipe::DEFAULT, HostSigpipe::HANDLER, HostSigpipe::IGNORED,
        HostSigpipe::BLOCKED, HostSigpipe::BLOCKED_PENDING };

// Each set-up's name in messages, and in the names of parameterized tests;
// in the order of the enumeration.
struct HostSigpipeNames
{
  const char *text, *param;
};
inline constexpr HostSigpipeNames HOST_SIGPIPE_NAMES[]
    = { { "default action", "Default" },
        { "handler", "Handler" },
        { "ignored", "Ignored" },
        { "blocked", "Blocked" },
        { "blocked with one pending", "BlockedPending" } };

static_assert (std::size (HOST_SIGPIPE_NAMES) == std::size (ALL_HOST_SIGPIPES));

inline const char *
host_sigpipe_name (HostSigpipe h)
{
  return HOST_SIGPIPE_NAMES[static_cast<int> (h)].text;
}

inline void
PrintTo (HostSigpipe h, std::ostream *os)
{
  *os << host_sigpipe_name (h);
}

// A name for parameterized tests over the set-ups.
inline std::string
host_sigpipe_param_name (const ::testing::TestParamInfo<HostSigpipe> &info)
{
  return HOST_SIGPIPE_NAMES[static_cast<int> (info.param)].param;
}

namespace sigpipe_detail {

inline volatile sig_atomic_t host_sigpipes = 0; // runs of the host's handler

inline void
host_on_sigpipe (int)
{
  host_sigpipes = host_sigpipes + 1;
}

inline bool
pipe_pending()
{
  sigset_t p;
  sigpending (&p);
  return sigismember (&p, SIGPIPE) == 1;
}

} // namespace sigpipe_detail

// The thread's mask and the SIGPIPE action, to compare before and after.
struct SignalState
{
  sigset_t mask;
  struct sigaction action;
};

inline SignalState
signal_state()
{
  SignalState s;
  pthread_sigmask (SIG_BLOCK, nullptr, &s.mask);
  sigaction (SIGPIPE, nullptr, &s.action);
  return s;
}

// Differences between two states, as text; empty when they agree.
inline std::string
state_changes (const SignalState &a, const SignalState &b)
{
  std::string diff;
  for (int sig = 1; sig < NSIG; sig++)
    if (sigismember (&a.mask, sig) != sigismember (&b.mask, sig))
      diff += "mask bit of signal " + std::to_string (sig) + " changed\n";
  if (a.action.sa_handler != b.action.sa_handler)
    diff += "SIGPIPE handler changed\n";
  if (a.action.sa_flags != b.action.sa_flags) diff += "SIGPIPE flags changed\n";
  return diff;
}

// Sets the host up as `h` says, and returns the state the code must leave.
inline SignalState
set_up_host_sigpipe (HostSigpipe h)
{
  struct sigaction sa;
  std::memset (&sa, 0, sizeof sa);
  sigemptyset (&sa.sa_mask);
  sa.sa_handler = h == HostSigpipe::HANDLER || h == HostSigpipe::BLOCKED_PENDING
                      ? sigpipe_detail::host_on_sigpipe
                  : h == HostSigpipe::IGNORED ? SIG_IGN
                                              : SIG_DFL;
  sigaction (SIGPIPE, &sa, nullptr);
  // Some other signal blocked too, so that a mask that is "restored" to
  // empty shows.
  sigset_t set;
  sigemptyset (&set);
  sigaddset (&set, SIGUSR2);
  if (h == HostSigpipe::BLOCKED || h == HostSigpipe::BLOCKED_PENDING)
    sigaddset (&set, SIGPIPE);
  pthread_sigmask (SIG_BLOCK, &set, nullptr);
  if (h == HostSigpipe::BLOCKED_PENDING) raise (SIGPIPE);
  return signal_state();
}

// Every way the code broke the host's set-up since `before`, one line
// each; empty when it kept every promise.
inline std::string
host_sigpipe_problems (HostSigpipe h, const SignalState &before)
{
  using sigpipe_detail::host_sigpipes;
  std::string problems = state_changes (before, signal_state());
  bool want_pending    = h == HostSigpipe::BLOCKED_PENDING;
  if (sigpipe_detail::pipe_pending() != want_pending)
    problems += want_pending ? "the host's own SIGPIPE was taken\n"
                             : "a SIGPIPE is left pending\n";
  if (host_sigpipes != 0) problems += "the host's handler ran\n";
  if (want_pending) {
    // Unblocked, exactly the host's own signal arrives.
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGPIPE);
    pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
    if (host_sigpipes != 1)
      problems += "the host saw " + std::to_string (host_sigpipes)
                  + " SIGPIPEs instead of its own one\n";
  }
  return problems;
}

} // namespace vorlane_test

#endif
