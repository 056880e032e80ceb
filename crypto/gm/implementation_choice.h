#ifndef VORN_CRYPTO_GM_IMPLEMENTATION_CHOICE_H
#define VORN_CRYPTO_GM_IMPLEMENTATION_CHOICE_H

#include <atomic>
#include <cstddef>

namespace gm::internal {

// ImplementationChoice holds which of an algorithm's implementations is in
// use: the first of its list, fastest first, that the CPU supports, picked
// when the choice is built. `Implementation` has a `supported` function
// pointer; the last implementation of every list runs on any CPU.
template <typename Implementation>
class ImplementationChoice {
 public:
  template <size_t N>
  explicit ImplementationChoice(const Implementation *const (&list)[N])
      : active_(FirstSupported(list, N)) {}

  const Implementation &active() const {
    return *active_.load(std::memory_order_relaxed);
  }

  // use makes `implementation` the one in use, for tests and benchmarks that
  // run every implementation. It returns false, changing nothing, when the
  // CPU does not support it. Not safe while another thread runs the
  // algorithm.
  bool use(const Implementation &implementation) {
    if (!implementation.supported()) return false;
    active_.store(&implementation, std::memory_order_relaxed);
    return true;
  }

 private:
  static const Implementation *FirstSupported(const Implementation *const *list,
                                              size_t count) {
    for (size_t i = 0; i + 1 < count; ++i)
      if (list[i]->supported()) return list[i];
    return list[count - 1];
  }

  std::atomic<const Implementation *> active_;
};

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_IMPLEMENTATION_CHOICE_H
