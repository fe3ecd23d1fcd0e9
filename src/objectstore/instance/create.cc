#include <ostream>

#include "base/file.h"
#include "base/text_format.h"
#include "cli/completion.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/format.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceCreateCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("create");
  cmd->short_desc = "Create an ObjectStore instance";
  cmd->long_desc =
      "Create an ObjectStore instance via the Kesa Extension API Server.\n"
      "\n"
      "The spec file must be a JSON file with the required fields: name, regionName,\n"
      "vpcName, capacity, performanceClass. Optionally, the TLS\n"
      "certificate and private key can be provided as separate PEM files via\n"
      "--cert-file and --key-file, which override the cert/key fields in the spec.";
  cmd->example =
      "  orn objectstore instance create -f spec.json\n"
      "  orn objectstore instance create -f spec.json --cert-file tls.crt --key-file tls.key\n"
      "  orn objectstore instance create -f spec.json --dry-run";
  // Shared between the flag bindings, which hold plain pointers into it, and the callback, which
  // keeps it alive until the command runs.
  auto options = std::make_shared<CreateOptions>();
  cli::FlagSet& flags = cmd->Flags();
  flags.StringVar(&options->file, "file", 'f', "", "Path to JSON spec file (required)").complete =
      cli::FileCompletions();
  flags
      .StringVar(&options->cert_file, "cert-file", cli::kNoShorthand, "",
                 "Path to PEM certificate file (overrides cert in spec)")
      .complete = cli::FileCompletions();
  flags
      .StringVar(&options->key_file, "key-file", cli::kNoShorthand, "",
                 "Path to PEM private key file (overrides key in spec)")
      .complete = cli::FileCompletions();
  flags.BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                "Print the request without executing");
  // The flag was defined just above, so marking it cannot fail.
  (void)cmd->MarkFlagRequired("file");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>&) {
    return RunCreate(*options, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunCreate(const CreateOptions& options, const clients::ClientFactory& factory,
                       std::ostream& out) {
  base::Result<clients::CreateObjectStoreRequest> decoded =
      base::ReadFile(options.file, kMaxSpecFileBytes)
          .Wrap("failed to read spec file " + base::Quote(options.file))
          .Then([](const std::string& text) {
            return clients::DecodeCreateObjectStoreRequest(text).Wrap("failed to parse spec file");
          });
  if (!decoded.ok()) return decoded.error();
  clients::CreateObjectStoreRequest request = std::move(decoded).value();
  if (!options.cert_file.empty()) {
    base::Result<std::string> cert = base::ReadFile(options.cert_file, kMaxPemFileBytes);
    if (!cert.ok())
      return cert.error().Wrap("failed to read cert file " + base::Quote(options.cert_file));
    request.spec.cert = std::move(cert).value();
  }
  if (!options.key_file.empty()) {
    base::Result<std::string> key = base::ReadFile(options.key_file, kMaxPemFileBytes);
    if (!key.ok())
      return key.error().Wrap("failed to read key file " + base::Quote(options.key_file));
    request.spec.key = std::move(key).value();
  }
  if (base::Status valid = request.Validate(); !valid.ok()) {
    return valid.error().Wrap("validation failed");
  }

  if (options.dry_run) {
    out << FormatCreateDryRun(request);
    return base::Ok();
  }

  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  if (base::Status created = client->CreateObjectStore(request); !created.ok()) {
    // Doubled prefix intended: the client names the object too, and both layers wrap.
    return created.error().Wrap("failed to create objectstore");
  }
  out << "ObjectStore " << base::Quote(request.name) << " creation request submitted.\n"
      << "The EAS will provision the instance asynchronously.\n"
      << "Check status with: orn objectstore instance get " << request.name << "\n";
  return base::Ok();
}

}  // namespace objectstore::instance
