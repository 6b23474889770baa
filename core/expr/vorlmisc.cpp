// Texts are placed in g_strbuf one after another, and the next one goes
// back to 0 when the position after it (one past its NUL) would pass 255: a
// text's NUL lands at 254 at most, and g_strbufpos always lies in 0..255.
// Node records are read only through the fields of the node interface.  The
// viewer files live in /tmp, which every user can write: a name is used only
// when it holds nothing or a file of our own.
#include "core/expr/vorlmisc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
char g_strbuf[VORL_STRBUF_SIZE];
int g_strbufpos = 0;
}

namespace {

// Names by kind number; kinds 6 and 7 are the two equalities.
const char *const KIND_NAMES[VORL_NUM_NODE_KINDS]
    = { "invalid", "const", "var",  "param",  "slice", "and",
        "eq",      "eq",    "add",  "mul",    "ult",   "sll",
        "srl",     "udiv",  "urem", "concat", "apply", "lambda",
        "bcond",   "args",  "uf",   "proxy" };

// Size of the text built before it goes into the ring buffer.
constexpr int TEXT_SIZE = 120;
// Children stop being appended once the text is longer than this.
constexpr int TEXT_SOFT_LIMIT = 99;
// The position after a text (one past its NUL) is at most this.
constexpr int RING_LIMIT = VORL_STRBUF_SIZE - 1;
// Most children a node has.
constexpr int32_t MAX_ARITY = 3;
// Mode of a viewer file: the dump is for its owner only.
constexpr mode_t VIS_FILE_MODE = 0600;

const char *
kind_name (int32_t kind)
{
  if (kind >= VORL_NUM_NODE_KINDS) return "unknown";
  return KIND_NAMES[kind];
}

// Appends to text (which holds len characters) and returns the new length;
// output that would not fit is cut, so the result never passes the buffer.
template <typename... Args>
int
append (char *text, int len, const char *fmt, Args... args)
{
  int n = std::snprintf (text + len, TEXT_SIZE - len, fmt, args...);
  if (n < 0) return len;
  len += n;
  return len < TEXT_SIZE ? len : TEXT_SIZE - 1;
}

// Reserves len + 1 characters of the ring buffer and returns their start.
char *
ring_place (int len)
{
  assert (g_strbufpos >= 0 && g_strbufpos <= RING_LIMIT
          && "node text ring position outside its buffer");
  // A position set from outside the range starts over rather than writing
  // past the buffer (release builds): a negative one counts as full.
  if (g_strbufpos < 0) g_strbufpos = RING_LIMIT; // defensive: set below 0
  if (g_strbufpos + len + 1 > RING_LIMIT) {
    g_strbufpos = len + 1;
    return g_strbuf;
  }
  char *dst = g_strbuf + g_strbufpos;
  g_strbufpos += len + 1;
  return dst;
}

// Whether the object open at fd may take the dump: a regular file of the
// effective user with no other name.  Anything else planted at the name
// is someone else's (a file of another user would let them read the dump
// or change what the viewer shows) or leads elsewhere (a second link
// would be truncated through this name; a FIFO or device would take the
// text somewhere else).
bool
is_own_private_file (int fd)
{
  struct stat st;
  if (fstat (fd, &st) != 0) return false;
  return S_ISREG (st.st_mode) && st.st_uid == geteuid () && st.st_nlink == 1;
}

// Opens path for writing the dump, or null when the name cannot be used.
// The open neither follows a symbolic link nor truncates, nor blocks on a
// FIFO; only once the object is known to be our own file is it emptied and
// made private, so nothing planted at the name is ever changed.
FILE *
open_private (const char *path)
{
  int fd = open (path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 VIS_FILE_MODE);
  if (fd < 0) return nullptr;
  // A file left by an earlier run of ours keeps its old text and mode
  // otherwise.
  if (!is_own_private_file (fd) || ftruncate (fd, 0) != 0
      || fchmod (fd, VIS_FILE_MODE) != 0) {
    close (fd);
    return nullptr;
  }
  FILE *file = fdopen (fd, "w");
  if (!file) close (fd);
  return file;
}

// The instance's next file number; the count wraps from INT32_MAX to
// INT32_MIN (modular conversion) instead of overflowing.
int32_t
take_vis_number (Vorl *vorl)
{
  int32_t n       = vorl->vis_count;
  vorl->vis_count = static_cast<int32_t> (static_cast<uint32_t> (n) + 1u);
  return n;
}

} // namespace

extern "C" {

char *
node2string (VorlNode *node)
{
  // The constant text is never written through; the interface is char *.
  if (!node) return const_cast<char *> ("0");
  const VorlNode *real = vorl_real_addr_node (node);
  assert (real->arity >= 0 && real->arity <= MAX_ARITY
          && "node with a child count outside 0..3");
  char text[TEXT_SIZE];
  int len = append (text, 0, "%d %s", real->id,
                    kind_name (vorl_node_kind (real)));
  int32_t arity = real->arity < MAX_ARITY ? real->arity : MAX_ARITY;
  for (int32_t i = 0; i < arity; i++) {
    len = append (text, len, " %d", vorl_get_id_node (real->e[i]));
    if (len > TEXT_SOFT_LIMIT) break;
  }
  if (vorl_node_kind (real) == VORL_SLICE_NODE)
    len = append (text, len, " %d %d", real->upper, real->lower);
  char *dst = ring_place (len);
  std::memcpy (dst, text, static_cast<size_t> (len) + 1);
  return dst;
}

int
vorl_vis_exp (Vorl *vorl, VorlNode *exp)
{
  int32_t n = take_vis_number (vorl);
  char path[64];
  std::snprintf (path, sizeof path, "/tmp/vorlvisexp.%d.vorl", n);
  FILE *file = open_private (path);
  if (!file) return -1;
  vorl_dump_vorl_node (vorl, file, exp);
  // A dump that did not reach the file completely is not shown.
  bool written = !std::ferror (file);
  if (std::fclose (file) != 0 || !written) return -1;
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
  assert (to && "breadth-first path to a null node");
  while (from != to) {
    assert (from && "the bfs_link chain does not reach the end node");
    // A chain that ends early stops the walk rather than reading null.
    if (!from) break; // defensive: the caller promised a chain to the end node
    std::printf (" %d", from->id);
    from = vorl_real_addr_node (from->bfs_link);
  }
  std::printf (" %d\n", to->id);
}

} // extern "C"
