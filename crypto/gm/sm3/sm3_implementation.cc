/*
 * Lists the SM3 implementations built for the target and keeps the one selection that both
 * accessors share.
 */
#include "sm3/sm3_implementation.h"

#include "implementation_choice.h"

namespace gm::internal {

const Sm3Implementation *const kSm3Implementations[] = {
#if defined(__x86_64__)
    &kSm3Avx512,
    &kSm3Avx2,
#endif
    &kSm3Portable,
};
const size_t kSm3ImplementationCount =
    sizeof(kSm3Implementations) / sizeof(kSm3Implementations[0]);

namespace {

// Chosen once; a test may replace it.
ImplementationChoice<Sm3Implementation> &Choice() {
  // Being local to the function, it is constructed at the first call, whatever order other files'
  // static objects initialise in.
  static ImplementationChoice<Sm3Implementation> choice(kSm3Implementations);
  return choice;
}

}  // namespace

const Sm3Implementation &Sm3Active() { return Choice().active(); }

bool Sm3Use(const Sm3Implementation &implementation) {
  return Choice().use(implementation);
}

}  // namespace gm::internal
