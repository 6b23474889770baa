/* Counting memory manager.  The common path of every operation is the
 * platform call, one addition and one comparison; no block has a header and
 * no list of blocks is kept.  Counters change only after the platform call
 * succeeded, so an exhausted process exits with its counters untouched. */
#include "core/runtime/vorlmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void
out_of_memory (const char *msg)
{
  std::fputs (msg, stdout);
  std::exit (1); /* exit flushes standard output */
}

inline void
count_up (uint64_t &cur, uint64_t &max, uint64_t delta)
{
  cur += delta;
  if (cur > max) max = cur;
}

}  // namespace

extern "C" {

VorlMemMgr *
vorl_new_mem_mgr (void)
{
  VorlMemMgr *mm = static_cast<VorlMemMgr *> (std::malloc (sizeof *mm));
  if (!mm) out_of_memory ("[vorlmem] out of memory in 'vorl_new_mem_mgr'\n");
  std::memset (mm, 0, sizeof *mm);
  return mm;
}

void
vorl_delete_mem_mgr (VorlMemMgr *mm)
{
  std::free (mm);
}

void *
vorl_malloc (VorlMemMgr *mm, size_t size)
{
  if (!size) return nullptr;
  void *p = std::malloc (size);
  if (!p) out_of_memory ("[vorlmem] out of memory in 'vorl_malloc'\n");
  count_up (mm->allocated, mm->max_allocated, size);
  return p;
}

void *
vorl_calloc (VorlMemMgr *mm, size_t nobj, size_t size)
{
  void *p = std::calloc (nobj, size);
  if (!p) out_of_memory ("[vorlmem] out of memory in 'vorl_calloc'\n");
  count_up (mm->allocated, mm->max_allocated, (uint64_t) nobj * size);
  return p;
}

void *
vorl_realloc (VorlMemMgr *mm, void *p, size_t old_size, size_t new_size)
{
  void *res = std::realloc (p, new_size);
  if (!res) out_of_memory ("[vorlmem] out of memory in 'vorl_realloc'\n");
  count_up (mm->allocated,
            mm->max_allocated,
            (uint64_t) new_size - (uint64_t) old_size);
  return res;
}

void
vorl_free (VorlMemMgr *mm, void *p, size_t size)
{
  mm->allocated -= size;
  std::free (p);
}

char *
vorl_strdup (VorlMemMgr *mm, const char *str)
{
  if (!str) return nullptr;
  size_t bytes = std::strlen (str) + 1;
  char *res    = static_cast<char *> (vorl_malloc (mm, bytes));
  std::memcpy (res, str, bytes);
  return res;
}

void
vorl_freestr (VorlMemMgr *mm, char *str)
{
  if (!str) return;
  vorl_free (mm, str, std::strlen (str) + 1);
}

void *
vorl_sat_malloc (VorlMemMgr *mm, size_t size)
{
  if (!size) return nullptr;
  void *p = std::malloc (size);
  if (!p) out_of_memory ("[vorlmem] out of memory in 'vorl_sat_malloc'\n");
  count_up (mm->sat_allocated, mm->sat_max_allocated, size);
  return p;
}

void *
vorl_sat_realloc (VorlMemMgr *mm, void *p, size_t old_size, size_t new_size)
{
  void *res = std::realloc (p, new_size);
  if (!res) out_of_memory ("[vorlmem] out of memory in 'vorl_sat_realloc'\n");
  count_up (mm->sat_allocated,
            mm->sat_max_allocated,
            (uint64_t) new_size - (uint64_t) old_size);
  return res;
}

void
vorl_sat_free (VorlMemMgr *mm, void *p, size_t size)
{
  if (!p) return;
  mm->sat_allocated -= size;
  std::free (p);
}

}  // extern "C"
