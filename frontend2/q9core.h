// What the second solver's front end uses of that solver's core: memory,
// hashing, keyed parameters and their catalogue, the front-end parameter
// record, counted expressions with their manager, the datalog constant
// recogniser, the SMT-LIB parser and the context functions.
//
// The core implements every out-of-line declaration here; the front-end
// modules include nothing else of it.  Ownership rules that hold throughout:
// blocks from memory::allocate go back through memory::deallocate; objects
// made in such blocks are destroyed by dealloc (or a scoped_ptr); every ast
// carries a reference count that its holders raise and lower directly, and a
// node whose count falls to zero is handed to ast_manager::delete_node.
#ifndef VORLANE_FRONTEND2_Q9CORE_H
#define VORLANE_FRONTEND2_Q9CORE_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

// ---------------------------------------------------------------- memory

namespace memory {
// A block of at least `size` bytes; never null (exhaustion throws
// std::bad_alloc, which the front end lets pass).
void *allocate (std::size_t size);
// Gives a block back; callers never pass null.
void deallocate (void *p);
} // namespace memory

// Runs the destructor of an object made in a memory::allocate block, then
// gives the block back.  Null is ignored.
template <typename T>
void
dealloc (T *p)
{
  if (p == nullptr) return;
  p->~T();
  memory::deallocate (p);
}

// The core's exception type.  The front end throws nothing of its own and
// lets these (and std::bad_alloc) pass.
class q9_exception : public std::exception
{
public:
  explicit q9_exception (char const *msg) : m_msg (msg) {}
  char const *
  what() const noexcept override
  {
    return m_msg.c_str();
  }

private:
  std::string m_msg; // the message, owned
};

// ---------------------------------------------------------------- hashing

// A 32-bit hash of `length` bytes at `str`, seeded by `init_value`.  Only
// "equal texts give equal hashes" may be relied on.
unsigned string_hash (const char *str, unsigned length, unsigned init_value);

// ---------------------------------------------------------------- parameters

// Kinds of a catalogued parameter.
enum cmd_arg_kind
{
  CAK_UINT   = 0, // unsigned integer
  CAK_BOOL   = 1, // Boolean
  CAK_DOUBLE = 2, // double
  CAK_STRING = 3  // text
};

// A keyed parameter set; keys are texts such as ":relevancy".  A value is
// stored with its type; a getter whose type does not match the stored value
// returns its default.  Copies are deep.
class params_ref
{
public:
  params_ref();
  params_ref (params_ref const &other);
  params_ref &operator= (params_ref const &other);
  ~params_ref();

  bool get_bool (char const *key, bool def) const;
  unsigned get_uint (char const *key, unsigned def) const;
  double get_double (char const *key, double def) const;
  // The stored text, else `def`; valid until the set changes or dies.
  char const *get_str (char const *key, char const *def) const;

  void set_bool (char const *key, bool value);
  void set_uint (char const *key, unsigned value);
  void set_double (char const *key, double value);
  void set_str (char const *key, char const *value);

  // Keys in the order of their first setting.
  unsigned size() const;
  char const *key (unsigned i) const;

  struct imp;

private:
  imp *m_imp; // owned storage, never null
};

// A catalogue of parameter descriptions, kept in insertion order.
class param_descrs
{
public:
  param_descrs();
  param_descrs (param_descrs const &)            = delete;
  param_descrs &operator= (param_descrs const &) = delete;
  ~param_descrs();

  // Registers `name` (copied) with its kind and description (copied).
  void insert (char const *name, cmd_arg_kind kind, char const *descr);

  unsigned size() const;
  char const *get_name (unsigned i) const;
  cmd_arg_kind get_kind (unsigned i) const;
  char const *get_descr (unsigned i) const;
  // Index of `name`, or size() when it is not catalogued.
  unsigned find (char const *name) const;

  struct imp;

private:
  imp *m_imp; // owned storage, never null
};

// ---------------------------------------------------------------- settings

enum arith_pivot_strategy_kind
{
  ARITH_PIVOT_SMALLEST       = 0,
  ARITH_PIVOT_GREATEST_ERROR = 1,
  ARITH_PIVOT_LEAST_ERROR    = 2
};

enum proof_mode_kind
{
  PROOF_MODE_DISABLED = 0,
  PROOF_MODE_COARSE   = 1,
  PROOF_MODE_FINE     = 2
};

// The core's front-end parameter record (the part of it the front end
// touches, in record order, and a few neighbours).
struct front_end_params
{
  unsigned verbosity_level                       = 0;
  bool hi_div0                                   = true;
  bool solver                                    = false;
  bool elim_quant                                = false;
  std::string qi_cost                            = "weight";
  double qi_eager_threshold                      = 10.0;
  double qi_lazy_threshold                       = 20.0;
  bool mbqi                                      = false;
  unsigned mbqi_max_iterations                   = 1000;
  unsigned arith_branch_cut_ratio                = 2;
  arith_pivot_strategy_kind arith_pivot_strategy = ARITH_PIVOT_SMALLEST;
  bool array_old_simplifier                      = false;
  unsigned relevancy                             = 2;
  unsigned random_seed                           = 0;
  bool produce_models                            = false;
  bool arith_expand_eqs                          = false;
  bool check_sorts                               = true;
  bool parser_flag                               = false;
  proof_mode_kind proof_mode                     = PROOF_MODE_DISABLED;
  bool auto_config                               = true;
  bool preprocess                                = true;
  unsigned soft_timeout                          = 0;
};

// ---------------------------------------------------------------- terms

class ast_manager;

// Every term and declaration.  Holders raise and lower `ref_count` directly;
// the node is the manager's to dispose of once it reaches zero.
class ast
{
public:
  unsigned ref_count = 0; // number of holders
  unsigned
  get_ref_count() const
  {
    return ref_count;
  }

protected:
  ast()  = default;
  ~ast() = default;
};

class expr : public ast
{
protected:
  expr()  = default;
  ~expr() = default;
};

// Declaration information: the family a declaration belongs to and its kind
// within the family.
struct func_decl_info
{
  int family_id; // the family, e.g. ast_manager::get_basic_family_id()
  int kind;      // the operation within the family
};

// A function declaration with optional declaration information.
class func_decl : public ast
{
public:
  func_decl() : m_has_info (false), m_info{ -1, -1 } {}
  explicit func_decl (func_decl_info info) : m_has_info (true), m_info (info) {}
  // Null when the declaration carries no information.
  func_decl_info const *
  get_info() const
  {
    return m_has_info ? &m_info : nullptr;
  }

private:
  bool m_has_info;       // whether m_info is meaningful
  func_decl_info m_info; // family and kind when m_has_info
};

// Kinds of the basic family.
enum basic_op_kind
{
  BASIC_TRUE  = 0,
  BASIC_FALSE = 1,
  BASIC_EQ    = 2, // equality of non-Boolean terms
  BASIC_ITE   = 3,
  BASIC_AND   = 4,
  BASIC_OR    = 5,
  BASIC_XOR   = 6,
  BASIC_IFF   = 7, // equivalence of Boolean terms
  BASIC_IMPL  = 8,
  BASIC_NOT   = 9
};

// Kinds of the datalog family that the front end handles.
enum dl_op_kind
{
  DL_OP_LT = 14 // strict less-than over the datalog domain
};

// Makes and disposes of terms.  New applications start with count 0 and
// hold a reference on each argument; equal applications are shared, so
// mk_app may return a node that others already hold.  The shared true and
// false terms are held by the manager itself.
class ast_manager
{
public:
  ast_manager();
  ast_manager (ast_manager const &)            = delete;
  ast_manager &operator= (ast_manager const &) = delete;
  ~ast_manager();

  expr *mk_app (int family_id, int kind, expr *arg);
  expr *mk_app (int family_id, int kind, expr *arg1, expr *arg2);
  bool is_bool (expr const *e) const;
  // Disposes of a node whose count has fallen to zero, releasing what it
  // holds.
  void delete_node (ast *n);

  int
  get_basic_family_id() const
  {
    return m_basic_family_id;
  }
  expr *
  mk_true() const
  {
    return m_true;
  }
  expr *
  mk_false() const
  {
    return m_false;
  }

  void
  inc_ref (ast *n)
  {
    if (n != nullptr) ++n->ref_count;
  }
  void
  dec_ref (ast *n)
  {
    if (n != nullptr && --n->ref_count == 0) delete_node (n);
  }

private:
  int m_basic_family_id; // family of true, false, equality, negation...
  expr *m_true;          // shared true, held by the manager
  expr *m_false;         // shared false, held by the manager
};

// Holds one counted object (or none) and its manager.  Setting a new object
// raises its count before the old one is lowered, so setting the object
// already held is safe.
template <typename T, typename M> class obj_ref
{
public:
  explicit obj_ref (M &m) : m_obj (nullptr), m_manager (m) {}
  obj_ref (T *obj, M &m) : m_obj (obj), m_manager (m) { m.inc_ref (obj); }
  obj_ref (obj_ref const &other) : obj_ref (other.m_obj, other.m_manager) {}
  ~obj_ref() { m_manager.dec_ref (m_obj); }

  obj_ref &
  operator= (T *obj)
  {
    m_manager.inc_ref (obj);
    m_manager.dec_ref (m_obj);
    m_obj = obj;
    return *this;
  }
  obj_ref &
  operator= (obj_ref const &other)
  {
    return *this = other.m_obj;
  }

  T *
  get() const
  {
    return m_obj;
  }
  T *
  operator->() const
  {
    return m_obj;
  }
  operator T *() const { return m_obj; }
  M &
  get_manager() const
  {
    return m_manager;
  }
  void
  reset()
  {
    *this = nullptr;
  }

private:
  T *m_obj;     // the held object or null; one reference is ours
  M &m_manager; // disposes of the object when its count reaches zero
};

typedef obj_ref<expr, ast_manager> expr_ref;

// Status of one rewriting step as the rewriter framework reads it.
enum rewrite_status
{
  REWRITE_DONE   = 4, // the result has been set
  REWRITE_FAILED = 5  // no rule applies; the result is untouched
};

namespace datalog {
// Recognises the constants of the datalog domain.
class dl_decl_util
{
public:
  explicit dl_decl_util (ast_manager &m) : m_manager (m) {}
  // True, with the value, when `e` is a constant of the datalog domain.
  bool try_get_constant (expr *e, std::uint64_t &value) const;
  ast_manager &
  get_manager() const
  {
    return m_manager;
  }

private:
  ast_manager &m_manager; // the manager whose terms are recognised
};
} // namespace datalog

// ---------------------------------------------------------------- ownership

// Owns one object made in a memory::allocate block (or none).
template <typename T> class scoped_ptr
{
public:
  explicit scoped_ptr (T *p = nullptr) : m_ptr (p) {}
  scoped_ptr (scoped_ptr const &)            = delete;
  scoped_ptr &operator= (scoped_ptr const &) = delete;
  ~scoped_ptr() { dealloc (m_ptr); }

  // Destroys the object held (unless it is `p`) and takes `p`.
  scoped_ptr &
  operator= (T *p)
  {
    if (p != m_ptr) {
      dealloc (m_ptr);
      m_ptr = p;
    }
    return *this;
  }
  T *
  get() const
  {
    return m_ptr;
  }
  T *
  operator->() const
  {
    return m_ptr;
  }
  T &
  operator*() const
  {
    return *m_ptr;
  }
  explicit operator bool() const { return m_ptr != nullptr; }
  // Gives up ownership without destroying.
  T *
  detach()
  {
    T *p  = m_ptr;
    m_ptr = nullptr;
    return p;
  }

private:
  T *m_ptr; // the owned object or null
};

// ---------------------------------------------------------------- contexts

struct _Q9_context;

namespace smtlib {
// An SMT-LIB parser over a manager.  Made by create() in a memory::allocate
// block; its owner destroys it (dealloc or scoped_ptr) before the context
// whose manager it uses.
class parser
{
public:
  static parser *create (ast_manager &m, bool flag);
  virtual ~parser();
  // Readies the parser; may throw.
  virtual void initialize() = 0;
  // Whether errors are also written to the response stream.
  virtual void set_error_echo (bool on) = 0;
  // Runs the commands read from `in` against `ctx`, writing responses to
  // `out`; true on success, false at the first failing command.
  virtual bool
  parse_commands (_Q9_context *ctx, std::istream &in, std::ostream &out)
      = 0;

protected:
  parser() = default;
};
} // namespace smtlib

_Q9_context *Q9_mk_context_from_params (front_end_params const &params);
ast_manager &Q9_get_manager (_Q9_context *ctx);
void Q9_display_statistics (_Q9_context *ctx, std::ostream &out);
void Q9_del_context (_Q9_context *ctx);

#endif
