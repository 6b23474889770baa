// Debug switches, the enabled-tag set and the interactive assertion
// handler.  The set owns its record and slot array (memory::allocate); the
// tag texts stay the caller's.  Slots are visited from the home slot to the
// end and then from slot 0, each at most once; a free slot ends a search, a
// deleted one is passed over.  The growth check keeps
// (size + num_deleted) * 4 <= capacity * 3 before every insertion, so a free
// slot always remains.  Lookups keep nothing between calls: the set is
// public and may be edited behind this module, so every answer is read from
// the slots as they are at that call, and no lookup allocates once the set
// exists.
#include "frontend2/debug.h"

#include <cassert>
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
constexpr unsigned TAG_HASH_SEED = 17;
// Capacity of a new set.
constexpr unsigned INITIAL_CAPACITY = 8;
// Slots marked deleted that the set tolerates beyond `size` before a
// removal cleans them out.
constexpr unsigned DELETED_SLACK = 64;

char const *const DELETED_KEY = reinterpret_cast<char const *> (1);

bool
is_free (debug_tag_entry const &e)
{
  return e.key == nullptr;
}

bool
is_deleted (debug_tag_entry const &e)
{
  return e.key == DELETED_KEY;
}

[[maybe_unused]] bool
is_power_of_two (unsigned n)
{
  return n != 0 && (n & (n - 1)) == 0;
}

unsigned
hash_tag (char const *tag)
{
  assert (tag != nullptr && tag != DELETED_KEY && "a debug tag is a text");
  return string_hash (tag, static_cast<unsigned> (std::strlen (tag)),
                      TAG_HASH_SEED);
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
  t->entries           = new_slots (INITIAL_CAPACITY);
  t->capacity          = INITIAL_CAPACITY;
  t->size              = 0;
  t->num_deleted       = 0;
  g_enabled_debug_tags = t;
  return t;
}

// What the header promises of every set between calls.
void
check_table ([[maybe_unused]] debug_tag_table const *t)
{
  assert (is_power_of_two (t->capacity)
          && "the tag set's capacity is a power of two");
  assert (t->size + t->num_deleted < t->capacity
          && "the tag set keeps at least one slot free");
}

// Rebuilds the slot array at `capacity`, dropping the deleted marks.
void
rehash (debug_tag_table *t, unsigned capacity)
{
  assert (t->size < capacity && "a rehash keeps a free slot");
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

// Where a tag that a probe did not find would go.  Each index is the
// capacity when there is no such slot.
struct insertion_point
{
  unsigned free_slot; // the free slot that ended the search
  unsigned reusable;  // the last deleted slot passed
};

// A search ended at the free slot i: the tag is absent and would go there.
[[gnu::always_inline]] inline unsigned
absent_at (debug_tag_table const *t, unsigned i, insertion_point *at)
{
  if (at != nullptr) at->free_slot = i;
  return t->capacity;
}

// Index of the slot holding `tag`, or capacity when it is absent; with
// `at`, also where an absent tag would go.  One pass over the probe
// sequence of the table as it is now, reading each slot once: the stored
// hash rejects nearly every other slot in one comparison, a free slot ends
// the search, and the pointer is tested before any text is compared, so
// the very text that was enabled is found without strcmp.  Deleted slots
// keep their old hash and are passed over.  Inlined into every caller:
// is_debug_enabled is the hot one, and without `at` the bookkeeping drops.
[[gnu::always_inline]] inline unsigned
probe (debug_tag_table const *t,
       char const *tag,
       unsigned hash,
       insertion_point *at = nullptr)
{
  unsigned mask                = t->capacity - 1;
  debug_tag_entry const *slots = t->entries;
  unsigned i                   = hash & mask;
  if (at != nullptr) *at = insertion_point{ t->capacity, t->capacity };
  for (unsigned n = t->capacity; n != 0; --n, i = (i + 1) & mask) {
    debug_tag_entry const &e = slots[i];
    if (e.hash == hash) {
      if (e.key == tag) return i;
      if (e.key == nullptr) return absent_at (t, i, at);
      if (e.key != DELETED_KEY && std::strcmp (e.key, tag) == 0) return i;
    } else if (e.key == nullptr) {
      return absent_at (t, i, at);
    }
    if (at != nullptr && e.key == DELETED_KEY) at->reusable = i;
  }
  // Only a set edited behind the module can lack a free slot (release builds).
  return t->capacity; // defensive: no slot free, against the promise
}

// Index of the slot holding `tag`, or capacity when it is absent.
[[gnu::always_inline]] inline unsigned
find_slot (debug_tag_table const *t, char const *tag)
{
  return probe (t, tag, hash_tag (tag));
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
  check_table (t);
  // Growth comes before the lookup, so re-enabling a present tag can grow.
  if ((t->size + t->num_deleted) * 4u > t->capacity * 3u)
    rehash (t, t->capacity * 2u);

  unsigned hash = hash_tag (tag);
  insertion_point at;
  unsigned found = probe (t, tag, hash, &at);
  if (found != t->capacity) {
    t->entries[found].key = tag;
    return;
  }
  // The probe ends at a free slot (the growth rule guarantees one); the tag
  // goes into the last deleted slot passed, else into that free slot.
  assert (at.free_slot != t->capacity
          && "the tag set keeps at least one slot free");
  if (at.reusable != t->capacity) {
    t->entries[at.reusable] = debug_tag_entry{ hash, tag };
    --t->num_deleted;
  } else {
    t->entries[at.free_slot] = debug_tag_entry{ hash, tag };
  }
  ++t->size;
  check_table (t);
}

void
disable_debug (char const *tag)
{
  debug_tag_table *t = get_table();
  check_table (t);
  unsigned i = find_slot (t, tag);
  if (i == t->capacity) return;
  assert (t->size > 0 && "a tag was found in an empty set");
  // A slot followed by a free one ends no probe that must go on, so it can
  // be freed outright; otherwise later probes have to pass over it.
  if (is_free (t->entries[(i + 1) & (t->capacity - 1)])) {
    t->entries[i] = debug_tag_entry{ 0, nullptr };
  } else {
    t->entries[i].key = DELETED_KEY;
    ++t->num_deleted;
  }
  --t->size;
  if (t->num_deleted > t->size && t->num_deleted > DELETED_SLACK)
    rehash (t, t->capacity);
}

bool
is_debug_enabled (char const *tag)
{
  debug_tag_table const *t = get_table();
  check_table (t);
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
