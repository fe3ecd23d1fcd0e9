#ifndef OBJECTSTORE_OBJECTSTORE_INTERNAL_SET_H_
#define OBJECTSTORE_OBJECTSTORE_INTERNAL_SET_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "cli/command.h"

namespace objectstore::internal {

/// The body of `internal set`: only this setting is ever sent.
struct SetInternalRequest {
  int64_t instances_per_cluster = 0;
};

/// Decodes the file's JSON text: only "instancesPerCluster" (any letter
/// case) is read; it must be present, not null, and an integer (0
/// included); nothing may follow the value.
base::Result<SetInternalRequest> DecodeSetInternalRequest(std::string_view text);

/// {"instancesPerCluster":<n>}
base::Json ToJson(const SetInternalRequest& request);

/// `internal set -f FILE`: replaces the internal configuration; `--dry-run`
/// prints the curl command instead.
std::unique_ptr<cli::Command> NewInternalSetCommand();

}  // namespace objectstore::internal

#endif  // OBJECTSTORE_OBJECTSTORE_INTERNAL_SET_H_
