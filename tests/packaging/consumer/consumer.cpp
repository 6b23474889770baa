// A downstream program: the reader, the memory manager and the banner through
// the installed headers, linked against the installed archives.
#include <cstdio>
#include <cstring>

#include "core/input/vorlfmt.h"
#include "core/runtime/vorlmem.h"
#include "satbanner/rvkbnr.h"

int main() {
  VorlMemMgr *mm = vorl_new_mem_mgr();
  char *s = vorl_strdup(mm, "abc");
  int ok = mm->allocated == 4 && std::strcmp(s, "abc") == 0;
  vorl_freestr(mm, s);
  ok = ok && mm->allocated == 0;
  vorl_delete_mem_mgr(mm);

  VorlFormatReader *r = new_vorl_format_reader();
  std::FILE *f = std::tmpfile();
  std::fputs("1 var \n", f);
  std::rewind(f);
  ok = ok && read_vorl_format_lines(r, f) != nullptr;
  std::fclose(f);
  delete_vorl_format_reader(r);

  ok = ok && rvkversion() != nullptr;
  std::puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
