/* Counting memory manager of the solver core.  A manager wraps the platform
 * allocator and keeps an exact byte count of what the solver core (and,
 * separately, the SAT back end) holds, with the highest count reached.
 * Blocks carry no header: every release or resize states the block's size,
 * and the counters move by exactly that amount, modulo 2^64.
 *
 * Exhaustion is never returned to a caller: the failing operation prints one
 * line such as "[vorlmem] out of memory in 'vorl_malloc'" on standard output
 * and the process exits with status 1.  The only null results are a zero-size
 * vorl_malloc / vorl_sat_malloc and vorl_strdup of a null string. */
#ifndef VORLANE_CORE_RUNTIME_VORLMEM_H
#define VORLANE_CORE_RUNTIME_VORLMEM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlMemMgr VorlMemMgr;

struct VorlMemMgr
{
  uint64_t allocated;         /* bytes the solver core holds now */
  uint64_t max_allocated;     /* highest value `allocated` has had */
  uint64_t sat_allocated;     /* bytes the SAT back end holds now */
  uint64_t sat_max_allocated; /* highest value `sat_allocated` has had */
};

/* A new manager with all counters zero; the record itself is not counted. */
VorlMemMgr *vorl_new_mem_mgr (void);
/* Releases the record only: blocks still held stay allocated, unreported. */
void vorl_delete_mem_mgr (VorlMemMgr *mm);

void *vorl_malloc (VorlMemMgr *mm, size_t size);
void *vorl_calloc (VorlMemMgr *mm, size_t nobj, size_t size);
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

/* Located parse error messages.  The length function gives a buffer size
 * that holds "name:line:column: " and the expanded message (formats use
 * only %c, %d, %u and %s); it uses up `ap`.  The builder takes a fresh list
 * over the same arguments and that size, and returns an exactly sized text
 * owned by the caller, released with vorl_freestr on the same manager.
 * The size leaves no room for the sign of a negative line; the builder then
 * formats the text again at its real size, so the result is always whole
 * and `allocated` always grows by exactly its length + 1. */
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
