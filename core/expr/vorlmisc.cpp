// Node texts, the viewer hook and breadth-first path printing.  The module
// owns the process-wide ring buffer g_strbuf and its position g_strbufpos;
// texts are placed one after another and the position only wraps to 0 when
// the next text (with its NUL) would pass position 255.  Node records are
// read only through the fields of the node interface.
#include "core/expr/vorlmisc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
char g_strbuf[VORL_STRBUF_SIZE];
int g_strbufpos = 0;
}

namespace {

// Names by kind number; kinds 6 and 7 are the two equalities.
const char *const kKindNames[VORL_NUM_NODE_KINDS]
    = { "invalid", "const", "var",  "param",  "slice", "and",
        "eq",      "eq",    "add",  "mul",    "ult",   "sll",
        "srl",     "udiv",  "urem", "concat", "apply", "lambda",
        "bcond",   "args",  "uf",   "proxy" };

// Size of the text built before it goes into the ring buffer.
constexpr int kTextSize = 120;
// Children stop being appended once the text is longer than this.
constexpr int kTextSoftLimit = 99;
// A text may end no later than this position of the ring buffer.
constexpr int kRingLimit = 255;

const char *
kind_name (int32_t kind)
{
  if (kind < 0 || kind >= VORL_NUM_NODE_KINDS) return "unknown";
  return kKindNames[kind];
}

// Appends to text (which holds len characters) and returns the new length;
// output that would not fit is cut, so the result never passes the buffer.
template <typename... Args>
int
append (char *text, int len, const char *fmt, Args... args)
{
  int n = std::snprintf (text + len, kTextSize - len, fmt, args...);
  if (n < 0) return len;
  len += n;
  return len < kTextSize ? len : kTextSize - 1;
}

// Reserves len + 1 characters of the ring buffer and returns their start.
char *
ring_place (int len)
{
  if (g_strbufpos < 0 || g_strbufpos + len + 1 > kRingLimit) {
    g_strbufpos = len + 1;
    return g_strbuf;
  }
  char *dst = g_strbuf + g_strbufpos;
  g_strbufpos += len + 1;
  return dst;
}

// Opens path for writing without following a symbolic link at it; the file
// is readable by its owner only.  Anything but a regular file planted at the
// name (a FIFO would block the open, a device would take the text) is
// refused too.  Null when the file cannot be used.
FILE *
open_private (const char *path)
{
  int fd = open (
      path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
      0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode)) {
    close (fd);
    return nullptr;
  }
  // A file left by an earlier run keeps its old mode otherwise.
  (void)fchmod (fd, 0600);
  FILE *file = fdopen (fd, "w");
  if (!file) close (fd);
  return file;
}

} // namespace

extern "C" {

char *
node2string (VorlNode *node)
{
  // The constant text is never written through; the interface is char *.
  if (!node) return const_cast<char *> ("0");
  const VorlNode *real = vorl_real_addr_node (node);
  char text[kTextSize];
  int len = append (text, 0, "%d %s", real->id, kind_name (real->kind & 0x1F));
  int32_t arity = real->arity < 3 ? real->arity : 3;
  for (int32_t i = 0; i < arity; i++) {
    len = append (text, len, " %d", vorl_get_id_node (real->e[i]));
    if (len > kTextSoftLimit) break;
  }
  if ((real->kind & 0x1F) == VORL_SLICE_NODE)
    len = append (text, len, " %d %d", real->upper, real->lower);
  char *dst = ring_place (len);
  std::memcpy (dst, text, static_cast<size_t> (len) + 1);
  return dst;
}

int
vorl_vis_exp (Vorl *vorl, VorlNode *exp)
{
  int32_t n = vorl->vis_count++;
  char path[64];
  std::snprintf (path, sizeof path, "/tmp/vorlvisexp.%d.vorl", n);
  FILE *file = open_private (path);
  if (!file) return -1;
  vorl_dump_vorl_node (vorl, file, exp);
  std::fclose (file);
  // Only the number reaches the shell: the name is built from it alone.
  char cmd[96];
  std::snprintf (cmd, sizeof cmd, "vorlvis %s&", path);
  return std::system (cmd);
}

void
vorl_print_bfs_path (Vorl *vorl, VorlNode *from, VorlNode *to)
{
  std::printf ("%d path", vorl->path_number);
  from = vorl_real_addr_node (from);
  to   = vorl_real_addr_node (to);
  // A chain that ends early stops the walk rather than reading null.
  while (from && from != to) {
    std::printf (" %d", from->id);
    from = vorl_real_addr_node (from->bfs_link);
  }
  std::printf (" %d\n", to->id);
}

} // extern "C"
