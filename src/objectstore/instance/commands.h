#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_

// The seven commands of the `instance` group, and the pure pieces of their
// output and input handling that tests call directly.

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "cli/command.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// `create -f spec.json`: validates the spec file (PEM files override its
/// cert and key) and creates the resource, or prints a summary (--dry-run).
std::unique_ptr<cli::Command> NewInstanceCreateCommand();
/// `apply NAME`: sends a new certificate and key as a merge patch.
std::unique_ptr<cli::Command> NewInstanceApplyCommand();
/// `get NAME`: labelled lines, or the fetched object as JSON (-o json).
std::unique_ptr<cli::Command> NewInstanceGetCommand();
/// `list`: an aligned table, or the items as a JSON array (-o json).
std::unique_ptr<cli::Command> NewInstanceListCommand();
/// `delete NAME`: asks for the name again unless --force.
std::unique_ptr<cli::Command> NewInstanceDeleteCommand();
/// `upgrade NAME`: checks the instance exists, then refuses.
std::unique_ptr<cli::Command> NewInstanceUpgradeCommand();
/// `credential NAME`: an instance user's S3 keys from its OSE adapter.
std::unique_ptr<cli::Command> NewInstanceCredentialCommand();

/// The labelled lines of `get` (values in column 20).
std::string FormatObjectStoreDetails(const apis::objectstore::v1alpha1::ObjectStore& store);

/// The header line of the `list` table, before alignment.
inline constexpr char kObjectStoreTableHeader[] = "NAME\tREGION\tVPC\tCAPACITY\tCLASS\tSTATUS\n";

/// One row of the `list` table before alignment: the six cells separated by
/// tabs, ending in a line break.
std::string FormatObjectStoreTableRow(const apis::objectstore::v1alpha1::ObjectStore& store);

/// The aligned table of `list`, header included; the STATUS column is last
/// and unpadded.
std::string FormatObjectStoreTable(
    const std::vector<apis::objectstore::v1alpha1::ObjectStore>& items);

/// Reads one line from `in` and returns the single word on it (blanks around
/// it skipped). An empty line, end of input before a word, or a second word
/// is an error whose text says which.
base::Result<std::string> ReadConfirmationWord(std::istream& in);


/// The text shown in place of an instance's TLS private key in JSON output.
inline constexpr std::string_view kRedactedKey = "(redacted)";

/// The instance as the JSON output shows it: the private key, which only the
/// owner's own files should hold, replaced by kRedactedKey when set.
v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_
