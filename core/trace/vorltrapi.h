/* API trace of a solver instance: one text line per traced call of the
 * public interface and one per returned value, written to a plain file or
 * through the gzip compressor.  The stream lives in the instance's
 * `apitrace`, and `apitrace_mode` says how it was opened: 1 a plain file
 * (close with fclose), 2 a pipe to gzip (close with pclose); both are null
 * and 0 again once the trace has been closed here.  The instance's owner
 * closes the trace, preferably with vorl_close_apitrace, which reports a
 * compressor that failed.  No function here changes a signal handler or
 * lets SIGPIPE reach the process: writing and closing run with SIGPIPE
 * blocked in the calling thread, and a SIGPIPE they raised is taken back
 * before the thread's mask is restored.
 *
 * So that a failure long after opening can name the file, the module keeps
 * a process-wide list with one record per open trace (instance, stream, a
 * copy of the name), in plain process memory rather than on an instance's
 * manager.  The list takes no lock and is meant for one thread.  A record
 * goes when its trace is closed here; an owner that closes the stream
 * itself leaves it until it calls vorl_close_apitrace for the instance (as
 * the instance's deletion should), or until that instance, or a trace
 * opened at the same stream address, opens a trace again. */
#ifndef VORLANE_CORE_TRACE_VORLTRAPI_H
#define VORLANE_CORE_TRACE_VORLTRAPI_H

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the trace file `name` for `vorl`.  A name of at least 3 characters
 * ending in ".gz" (lower case) is written compressed by gzip, started
 * through the shell with the name as one single-quoted word; any other
 * name is opened with fopen in mode "w".  A compressed name is opened for
 * writing once before gzip starts, so that an unwritable one is reported
 * here instead of at the first trace line.  The trace's descriptor never
 * takes a standard slot (0 to 2) that the process has closed, so nothing
 * written to a standard stream lands in the trace; the slot is closed
 * again afterwards.  When the file cannot be written
 * the warning "[vorlane] WARNING failed to write API trace file to '<name>'"
 * goes to standard output with no line end, and the instance's trace fields
 * stay as they were.  A trace that is already open is not closed. */
void vorl_open_apitrace (Vorl *vorl, const char *name);

/* Writes one line to the open trace and flushes it: for a function name
 * (which begins with "vorlane_") the name without that prefix and, except
 * for "vorlane_new" and "vorlane_get_vorl", " " and the instance address
 * (%p); for a null name the word "return".  Then, for a non-empty `fmt`, a
 * blank and `fmt` expanded with the arguments, then a newline.
 * When the line cannot be written (gzip is missing or has ended, the disk
 * is full, ...) one line "[vorlane] WARNING failed to write API trace file
 * to '<name>': <reason>; trace closed" goes to standard output, the trace
 * is closed and the instance's trace fields become null and 0.  With no
 * trace open (never opened, or closed after a failure) nothing happens. */
void vorl_trapi (Vorl *vorl, const char *name, const char *fmt, ...);

/* Closes the open trace by its mode (pclose for 2, fclose for 1) and sets
 * `apitrace` to null and `apitrace_mode` to 0; without an open trace it
 * only forgets the file name of a stream that the owner closed itself,
 * and returns 0.  When buffered lines cannot be written, the
 * file cannot be closed, or gzip ends with a status other than 0, one
 * warning line "[vorlane] WARNING ..." naming the file goes to standard
 * output and the result is -1; otherwise it is 0. */
int vorl_close_apitrace (Vorl *vorl);

#ifdef __cplusplus
}
#endif

#endif
