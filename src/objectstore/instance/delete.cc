/*
 * Deletes one instance by name, by default after the user has typed that name again. The callback
 * adds the name from the arguments to a copy of the flags and supplies standard input, while
 * RunDelete takes both streams as parameters. Its steps are ordered: dry run first, then the
 * confirmation, then the client, so RunDelete contacts nothing until the deletion is settled.
 */
#include <iostream>

#include "base/text_format.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/confirmation.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceDeleteCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("delete [instance name]");
  // Copies the factory, so this line has to stay above the callback, whose capture moves it away.
  cmd->complete_args = InstanceNameCompletion(factory);
  cmd->short_desc = "Delete an ObjectStore instance";
  cmd->long_desc =
      "Delete an ObjectStore instance by name.\n"
      "\n"
      "This permanently removes the instance and all associated resources including\n"
      "the Ceph RGW account and all stored objects. This operation cannot be undone.";
  cmd->example =
      "  orn objectstore instance delete my-store\n"
      "  orn objectstore instance delete my-store --dry-run";
  cmd->args = cli::ExactArgs(1);
  auto options = std::make_shared<DeleteOptions>();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "Print the request without executing");
  cmd->Flags().BoolVar(&options->force, "force", cli::kNoShorthand, false,
                       "Skip confirmation prompt");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>& args) {
    DeleteOptions given = *options;
    given.name = args.at(0);
    return RunDelete(given, factory, std::cin, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunDelete(const DeleteOptions& options, const clients::ClientFactory& factory,
                       std::istream& in, std::ostream& out) {
  const std::string& name = options.name;
  // Tested before force, so --dry-run together with --force still deletes nothing.
  if (options.dry_run) {
    out << "dry-run: delete objectstore " << base::Quote(name) << "\n";
    return base::Ok();
  }
  if (!options.force) {
    // Flushed because the prompt ends without a newline and the next step may block on input;
    // unflushed, it could stay in the buffer.
    out << "Are you sure you want to delete objectstore " << base::Quote(name)
        << "? This cannot be undone.\n"
        << "Type the instance name to confirm: " << std::flush;
    base::Result<std::string> answer = ReadConfirmationWord(in);
    // An empty line or closed input ends here, so a script without --force and without input
    // deletes nothing.
    if (!answer.ok()) return answer.error().Wrap("failed to read confirmation");
    // The comparison is exact: for my-store, the answer My-Store cancels, while blanks around the
    // word were already skipped.
    if (*answer != name) return base::Error("confirmation did not match — delete cancelled");
  }
  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  if (base::Status deleted = client->DeleteObjectStore(name); !deleted.ok()) {
    // Doubled prefix intended: the client names the object too, and both layers wrap.
    return deleted.error().Wrap("failed to delete objectstore " + base::Quote(name));
  }
  out << "ObjectStore " << base::Quote(name) << " deleted.\n";
  return base::Ok();
}

}  // namespace objectstore::instance
