/* Preloaded into vorl2horn by its test, to reach the program's answers to
 * an exhausted heap: once the program has set up its model stream (its last
 * step before it creates the reader), every malloc, calloc and realloc
 * fails, as on a machine whose memory has run out.  Built with
 * FROM_FIRST_GROWTH, the heap runs out later, at the first realloc after
 * that point (the reader's first buffer growth), so that the reader exists
 * but cannot even allocate its error text.  Before that, every call goes to
 * the C library's allocator, and so it does again at exit once the handlers
 * the program registered after that point have run: what runs after them
 * (the coverage runtime, which writes its counts) is no part of the
 * program's answer. */
#ifndef FROM_FIRST_GROWTH
#define FROM_FIRST_GROWTH 0
#endif
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

void *__libc_malloc (size_t size);
void *__libc_calloc (size_t n, size_t size);
void *__libc_realloc (void *p, size_t size);

static int stream_set_up; /* setvbuf has been called */
static int exhausted;     /* from now on every allocation fails */

/* Gives the heap back at exit.  Registered when the program sets up its
 * stream, after the loader's exit handler (which runs the destructors that
 * write coverage counts), so it runs before that one and after every handler
 * the program registers from then on. */
static void
heap_back (void)
{
  stream_set_up = 0;
  exhausted     = 0;
}

int
setvbuf (FILE *stream, char *buf, int mode, size_t size)
{
  int (*real) (FILE *, char *, int, size_t);
  *(void **)(&real) = dlsym (RTLD_NEXT, "setvbuf");
  int rc            = real (stream, buf, mode, size);
  if (!stream_set_up) atexit (heap_back);
  stream_set_up     = 1;
  exhausted         = !FROM_FIRST_GROWTH;
  return rc;
}

static void *
no_memory (void)
{
  errno = ENOMEM;
  return NULL;
}

void *
malloc (size_t size)
{
  return exhausted ? no_memory() : __libc_malloc (size);
}

void *
calloc (size_t n, size_t size)
{
  return exhausted ? no_memory() : __libc_calloc (n, size);
}

void *
realloc (void *p, size_t size)
{
  if (stream_set_up) exhausted = 1;
  return exhausted ? no_memory() : __libc_realloc (p, size);
}
