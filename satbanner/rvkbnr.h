/* Identification banner of the SAT back end.  Everything it prints except
 * the caller's title and prefix is build data, fixed when the back end is
 * built: release name, source revision, legal notice, release and
 * compile dates, compiler, compile options and compile machine.  Output
 * goes only to the stream the caller gives; nothing is allocated. */
#ifndef VORLANE_SATBANNER_RVKBNR_H
#define VORLANE_SATBANNER_RVKBNR_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the banner to `out`, every line led by `prefix` (a null prefix is
 * taken as empty), then flushes `out`. */
void rvkbnr (const char *title, const char *prefix, FILE *out);

/* The release name, one blank and the 40-digit revision id; a static text,
 * the same pointer on every call, never to be freed. */
const char *rvkversion (void);

/* Writes `options` (words between single blanks) as lines led by `prefix`.
 * With W = 78 - strlen (prefix), a line takes its first word always, and
 * each further word while the span from the line's first word to the end
 * of that word stays below W; so with W <= 0 every word has a line of its
 * own.  Empty options give one line holding the prefix alone. */
void rvkwrap (const char *options, const char *prefix, FILE *out);

#ifdef __cplusplus
}
#endif

#endif
