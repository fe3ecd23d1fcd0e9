#ifndef OBJECTSTORE_CLI_DEFAULT_USAGE_H_
#define OBJECTSTORE_CLI_DEFAULT_USAGE_H_

// The usage text of a command whose tree installs no usage function of its
// own.

#include <string>

namespace cli {

class Command;

/// "Usage:" with the use line and/or "PATH [command]", then aliases,
/// examples, available commands, flags, global flags, additional help
/// topics and a closing hint, each section only when it has content.
std::string DefaultUsage(Command& cmd);

}  // namespace cli

#endif  // OBJECTSTORE_CLI_DEFAULT_USAGE_H_
