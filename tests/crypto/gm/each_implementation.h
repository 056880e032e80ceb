#ifndef VORN_TESTS_CRYPTO_GM_EACH_IMPLEMENTATION_H
#define VORN_TESTS_CRYPTO_GM_EACH_IMPLEMENTATION_H

// Runs an algorithm's tests once per implementation built for this target,
// through the library's test seam: `Active` returns the implementation in
// use and `Use` makes another one the one in use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace vorn::test {

// A fixture whose tests run with the parameter's implementation in use; one
// the CPU lacks is skipped (see ExpectImplementationsRun).
template <typename Implementation, const Implementation &(*Active)(),
          bool (*Use)(const Implementation &)>
class EachImplementation : public ::testing::TestWithParam<const Implementation *> {
 protected:
  void SetUp() override {
    if (!Use(*this->GetParam()))
      GTEST_SKIP() << "this CPU cannot run " << this->GetParam()->name;
  }
  void TearDown() override { Use(default_); }

 private:
  const Implementation &default_ = Active();
};

template <typename Implementation>
std::string ImplementationName(const ::testing::TestParamInfo<const Implementation *> &info) {
  return info.param->name;
}

// A build that names, in the environment variable `variable`, the
// implementations its test machine must run fails here rather than skipping
// them unseen.
template <typename Implementation>
void ExpectImplementationsRun(const char *variable, const Implementation *const *list,
                              size_t count) {
  const char *expected = std::getenv(variable);
  if (expected == nullptr) GTEST_SKIP() << "no implementations are expected by name";
  std::istringstream names(expected);
  for (std::string name; std::getline(names, name, ',');) {
    const auto *found = std::find_if(list, list + count,
                                     [&](const Implementation *i) { return name == i->name; });
    ASSERT_NE(found, list + count) << name << " is not built";
    EXPECT_TRUE((*found)->supported()) << name << " cannot run here";
  }
}

// The implementation in use is the first of `list` that the CPU supports,
// and the list ends with `portable`.
template <typename Implementation>
void ExpectFastestSupportedInUse(const Implementation *const *list, size_t count,
                                 const Implementation &active, const Implementation &portable) {
  const auto *fastest =
      std::find_if(list, list + count, [](const Implementation *i) { return i->supported(); });
  ASSERT_NE(fastest, list + count);
  EXPECT_EQ(&active, *fastest);
  EXPECT_EQ(list[count - 1], &portable);
}

}  // namespace vorn::test

// Instantiates the suite `suite` once per implementation of `list`, an
// array of `count` pointers to `Implementation`.
#define VORN_FOR_EACH_IMPLEMENTATION(suite, Implementation, list, count)            \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(list, (list) + (count)),   \
                           ::vorn::test::ImplementationName<Implementation>)

#endif  // VORN_TESTS_CRYPTO_GM_EACH_IMPLEMENTATION_H
