/*
 * Builds the command that changes an existing instance, and runs it. The constructor binds flags
 * to a shared options block; at run time the callback adds the instance name and hands a copy to
 * RunApply. There the change is put together in a fixed order, patch file first and PEM files over
 * it, then validated, and only then printed for a dry run or sent to the EAS.
 */
#include <ostream>

#include "base/file.h"
#include "base/text_format.h"
#include "cli/completion.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceApplyCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("apply [instance name]");
  cmd->complete_args = InstanceNameCompletion(factory);
  cmd->short_desc = "Apply changes to an ObjectStore instance";
  cmd->long_desc =
      "Apply declarative changes to an existing ObjectStore instance.\n"
      "\n"
      "Supported updates: TLS certificate/key rotation and domain name change.\n"
      "Provide the changes as a JSON patch file via --file. Cert and key must\n"
      "always be provided together.";
  cmd->example =
      "  orn objectstore instance apply my-store -f patch.json\n"
      "  orn objectstore instance apply my-store --cert-file new.crt --key-file new.key\n"
      "  orn objectstore instance apply my-store -f patch.json --dry-run";
  cmd->args = cli::ExactArgs(1);
  // The flags write through plain pointers into this block, so the callback shares ownership of
  // it: the block then lives as long as the callback does.
  auto options = std::make_shared<ApplyOptions>();
  cli::FlagSet& flags = cmd->Flags();
  // Not marked required: the two PEM files alone are a complete change.
  flags.StringVar(&options->file, "file", 'f', "", "Path to JSON patch file (required)").complete =
      cli::FileCompletions();
  flags
      .StringVar(&options->cert_file, "cert-file", cli::kNoShorthand, "",
                 "Path to PEM certificate file (overrides cert in patch)")
      .complete = cli::FileCompletions();
  flags
      .StringVar(&options->key_file, "key-file", cli::kNoShorthand, "",
                 "Path to PEM private key file (overrides key in patch)")
      .complete = cli::FileCompletions();
  flags.BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                "Print the request without executing");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>& args) {
    // A copy, so the name from the arguments never ends up in the block the flags are bound to.
    ApplyOptions given = *options;
    given.name = args.at(0);
    return RunApply(given, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunApply(const ApplyOptions& options, const clients::ClientFactory& factory,
                      std::ostream& out) {
  const std::string& name = options.name;
  clients::UpdateObjectStoreRequest request;
  if (!options.file.empty()) {
    // The decoder runs only if the read succeeded, so a read error names the path and a decode
    // error says the patch did not parse.
    base::Result<clients::UpdateObjectStoreRequest> decoded =
        base::ReadFile(options.file, kMaxSpecFileBytes)
            .Wrap("failed to read patch file " + base::Quote(options.file))
            .Then([](const std::string& text) {
              return clients::DecodeUpdateObjectStoreRequest(text).Wrap(
                  "failed to parse patch file");
            });
    if (!decoded.ok()) return decoded.error();
    request = std::move(decoded).value();
  }
  // An empty path leaves the patch's value alone. With certificate A and key A in the patch and
  // --cert-file naming B, the request ends up with certificate B and key A.
  if (!options.cert_file.empty()) {
    base::Result<std::string> cert = base::ReadFile(options.cert_file, kMaxPemFileBytes);
    if (!cert.ok())
      return cert.error().Wrap("failed to read cert file " + base::Quote(options.cert_file));
    request.cert = std::move(cert).value();
  }
  if (!options.key_file.empty()) {
    base::Result<std::string> key = base::ReadFile(options.key_file, kMaxPemFileBytes);
    if (!key.ok())
      return key.error().Wrap("failed to read key file " + base::Quote(options.key_file));
    request.key = std::move(key).value();
  }
  // Checked after merging, because the certificate may come from the patch and the key from
  // --key-file. It also precedes the dry run, which therefore fails on an invalid change as a real
  // run does.
  if (base::Status valid = request.Validate(); !valid.ok()) {
    return valid.error().Wrap("validation failed");
  }

  if (options.dry_run) {
    // Only whether they are there: the PEM texts themselves stay private.
    out << "dry-run: apply objectstore " << base::Quote(name) << "\n";
    if (!request.cert.empty()) out << "  cert: (provided)\n";
    if (!request.key.empty()) out << "  key:  (provided)\n";
    return base::Ok();
  }

  // The first step that needs a client: unreadable files, an invalid change and a dry run all end
  // above it.
  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  if (base::Status updated = client->UpdateObjectStore(name, request); !updated.ok()) {
    return updated.error().Wrap("failed to apply changes to objectstore " + base::Quote(name));
  }
  out << "ObjectStore " << base::Quote(name) << " updated successfully.\n";
  return base::Ok();
}

}  // namespace objectstore::instance
