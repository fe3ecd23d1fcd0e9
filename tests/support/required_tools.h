#ifndef OBJECTSTORE_TESTS_SUPPORT_REQUIRED_TOOLS_H_
#define OBJECTSTORE_TESTS_SUPPORT_REQUIRED_TOOLS_H_

// Tests that compare with an outside program (kubectl as the oracle, man,
// the shells) skip where it is missing, saying "<program> ... not
// installed". Where the run relies on those checks (CI names the tools in
// OBJECTSTORE_CI_REQUIRE, e.g. "kubectl,man,shells"), such a skip
// fails the test instead: a check that cannot run there must not pass.

#include <string>
#include <string_view>

namespace testsupport {

/// The required tool (as OBJECTSTORE_CI_REQUIRE names it: "shells" stands
/// for bash, zsh and fish) that a skip with `message` went without, or ""
/// when the skip is not for a missing tool or the tool is not required.
/// `required` is the variable's value.
std::string RequiredToolSkipped(std::string_view message, std::string_view required);

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_REQUIRED_TOOLS_H_
