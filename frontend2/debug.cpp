// Debug switches, the enabled-tag set and the interactive assertion
// handler.  The set owns its record and slot array (memory::allocate); the
// tag texts stay the caller's.  Slots are visited from the home slot to the
// end and then from slot 0, each at most once; a free slot ends a search, a
// deleted one is passed over.  The growth check keeps
// (size + num_deleted) * 4 <= capacity * 3 before every insertion, so a free
// slot always remains.
#include "frontend2/debug.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "frontend2/q9core.h"

bool g_enable_assertions              = true;
debug_tag_table *g_enabled_debug_tags = nullptr;

namespace {

// The seed every tag is hashed with.
constexpr unsigned tag_hash_seed = 17;
// Capacity of a new set.
constexpr unsigned initial_capacity = 8;
// Slots marked deleted that the set tolerates beyond `size` before a
// removal cleans them out.
constexpr unsigned deleted_slack = 64;

char const *const deleted_key = reinterpret_cast<char const *> (1);

bool
is_free (debug_tag_entry const &e)
{
  return e.key == nullptr;
}

bool
is_deleted (debug_tag_entry const &e)
{
  return e.key == deleted_key;
}

unsigned
hash_tag (char const *tag)
{
  return string_hash (tag, static_cast<unsigned> (std::strlen (tag)),
                      tag_hash_seed);
}

debug_tag_entry *
new_slots (unsigned capacity)
{
  void *block = memory::allocate (sizeof (debug_tag_entry) * capacity);
  auto *slots = static_cast<debug_tag_entry *> (block);
  for (unsigned i = 0; i < capacity; ++i)
    slots[i] = debug_tag_entry{ 0, nullptr };
  return slots;
}

debug_tag_table *
get_table()
{
  if (g_enabled_debug_tags != nullptr) return g_enabled_debug_tags;
  void *block          = memory::allocate (sizeof (debug_tag_table));
  auto *t              = static_cast<debug_tag_table *> (block);
  t->entries           = new_slots (initial_capacity);
  t->capacity          = initial_capacity;
  t->size              = 0;
  t->num_deleted       = 0;
  g_enabled_debug_tags = t;
  return t;
}

// Rebuilds the slot array at `capacity`, dropping the deleted marks.
void
rehash (debug_tag_table *t, unsigned capacity)
{
  debug_tag_entry *slots = new_slots (capacity);
  unsigned mask          = capacity - 1;
  for (unsigned i = 0; i < t->capacity; ++i) {
    debug_tag_entry const &e = t->entries[i];
    if (is_free (e) || is_deleted (e)) continue;
    unsigned j = e.hash & mask;
    while (!is_free (slots[j]))
      j = (j + 1) & mask;
    slots[j] = e;
  }
  memory::deallocate (t->entries);
  t->entries     = slots;
  t->capacity    = capacity;
  t->num_deleted = 0;
}

bool
holds (debug_tag_entry const &e, unsigned hash, char const *tag)
{
  // The same pointer is the same text: callers mostly pass the literal they
  // enabled, and this spares the comparison.
  return !is_free (e) && !is_deleted (e) && e.hash == hash
         && (e.key == tag || std::strcmp (e.key, tag) == 0);
}

// Index of the slot holding `tag`, or capacity when it is absent.
unsigned
find_slot (debug_tag_table const *t, char const *tag)
{
  unsigned hash = hash_tag (tag);
  unsigned mask = t->capacity - 1;
  unsigned i    = hash & mask;
  for (unsigned n = 0; n < t->capacity; ++n, i = (i + 1) & mask) {
    debug_tag_entry const &e = t->entries[i];
    if (is_free (e)) break;
    if (holds (e, hash, tag)) return i;
  }
  return t->capacity;
}

// Ends the process at once by SIGABRT: no exit handlers run and nothing
// returns to the caller.
[[noreturn]] void
stop_now()
{
  std::abort();
}

} // namespace

void
enable_assertions (bool enable)
{
  g_enable_assertions = enable;
}

bool
assertions_enabled()
{
  return g_enable_assertions;
}

void
notify_assertion_violation (char const *file_name,
                            int line,
                            char const *condition)
{
  std::cerr << "ASSERTION VIOLATION\n"
            << "File: " << file_name << "\n"
            << "Line: " << line << "\n"
            << condition << "\n";
}

void
enable_debug (char const *tag)
{
  debug_tag_table *t = get_table();
  // Growth comes before the lookup, so re-enabling a present tag can grow.
  if ((t->size + t->num_deleted) * 4u > t->capacity * 3u)
    rehash (t, t->capacity * 2u);

  unsigned hash              = hash_tag (tag);
  unsigned mask              = t->capacity - 1;
  unsigned i                 = hash & mask;
  debug_tag_entry *reusable  = nullptr; // the last deleted slot passed
  debug_tag_entry *free_slot = nullptr; // where the probe ended
  for (unsigned n = 0; n < t->capacity; ++n, i = (i + 1) & mask) {
    debug_tag_entry &e = t->entries[i];
    if (holds (e, hash, tag)) {
      e.key = tag;
      return;
    }
    if (is_deleted (e)) {
      reusable = &e;
      continue;
    }
    if (is_free (e)) {
      free_slot = &e;
      break;
    }
  }
  // The probe ends at a free slot (the growth rule guarantees one); the tag
  // goes into the last deleted slot passed, else into that free slot.
  if (reusable != nullptr) {
    *reusable = debug_tag_entry{ hash, tag };
    --t->num_deleted;
  } else {
    *free_slot = debug_tag_entry{ hash, tag };
  }
  ++t->size;
}

void
disable_debug (char const *tag)
{
  debug_tag_table *t = get_table();
  unsigned i         = find_slot (t, tag);
  if (i == t->capacity) return;
  // A slot followed by a free one ends no probe that must go on, so it can
  // be freed outright; otherwise later probes have to pass over it.
  if (is_free (t->entries[(i + 1) & (t->capacity - 1)])) {
    t->entries[i] = debug_tag_entry{ 0, nullptr };
  } else {
    t->entries[i].key = deleted_key;
    ++t->num_deleted;
  }
  --t->size;
  if (t->num_deleted > t->size && t->num_deleted > deleted_slack)
    rehash (t, t->capacity);
}

bool
is_debug_enabled (char const *tag)
{
  debug_tag_table *t = get_table();
  return find_slot (t, tag) != t->capacity;
}

void
finalize_debug()
{
  if (g_enabled_debug_tags != nullptr) {
    memory::deallocate (g_enabled_debug_tags->entries);
    memory::deallocate (g_enabled_debug_tags);
  }
  g_enabled_debug_tags = nullptr;
}

void
invoke_gdb()
{
  char buffer[1024];
  for (;;) {
    std::cerr << "(C)ontinue, (A)bort, (S)top, Invoke (G)DB\n";
    char answer;
    // No answer can come from an ended or failed input: asking again would
    // never end, so this is taken as Abort.
    if (!(std::cin >> answer)) std::exit (1);
    switch (answer) {
    case 'C':
    case 'c':
      return;
    case 'A':
    case 'a':
      std::exit (1);
    case 'S':
    case 's':
      stop_now();
    case 'G':
    case 'g': {
      int pid = static_cast<int> (getpid());
      std::snprintf (buffer, sizeof buffer, "gdb -nw /proc/%d/exe %d", pid,
                     pid);
      std::cerr << "invoking GDB...\n";
      if (std::system (buffer) == 0) {
        std::cerr << "continuing the execution...\n";
        return;
      }
      std::cerr << "error starting GDB...\n";
      stop_now();
    }
    default:
      std::cerr << "INVALID COMMAND\n";
    }
  }
}
