/* Preloaded into vorl2horn by its test, to reach the program's answer to an
 * exhausted heap: once the program has set up its model stream (its last
 * step before it creates the reader), every malloc, calloc and realloc
 * fails, as on a machine whose memory has run out.  Before that, every call
 * goes to the C library's allocator. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdio.h>

void *__libc_malloc (size_t size);
void *__libc_calloc (size_t n, size_t size);
void *__libc_realloc (void *p, size_t size);

static int exhausted;

int
setvbuf (FILE *stream, char *buf, int mode, size_t size)
{
  int (*real) (FILE *, char *, int, size_t);
  *(void **)(&real) = dlsym (RTLD_NEXT, "setvbuf");
  int rc            = real (stream, buf, mode, size);
  exhausted         = 1;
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
  return exhausted ? no_memory() : __libc_realloc (p, size);
}
