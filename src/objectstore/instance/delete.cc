#include <istream>
#include <ostream>

#include "base/gofmt.h"
#include "objectstore/clients/eas_client.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/flag_values.h"

namespace objectstore::instance {

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

base::Result<std::string> ReadConfirmationWord(std::istream& in) {
  // Byte by byte, so nothing after the answer's line is consumed.
  int c = in.get();
  while (c != std::char_traits<char>::eof() && IsBlank(c)) c = in.get();
  if (c == std::char_traits<char>::eof()) return base::Error("EOF");
  if (c == '\n') return base::Error("unexpected newline");
  std::string word;
  while (c != std::char_traits<char>::eof() && c != '\n' && !IsBlank(c)) {
    word += static_cast<char>(c);
    c = in.get();
  }
  while (c != std::char_traits<char>::eof() && IsBlank(c)) c = in.get();
  if (c != std::char_traits<char>::eof() && c != '\n') return base::Error("expected newline");
  return word;
}

std::unique_ptr<cli::Command> NewInstanceDeleteCommand() {
  auto cmd = std::make_unique<cli::Command>("delete [instance name]");
  cmd->complete_args = CompleteInstanceName;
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
  cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "Print the request without executing");
  cmd->Flags().Bool("force", cli::kNoShorthand, false, "Skip confirmation prompt");

  cmd->run = [](cli::Command& c, const std::vector<std::string>& args) -> base::Status {
    const std::string& name = args.at(0);
    std::ostream& out = c.OutOrStdout();
    if (BoolFlag(c, "dry-run")) {
      out << "dry-run: delete objectstore " << base::Quote(name) << "\n";
      return base::Ok();
    }
    if (!BoolFlag(c, "force")) {
      out << "Are you sure you want to delete objectstore " << base::Quote(name)
          << "? This cannot be undone.\n"
          << "Type the instance name to confirm: " << std::flush;
      base::Result<std::string> answer = ReadConfirmationWord(c.InOrStdin());
      if (!answer.ok()) return answer.error().Wrap("failed to read confirmation");
      if (*answer != name) return base::Error("confirmation did not match — delete cancelled");
    }
    base::Result<common::EASClient> client = common::NewEASClient();
    if (!client.ok()) return client.error().Wrap("failed to create EAS client");
    if (base::Status deleted = client->DeleteObjectStore(name); !deleted.ok()) {
      // Doubled prefix intended: the client names the object too, and both layers wrap.
      return deleted.error().Wrap("failed to delete objectstore " + base::Quote(name));
    }
    out << "ObjectStore " << base::Quote(name) << " deleted.\n";
    return base::Ok();
  };
  return cmd;
}

}  // namespace objectstore::instance
