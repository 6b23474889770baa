/* A C program built with the flags pkg-config gives for the installed tree. */
#include <stdio.h>

#include "core/runtime/vorlmem.h"

int main(void) {
  VorlMemMgr *mm = vorl_new_mem_mgr();
  void *p = vorl_malloc(mm, 10);
  int ok = mm->allocated == 10 && mm->max_allocated == 10;
  vorl_free(mm, p, 10);
  ok = ok && mm->allocated == 0;
  vorl_delete_mem_mgr(mm);
  return ok ? 0 : 1;
}
