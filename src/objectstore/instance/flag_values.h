#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_FLAG_VALUES_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_FLAG_VALUES_H_

// Flag reads for the run functions: a failed lookup counts as the zero
// value, as the commands document.

#include <string>
#include <string_view>

#include "cli/command.h"

namespace objectstore::instance {

inline std::string StringFlag(cli::Command& cmd, std::string_view name) {
  base::Result<std::string> v = cmd.Flags().GetString(name);
  return v.ok() ? *v : std::string();
}

inline bool BoolFlag(cli::Command& cmd, std::string_view name) {
  base::Result<bool> v = cmd.Flags().GetBool(name);
  return v.ok() && *v;
}

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_FLAG_VALUES_H_
