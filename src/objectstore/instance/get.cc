/*
 * Fetches one instance by name and prints it as labelled lines or as JSON. The constructor binds
 * the flags to a shared options record; when the command runs, its handler adds the positional
 * name to a copy of that record and passes it to RunGet. A dry run ends there before a client is
 * made; otherwise the client, the fetch and the formatting follow in turn, each failure ending the
 * run.
 */
#include <ostream>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/text_format.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/format.h"
#include "objectstore/output/output_format.h"
#include "objectstore/output/pretty_print.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceGetCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("get [instance name]");
  cmd->complete_args = InstanceNameCompletion(factory);
  cmd->short_desc = "Get an ObjectStore Instance";
  auto options = std::make_shared<GetOptions>();
  cmd->Flags()
      .StringVar(&options->output, "output", 'o', "table", "Output format: table or json")
      .complete = output::OutputFormatCompletions();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "Print the request without executing");
  cmd->run = [options, factory = std::move(factory)](
                 cli::Command& c, const std::vector<std::string>& args) -> base::Status {
    if (args.empty()) return base::Error("instance name is required");
    // The name goes into a copy, so the record the flags are bound to holds flag values only.
    GetOptions given = *options;
    given.name = args[0];
    return RunGet(given, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunGet(const GetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out) {
  const std::string& name = options.name;
  if (options.dry_run) {
    out << "dry-run: get objectstore " << base::Quote(name) << "\n";
    return base::Ok();
  }
  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  base::Result<v1alpha1::ObjectStore> store = client->GetObjectStore(name);
  // Doubled prefix intended: the client names the object too, and both layers wrap.
  if (!store.ok()) return store.error().Wrap("failed to get objectstore " + base::Quote(name));
  // Only "json" is tested for; another value falls through to the labelled lines, which never
  // print the key and so take the record unredacted.
  if (options.output == "json") {
    output::PrettyPrint(out, v1alpha1::ToJson(ForDisplay(*store)));
    return base::Ok();
  }
  out << FormatObjectStoreDetails(*store);
  return base::Ok();
}

}  // namespace objectstore::instance
