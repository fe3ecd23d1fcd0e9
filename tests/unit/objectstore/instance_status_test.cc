// The status text of an instance: only the first "Ready" condition counts,
// and its message wins over its reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "objectstore/instance/format.h"

namespace {

namespace v1alpha1 = apis::objectstore::v1alpha1;
using objectstore::instance::ObjectStoreReadyStatus;

// An absent condition list and a present but empty one are separate inputs here, which is why the
// field is optional; both must read as Unknown.
struct Case {
  std::string what;
  std::optional<std::vector<v1alpha1::Condition>> conditions;
  std::string want;
};

// The rows pin this order of choice: no condition of type "Ready" gives Unknown, status "True"
// gives Ready, and otherwise the first non-empty text of message, reason and the fixed word
// NotReady is used. So reason "Provisioning" with message "being built" gives "being built", and
// with an empty message gives "Provisioning".
TEST(ObjectStoreReadyStatusTest, Table) {
  // The inner braces fill a condition in the order type, status, reason, message, as the wanted
  // texts show.
  const std::vector<Case> cases = {
      {"no conditions at all", std::nullopt, "Unknown"},
      {"empty condition list", std::vector<v1alpha1::Condition>{}, "Unknown"},
      {"ready and true", {{{"Ready", "True", "Provisioned", "instance is ready"}}}, "Ready"},
      {"false with message and reason",
       {{{"Ready", "False", "Provisioning", "being built"}}},
       "being built"},
      {"false with reason only", {{{"Ready", "False", "Provisioning", ""}}}, "Provisioning"},
      {"false with neither", {{{"Ready", "False", "", ""}}}, "NotReady"},
      {"unknown status with neither", {{{"Ready", "Unknown", "", ""}}}, "NotReady"},
      {"status compared case-sensitively", {{{"Ready", "true", "", ""}}}, "NotReady"},
      {"type compared case-sensitively", {{{"ready", "True", "", ""}}}, "Unknown"},
      {"other types only",
       {{{"Synced", "True", "", ""}, {"Degraded", "False", "r", "m"}}},
       "Unknown"},
      {"ready after another type",
       {{{"Synced", "False", "", "sync broken"}, {"Ready", "True", "", ""}}},
       "Ready"},
      {"only the first ready counts",
       {{{"Ready", "False", "", ""}, {"Ready", "True", "", ""}}},
       "NotReady"},
      {"first ready true, later false ignored",
       {{{"Ready", "True", "", ""}, {"Ready", "False", "Broken", "gone"}}},
       "Ready"},
      {"message with blanks kept as is",
       {{{"Ready", "False", "R", "  two words "}}},
       "  two words "},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.what);
    v1alpha1::ObjectStore store;
    store.status.conditions = c.conditions;
    EXPECT_EQ(ObjectStoreReadyStatus(store), c.want);
  }
}

}  // namespace
