// Process-wide debugging switches of the second solver's core: the
// assertions flag, the set of enabled debug tags, the assertion report and
// the interactive handler that continues, aborts, stops or attaches gdb.
//
// The tag set is an open-addressing hash set with linear probing.  It stores
// the caller's pointers (texts are neither copied nor freed, so a text must
// outlive its enabled tag) and compares texts byte for byte.  It is created
// by the first tag operation, a mere query included, and destroyed by
// finalize_debug.  The capacity is a power of two and at least one slot is
// always free, so every probe ends; builds with assertions check both at
// every tag operation, also for a set edited behind the module.  Nothing
// here is guarded: callers serialise all calls.
#ifndef VORLANE_FRONTEND2_DEBUG_H
#define VORLANE_FRONTEND2_DEBUG_H

// One slot of the tag set.
struct debug_tag_entry
{
  unsigned hash;   // string_hash of the tag, seed 17; meaningful when used
  char const *key; // null: free; the value 1: deleted; else the tag text
};

// The enabled-tag set.
struct debug_tag_table
{
  debug_tag_entry *entries; // `capacity` slots, owned by the set
  unsigned capacity;        // a power of two; 8 when the set is created
  unsigned size;            // used slots
  unsigned num_deleted;     // slots marked deleted
};

// True when the program starts.
extern bool g_enable_assertions;
// Null when the program starts and after finalize_debug.
extern debug_tag_table *g_enabled_debug_tags;

void enable_assertions (bool enable);
bool assertions_enabled();

// Writes the assertion report to standard error; neither stops nor asks.
void notify_assertion_violation (char const *file_name,
                                 int line,
                                 char const *condition);

// Adds `tag`, a text that is never null (the set keeps the pointer; an
// equal text already present is replaced by it).  May grow the set even
// when the tag is present.
void enable_debug (char const *tag);
// Removes `tag` if present.
void disable_debug (char const *tag);
// Whether `tag` (a text, never null) is enabled, read from the slots as
// they are now; allocates only when it creates the set.
bool is_debug_enabled (char const *tag);
// Destroys the set; a later tag operation starts a new, empty one.
void finalize_debug();

// Asks on standard error and reads answers from standard input: returns on
// Continue (or after a debugger session that ends with status 0); Abort
// ends the process through exit(1); Stop, or a debugger that fails to
// start, ends it at once by SIGABRT, without the normal exit.  When no
// answer can be read (standard input ended or failed) the process ends as
// for Abort, so the prompt never repeats without end.
void invoke_gdb();

#endif
