// Stand-in core, part one: counted memory, the string hash with its
// collision switch, keyed parameters and the parameter catalogue.  Every
// block carries a 16-byte header (alignment kept) so live blocks can be
// counted without the caller stating sizes; a labelled block (a parser's)
// also logs its release, so a test sees the block given back and not only
// the destructor run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frontend2/q9core.h"
#include "q9host/q9host.h"

namespace {

unsigned g_live_blocks         = 0;
std::uint64_t g_allocations    = 0;
bool g_constant_hash           = false;
unsigned g_constant_hash_value = 0;
std::uint64_t g_serial         = 0;

// Blocks whose release is logged, with the label the log gives them.
std::map<void const *, std::string> &
labelled_blocks()
{
  static std::map<void const *, std::string> blocks;
  return blocks;
}

constexpr std::size_t BLOCK_HEADER = 16;

} // namespace

namespace memory {

void *
allocate (std::size_t size)
{
  void *p = std::malloc (size + BLOCK_HEADER);
  if (p == nullptr) throw std::bad_alloc();
  ++g_live_blocks;
  ++g_allocations;
  return static_cast<char *> (p) + BLOCK_HEADER;
}

void
deallocate (void *p)
{
  // The lookup is skipped while nothing is labelled, so blocks of the
  // benchmarked paths cost what they did.
  auto &labelled = labelled_blocks();
  auto it        = labelled.empty() ? labelled.end() : labelled.find (p);
  if (it != labelled.end()) {
    q9host::log_event ("free_" + it->second);
    labelled.erase (it);
  }
  --g_live_blocks;
  std::free (static_cast<char *> (p) - BLOCK_HEADER);
}

} // namespace memory

namespace {

std::uint64_t
load64 (char const *p)
{
  std::uint64_t w;
  std::memcpy (&w, p, 8);
  return w;
}

std::uint64_t
load32 (char const *p)
{
  std::uint32_t w;
  std::memcpy (&w, p, 4);
  return w;
}

std::uint64_t
mix (std::uint64_t h, std::uint64_t w)
{
  h = (h ^ w) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}

} // namespace

unsigned
string_hash (const char *str, unsigned length, unsigned init_value)
{
  if (g_constant_hash) return g_constant_hash_value;
  // Whole words, then one last word that may overlap the previous one, so
  // short texts take no byte loop.
  std::uint64_t h = init_value ^ (length * 0x9e3779b97f4a7c15ull);
  if (length >= 8) {
    unsigned i = 0;
    for (; i + 8 < length; i += 8)
      h = mix (h, load64 (str + i));
    h = mix (h, load64 (str + length - 8));
  } else if (length >= 4) {
    h = mix (h, load32 (str) | (load32 (str + length - 4) << 32));
  } else if (length > 0) {
    auto b = [str] (unsigned i) {
      return static_cast<std::uint64_t> (static_cast<unsigned char> (str[i]));
    };
    h = mix (h, b (0) | (b (length / 2) << 8) | (b (length - 1) << 16));
  }
  h *= 0xc4ceb9fe1a85ec53ull;
  return static_cast<unsigned> (h ^ (h >> 29) ^ (h >> 32));
}

// ---------------------------------------------------------------- params

namespace {

enum value_type
{
  VT_BOOL,
  VT_UINT,
  VT_DOUBLE,
  VT_STR
};

struct param_value
{
  value_type type; // which member below holds the value
  bool b;          // VT_BOOL
  unsigned u;      // VT_UINT
  double d;        // VT_DOUBLE
  std::string s;   // VT_STR
};

void
log_read (char const *getter, char const *key, std::string const &def)
{
  q9host::params_read_log().push_back (std::string (getter) + " " + key + " "
                                       + def);
}

} // namespace

struct params_ref::imp
{
  std::vector<std::string> order;            // keys by first setting
  std::map<std::string, param_value> values; // key to typed value

  param_value const *
  find (char const *key, value_type t) const
  {
    auto it = values.find (key);
    return it != values.end() && it->second.type == t ? &it->second : nullptr;
  }
  // The key's value, emptied and typed `t`, for a setter to fill.
  param_value &
  slot (char const *key, value_type t)
  {
    auto [it, fresh] = values.try_emplace (key);
    if (fresh) order.push_back (key);
    it->second      = param_value{};
    it->second.type = t;
    return it->second;
  }
};

params_ref::params_ref() : m_imp (new imp) {}
params_ref::params_ref (params_ref const &o) : m_imp (new imp (*o.m_imp)) {}
params_ref &
params_ref::operator= (params_ref const &o)
{
  *m_imp = *o.m_imp;
  return *this;
}
params_ref::~params_ref() { delete m_imp; }

bool
params_ref::get_bool (char const *key, bool def) const
{
  log_read ("get_bool", key, def ? "true" : "false");
  param_value const *v = m_imp->find (key, VT_BOOL);
  return v != nullptr ? v->b : def;
}

unsigned
params_ref::get_uint (char const *key, unsigned def) const
{
  log_read ("get_uint", key, std::to_string (def));
  param_value const *v = m_imp->find (key, VT_UINT);
  return v != nullptr ? v->u : def;
}

double
params_ref::get_double (char const *key, double def) const
{
  log_read ("get_double", key, std::to_string (def));
  param_value const *v = m_imp->find (key, VT_DOUBLE);
  return v != nullptr ? v->d : def;
}

char const *
params_ref::get_str (char const *key, char const *def) const
{
  log_read ("get_str", key, def);
  param_value const *v = m_imp->find (key, VT_STR);
  return v != nullptr ? v->s.c_str() : def;
}

void
params_ref::set_bool (char const *key, bool value)
{
  m_imp->slot (key, VT_BOOL).b = value;
}

void
params_ref::set_uint (char const *key, unsigned value)
{
  m_imp->slot (key, VT_UINT).u = value;
}

void
params_ref::set_double (char const *key, double value)
{
  m_imp->slot (key, VT_DOUBLE).d = value;
}

void
params_ref::set_str (char const *key, char const *value)
{
  m_imp->slot (key, VT_STR).s = value;
}

unsigned
params_ref::size() const
{
  return static_cast<unsigned> (m_imp->order.size());
}

char const *
params_ref::key (unsigned i) const
{
  return m_imp->order.at (i).c_str();
}

// ---------------------------------------------------------------- descrs

struct param_descrs::imp
{
  struct entry
  {
    std::string name;  // the key
    cmd_arg_kind kind; // the value's kind
    std::string descr; // the description
  };
  std::vector<entry> entries; // in insertion order
};

param_descrs::param_descrs() : m_imp (new imp) {}
param_descrs::~param_descrs() { delete m_imp; }

void
param_descrs::insert (char const *name, cmd_arg_kind kind, char const *descr)
{
  m_imp->entries.push_back (imp::entry{ name, kind, descr });
}

unsigned
param_descrs::size() const
{
  return static_cast<unsigned> (m_imp->entries.size());
}

char const *
param_descrs::get_name (unsigned i) const
{
  return m_imp->entries.at (i).name.c_str();
}

cmd_arg_kind
param_descrs::get_kind (unsigned i) const
{
  return m_imp->entries.at (i).kind;
}

char const *
param_descrs::get_descr (unsigned i) const
{
  return m_imp->entries.at (i).descr.c_str();
}

unsigned
param_descrs::find (char const *name) const
{
  unsigned i = 0;
  while (i < size() && m_imp->entries[i].name != name)
    ++i;
  return i;
}

// ---------------------------------------------------------------- hooks

namespace q9host {

unsigned
live_blocks()
{
  return g_live_blocks;
}

std::uint64_t
allocation_count()
{
  return g_allocations;
}

void
set_constant_hash (bool on, unsigned value)
{
  g_constant_hash       = on;
  g_constant_hash_value = value;
}

std::vector<std::string> &
params_read_log()
{
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string> &
event_log()
{
  static std::vector<std::string> log;
  return log;
}

void
log_event (std::string e)
{
  event_log().push_back (std::move (e));
}

void
label_block (void *block, std::string label)
{
  labelled_blocks()[block] = std::move (label);
}

unsigned
labelled_blocks_held()
{
  return static_cast<unsigned> (labelled_blocks().size());
}

void
misuse (char const *call, char const *object)
{
  std::fprintf (stderr, "q9host: %s on a %s that is gone\n", call, object);
  std::abort();
}

std::uint64_t
next_serial()
{
  return ++g_serial;
}

} // namespace q9host
