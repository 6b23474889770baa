/* API trace of a solver instance: one text line per traced call of the
 * public interface and one per returned value, written to a plain file or
 * through the gzip compressor.  The stream lives in the instance's
 * `apitrace`, and `apitrace_mode` says how it was opened: 1 a plain file
 * (close with fclose), 2 a pipe to gzip (close with pclose).  Opening and
 * closing belong to the instance's owner; these functions never close. */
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
 * here instead of ending the process with SIGPIPE at the first trace line.
 * When the file cannot be written the warning "[vorlane] WARNING failed to
 * write API trace file to '<name>'" goes to standard output with no line end,
 * and the instance's trace fields stay as they were. */
void vorl_open_apitrace (Vorl *vorl, const char *name);

/* Writes one line to the open trace and flushes it: for a function name
 * (which begins with "vorlane_") the name without that prefix and, except
 * for "vorlane_new" and "vorlane_get_vorl", " " and the instance address
 * (%p); for a null name the word "return".  Then, for a non-empty `fmt`, a
 * blank and `fmt` expanded with the arguments, then a newline. */
void vorl_trapi (Vorl *vorl, const char *name, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
