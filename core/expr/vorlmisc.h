/* Debugging aids over expression nodes: one-line node texts, drawing an
 * expression with the external viewer "vorlvis", and printing the path a
 * breadth-first search recorded.
 *
 * node2string hands out texts that live in the process-wide ring buffer
 * g_strbuf; a text stays valid until the buffer has wrapped to its start
 * and a later text is placed over it, so several results can be used
 * together as long as they fit side by side.  Nothing here allocates or
 * locks; the ring buffer is meant for one thread. */
#ifndef VORLANE_CORE_EXPR_VORLMISC_H
#define VORLANE_CORE_EXPR_VORLMISC_H

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the ring buffer that holds the texts of node2string. */
#define VORL_STRBUF_SIZE 256

/* The ring buffer of node texts, one after another, each with its NUL. */
extern char g_strbuf[VORL_STRBUF_SIZE];
/* Where the next text goes in g_strbuf: 0 at program start, always within
 * 0..VORL_STRBUF_SIZE - 1 (checked by an assert in builds without NDEBUG). */
extern int g_strbufpos;

/* "id kind" followed by the signed ids of the children and, for a slice,
 * its two bounds, e.g. "12 and 5 -7" or "9 slice 4 7 0".  The node's own id
 * is never negated, even for an inverted pointer.  Null gives the constant
 * text "0" (not in the ring buffer; never write through it). */
char *node2string (VorlNode *node);

/* Writes `exp` with vorl_dump_vorl_node into "/tmp/vorlvisexp.<n>.vorl",
 * where n is the instance's vis_count (incremented on every call, wrapping
 * from INT32_MAX to INT32_MIN), and starts "vorlvis <file>&" through
 * system().  Returns the status of system().  The directory is writable by
 * everyone, so the name is opened without following a symbolic link,
 * without truncating and without blocking, and is used only when it holds
 * a regular file of the effective user with exactly one link; that file is
 * then emptied and gets mode 0600.  Anything else at the name (another
 * user's file, a second link, a symbolic link, a FIFO, a directory) stays
 * untouched: nothing is written, the viewer is not started and the result
 * is -1, as it is when the dump cannot be written completely.  The files
 * stay in place. */
int vorl_vis_exp (Vorl *vorl, VorlNode *exp);

/* Prints one line "<path_number> path <id> ... <id>\n" on standard output:
 * the ids from `from` along the bfs_link chain up to and including `to`
 * (tags of both are cleared).  The caller guarantees the chain reaches
 * `to` (checked by an assert in builds without NDEBUG). */
void vorl_print_bfs_path (Vorl *vorl, VorlNode *from, VorlNode *to);

#ifdef __cplusplus
}
#endif

#endif
