// Test support: walks a caller-held iterator to its end and returns what it
// yielded, in order.  `drain` serves every iterator family of vorliter (the
// hash table iterators and the node iterators alike); the five node
// collectors set up one node iterator and drain it.  Nothing here allocates
// through a memory manager, so a test's byte count is not disturbed.
#ifndef VORLANE_TESTS_SUPPORT_ITER_COLLECT_HPP
#define VORLANE_TESTS_SUPPORT_ITER_COLLECT_HPP

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/containers/vorliter.h"

namespace vorlane_test {

// Calls next(it) while has_next(it) says 1; each element is converted to T
// (a pointer type, or an integer that takes the pointer's value).
template <typename T, typename It, typename HasNext, typename Next>
std::vector<T>
drain (It *it, HasNext has_next, Next next)
{
  std::vector<T> out;
  while (has_next (it)) {
    auto v = next (it);
    if constexpr (std::is_integral_v<T>)
      out.push_back (reinterpret_cast<T> (v));
    else
      out.push_back (static_cast<T> (v));
  }
  return out;
}

using Nodes = std::vector<VorlNode *>;

// Apply parents of `n`, tail first.
inline Nodes
apply_parents (VorlNode *n)
{
  VorlApplyParentIterator it;
  init_apply_parent_iterator (&it, n);
  return drain<VorlNode *> (&it, has_next_parent_apply_parent_iterator,
                            next_parent_apply_parent_iterator);
}

// All parents of `n`, head first, once per position.
inline Nodes
full_parents (VorlNode *n)
{
  VorlFullParentIterator it;
  init_full_parent_iterator (&it, n);
  return drain<VorlNode *> (&it, has_next_parent_full_parent_iterator,
                            next_parent_full_parent_iterator);
}

// The arguments held in the args chain `n`, tags kept.
inline Nodes
args_of (VorlNode *n)
{
  VorlArgsIterator it;
  init_args_iterator (&it, n);
  return drain<VorlNode *> (&it, has_next_args_iterator, next_args_iterator);
}

// The lambda chain starting at `n`, outermost first.
inline Nodes
lambdas_of (VorlNode *n)
{
  VorlLambdaIterator it;
  init_lambda_iterator (&it, n);
  return drain<VorlNode *> (&it, has_next_lambda_iterator,
                            next_lambda_iterator);
}

// The params `n` depends on; `*num` gets num_params as set up by init.
inline Nodes
params_of (Vorl *vorl, VorlNode *n, int32_t *num)
{
  VorlParameterizedIterator it;
  init_parameterized_iterator (vorl, &it, n);
  *num = it.num_params;
  return drain<VorlNode *> (&it, has_next_parameterized_iterator,
                            next_parameterized_iterator);
}

} // namespace vorlane_test

#endif
