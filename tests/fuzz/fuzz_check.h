#ifndef OBJECTSTORE_TESTS_FUZZ_FUZZ_CHECK_H_
#define OBJECTSTORE_TESTS_FUZZ_FUZZ_CHECK_H_

// A property a fuzz target holds for every input. A broken one is named on
// standard error and the process aborts, so libFuzzer writes the input out
// as a crash file (scripts/fuzz prints it).

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

}  // namespace fuzz

#endif  // OBJECTSTORE_TESTS_FUZZ_FUZZ_CHECK_H_
