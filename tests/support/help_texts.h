// Help texts that several tests compare byte for byte, kept once: the root's
// help, its persistent flag section, the usage of a built-in leaf command and the
// instance group's help.
#ifndef OBJECTSTORE_TESTS_SUPPORT_HELP_TEXTS_H_
#define OBJECTSTORE_TESTS_SUPPORT_HELP_TEXTS_H_

#include <string>

namespace testsupport {

/// The root's persistent flag as every command's help lists it, with the
/// empty line before it.
inline const std::string kGlobalFlagsHelp =
    "\n"
    "Global Flags:\n"
    "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n";

/// The usage of a flag-less command directly under the root ("version").
inline std::string RootLeafUsage(const std::string& name) {
  return "Usage:\n"
         "  orn objectstore " +
         name +
         " [flags]\n"
         "\n"
         "Flags:\n"
         "  -h, --help   help for " +
         name + "\n" + kGlobalFlagsHelp;
}

/// `objectstore`, `objectstore help` and `objectstore --help`: the groups
/// padded to 13, as generate-docs (hidden) is the longest child name.
inline const std::string kRootHelp = R"(Objectstore instance operations

Usage:
  orn objectstore [command]

Available Commands:
  instance      ObjectStore Instance commands
  internal      ObjectStore internal commands
  service       ObjectStore service commands

Flags:
  -h, --help            help for objectstore
      --verbose int32   Sets the log level between 0 to 9 for this command invocation.

Use "orn objectstore [command] --help" for more information about a command.
)";

/// `objectstore help instance` and `objectstore instance --help`.
inline const std::string kInstanceGroupHelp =
    "ObjectStore Instance commands\n"
    "\n"
    "Usage:\n"
    "  orn objectstore instance [command]\n"
    "\n"
    "Available Commands:\n"
    "  apply       Apply changes to an ObjectStore instance\n"
    "  create      Create an ObjectStore instance\n"
    "  credential  List S3 credentials for an ObjectStore instance\n"
    "  delete      Delete an ObjectStore instance\n"
    "  get         Get an ObjectStore Instance\n"
    "  list        List ObjectStore Instances\n"
    "  upgrade     Upgrade an ObjectStore instance to the latest version\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for instance\n" +
    kGlobalFlagsHelp +
    "\n"
    "Use \"orn objectstore instance [command] --help\" for more information about a command.\n";

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_HELP_TEXTS_H_
