// Test support: what this process writes to standard output (and standard
// error, when asked), redirected at the descriptor level to anonymous
// temporary files while the record lives, so that direct writes to the
// descriptors are caught as well as stdio's.  Reading before stop() shows
// only what reached the descriptor: text stdio still buffers is missing,
// which is how a test sees whether the code flushed.
#ifndef VORLANE_TESTS_SUPPORT_CAPTURE_HPP
#define VORLANE_TESTS_SUPPORT_CAPTURE_HPP

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vorlane_test {

class Capture
{
public:
  enum Streams
  {
    STDOUT,           // standard error stays where it was
    STDOUT_AND_STDERR // both go to files
  };

  explicit Capture (Streams streams = STDOUT)
  {
    std::fflush (stdout);
    std::fflush (stderr);
    redirect (STDOUT_FILENO, out_);
    if (streams == STDOUT_AND_STDERR) redirect (STDERR_FILENO, err_);
  }
  ~Capture()
  {
    stop();
    for (Stream *s : { &out_, &err_ })
      if (s->file) std::fclose (s->file);
  }
  Capture (const Capture &)            = delete;
  Capture &operator= (const Capture &) = delete;

  // What reached standard output so far; nothing is flushed.
  std::string
  unflushed_out() const
  {
    return read_back (out_);
  }
  // Flushes both streams and puts the descriptors back; once is enough.
  void
  stop()
  {
    std::fflush (stdout);
    std::fflush (stderr);
    for (Stream *s : { &out_, &err_ })
      if (s->saved >= 0) {
        dup2 (s->saved, s->fd);
        close (s->saved);
        s->saved = -1;
      }
  }
  // Everything written to standard output, or standard error; stops first.
  std::string
  out()
  {
    stop();
    return read_back (out_);
  }
  std::string
  err()
  {
    stop();
    return read_back (err_);
  }

private:
  struct Stream
  {
    int fd          = -1;      // the descriptor redirected
    int saved       = -1;      // its original, until stop()
    std::FILE *file = nullptr; // the temporary file it writes to
  };

  static void
  redirect (int fd, Stream &s)
  {
    s.file = std::tmpfile();
    if (!s.file) std::abort();
    s.fd    = fd;
    s.saved = dup (fd);
    dup2 (fileno (s.file), fd);
  }
  static std::string
  read_back (const Stream &s)
  {
    std::string text;
    if (!s.file) return text;
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0;
         (n = pread (fileno (s.file), chunk, sizeof chunk, at)) > 0; at += n)
      text.append (chunk, static_cast<size_t> (n));
    return text;
  }

  Stream out_, err_;
};

// Runs `code` with standard output captured and returns what reached the
// descriptor: text the code left in stdio's buffer is missing.
inline std::string
capture_stdout (const std::function<void()> &code)
{
  Capture cap;
  code();
  return cap.unflushed_out();
}

} // namespace vorlane_test

#endif
