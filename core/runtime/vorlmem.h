/* Counting memory manager of the solver core.  A manager wraps the platform
 * allocator and keeps an exact byte count of what the solver core (and,
 * separately, the SAT back end) holds, with the highest count reached.
 * Blocks carry no header: every release or resize states the block's size,
 * and the counters move by exactly that amount, modulo 2^64.
 *
 * Exhaustion is never returned to a caller: the failing operation prints one
 * line such as "[vorlmem] out of memory in 'vorl_malloc'" on standard output
 * and the process exits with status 1.  The only null results are a zero-size
 * vorl_malloc / vorl_sat_malloc and vorl_strdup of a null string.
 *
 * The counted allocations and releases are static inline functions below,
 * reached through function-like macros that carry the operations' names, so
 * the common path is the platform call, an addition and a comparison, with
 * no call into this module.  Each macro evaluates each argument exactly once.
 * The exported functions of the same names stay for callers that take their
 * address or write the name in parentheses: `(vorl_malloc) (mm, n)` calls the
 * function.  Both paths count alike and print the same exhaustion lines. */
#ifndef VORLANE_CORE_RUNTIME_VORLMEM_H
#define VORLANE_CORE_RUNTIME_VORLMEM_H

#include <assert.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__cplusplus)
#define VORL_NORETURN [[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VORL_NORETURN _Noreturn
#else
#define VORL_NORETURN
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VORL_COLD __attribute__ ((cold))
#define VORL_UNLIKELY(x) __builtin_expect (!!(x), 0)
#else
#define VORL_COLD
#define VORL_UNLIKELY(x) (x)
#endif

typedef struct VorlMemMgr VorlMemMgr;

struct VorlMemMgr
{
  uint64_t allocated;         /* bytes the solver core holds now */
  uint64_t max_allocated;     /* highest value `allocated` has had */
  uint64_t sat_allocated;     /* bytes the SAT back end holds now */
  uint64_t sat_max_allocated; /* highest value `sat_allocated` has had */
};

/* The operations that can run out of memory, each with its own line. */
typedef enum VorlMemOp
{
  VORL_MEM_OP_NEW_MEM_MGR, /* "... in 'vorl_new_mem_mgr'" */
  VORL_MEM_OP_MALLOC,      /* "... in 'vorl_malloc'", also vorl_strdup */
  VORL_MEM_OP_CALLOC,      /* "... in 'vorl_calloc'" */
  VORL_MEM_OP_REALLOC,     /* "... in 'vorl_realloc'" */
  VORL_MEM_OP_SAT_MALLOC,  /* "... in 'vorl_sat_malloc'" */
  VORL_MEM_OP_SAT_REALLOC  /* "... in 'vorl_sat_realloc'" */
} VorlMemOp;

/* Writes "[vorlmem] out of memory in '<operation>'\n" verbatim on standard
 * output and exits with status 1 (the exit flushes the line).  Out of line,
 * so the inline paths carry only a call to it. */
VORL_NORETURN VORL_COLD void vorl_out_of_memory (VorlMemOp op);

/* A new manager with all counters zero; the record itself is not counted. */
VorlMemMgr *vorl_new_mem_mgr (void);
/* Releases the record only: blocks still held stay allocated, unreported. */
void vorl_delete_mem_mgr (VorlMemMgr *mm);

/* Null for size 0, without calling the platform or counting. */
void *vorl_malloc (VorlMemMgr *mm, size_t size);
/* Counts nobj * size modulo 2^64. */
void *vorl_calloc (VorlMemMgr *mm, size_t nobj, size_t size);
/* A null block is an allocation: the caller states old size 0 then.  A null
 * platform result is exhaustion whatever the sizes. */
void *vorl_realloc (VorlMemMgr *mm, void *p, size_t old_size, size_t new_size);
/* Subtracts `size` even for a null block. */
void vorl_free (VorlMemMgr *mm, void *p, size_t size);

char *vorl_strdup (VorlMemMgr *mm, const char *str);
/* Subtracts the string's current length + 1; nothing for null. */
void vorl_freestr (VorlMemMgr *mm, char *str);

void *vorl_sat_malloc (VorlMemMgr *mm, size_t size);
void *
vorl_sat_realloc (VorlMemMgr *mm, void *p, size_t old_size, size_t new_size);
/* Subtracts `size` only for a non-null block. */
void vorl_sat_free (VorlMemMgr *mm, void *p, size_t size);

/* The body every counted allocation and resize shares, once the platform
 * call has given `p`: a null `p` is exhaustion in `op`; otherwise the
 * counter `*cur` moves by `delta` (modulo 2^64) and `*max` keeps the highest
 * value it has had.  Counting only after success leaves an exhausted
 * manager untouched. */
static inline void *
vorl_mem_counted (
    void *p, VorlMemOp op, uint64_t *cur, uint64_t *max, uint64_t delta)
{
  if (VORL_UNLIKELY (!p)) vorl_out_of_memory (op);
  *cur += delta;
  if (*cur > *max) *max = *cur;
  return p;
}

static inline void *
vorl_malloc_inline (VorlMemMgr *mm, size_t size)
{
  assert (mm && "allocating through a null memory manager");
  if (!size) return NULL;
  return vorl_mem_counted (malloc (size), VORL_MEM_OP_MALLOC, &mm->allocated,
                           &mm->max_allocated, size);
}

static inline void *
vorl_calloc_inline (VorlMemMgr *mm, size_t nobj, size_t size)
{
  assert (mm && "allocating through a null memory manager");
  return vorl_mem_counted (calloc (nobj, size), VORL_MEM_OP_CALLOC,
                           &mm->allocated, &mm->max_allocated,
                           (uint64_t)nobj * (uint64_t)size);
}

static inline void *
vorl_realloc_inline (VorlMemMgr *mm, void *p, size_t old_size, size_t new_size)
{
  assert (mm && "resizing through a null memory manager");
  assert ((p || !old_size) && "a null block is resized from old size 0");
  return vorl_mem_counted (realloc (p, new_size), VORL_MEM_OP_REALLOC,
                           &mm->allocated, &mm->max_allocated,
                           (uint64_t)new_size - (uint64_t)old_size);
}

static inline void
vorl_free_inline (VorlMemMgr *mm, void *p, size_t size)
{
  assert (mm && "releasing through a null memory manager");
  mm->allocated -= size;
  free (p);
}

static inline void *
vorl_sat_malloc_inline (VorlMemMgr *mm, size_t size)
{
  assert (mm && "allocating through a null memory manager");
  if (!size) return NULL;
  return vorl_mem_counted (malloc (size), VORL_MEM_OP_SAT_MALLOC,
                           &mm->sat_allocated, &mm->sat_max_allocated, size);
}

static inline void *
vorl_sat_realloc_inline (VorlMemMgr *mm,
                         void *p,
                         size_t old_size,
                         size_t new_size)
{
  assert (mm && "resizing through a null memory manager");
  assert ((p || !old_size) && "a null block is resized from old size 0");
  return vorl_mem_counted (realloc (p, new_size), VORL_MEM_OP_SAT_REALLOC,
                           &mm->sat_allocated, &mm->sat_max_allocated,
                           (uint64_t)new_size - (uint64_t)old_size);
}

static inline void
vorl_sat_free_inline (VorlMemMgr *mm, void *p, size_t size)
{
  assert (mm && "releasing through a null memory manager");
  if (!p) return;
  mm->sat_allocated -= size;
  free (p);
}

#define vorl_malloc(mm, size) vorl_malloc_inline (mm, size)
#define vorl_calloc(mm, nobj, size) vorl_calloc_inline (mm, nobj, size)
#define vorl_realloc(mm, p, old_size, new_size) \
  vorl_realloc_inline (mm, p, old_size, new_size)
#define vorl_free(mm, p, size) vorl_free_inline (mm, p, size)
#define vorl_sat_malloc(mm, size) vorl_sat_malloc_inline (mm, size)
#define vorl_sat_realloc(mm, p, old_size, new_size) \
  vorl_sat_realloc_inline (mm, p, old_size, new_size)
#define vorl_sat_free(mm, p, size) vorl_sat_free_inline (mm, p, size)

/* Located parse error messages.  The length function gives a buffer size
 * that holds "name:line:column: " and the expanded message (formats use
 * only %c, %d, %u and %s; "%%" is counted as the one '%' it prints); it
 * uses up `ap`.  The builder takes a fresh list over the same arguments and
 * that size, and returns an exactly sized text owned by the caller,
 * released with vorl_freestr on the same manager.  The size leaves no room
 * for the sign of a negative line; the builder then formats the text again
 * at its real size, so the result is always whole and `allocated` always
 * grows by exactly its length + 1.  A size below the name's length + 25
 * cannot come from the length function: debug builds stop on it. */
size_t
vorl_parse_error_message_length (const char *name, const char *fmt, va_list ap);
char *vorl_parse_error_message (VorlMemMgr *mm,
                                const char *name,
                                int32_t line,
                                int32_t column,
                                const char *fmt,
                                va_list ap,
                                size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
