#include <optional>
#include <ostream>

#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/json_direct.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/format.h"
#include "objectstore/output/output_format.h"
#include "objectstore/output/pretty_print.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceListCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("list");
  cmd->short_desc = "List ObjectStore Instances";
  cmd->long_desc =
      "List all ObjectStore instances from the Kesa Extension API Server.\n"
      "\n"
      "The server filters results by the caller's org identity automatically,\n"
      "derived from the authentication token in the active kubeconfig context.";
  auto options = std::make_shared<ListOptions>();
  cmd->Flags()
      .StringVar(&options->output, "output", 'o', "table", "Output format: table or json")
      .complete = output::OutputFormatCompletions();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "Print the request without executing");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>&) {
    return RunList(*options, factory, c.OutOrStdout());
  };
  return cmd;
}

namespace {

// The JSON form is written as it goes: a reply that fails part-way leaves
// an unfinished array (no closing bracket) before the error.
base::Status PrintJsonList(const clients::EASClient& client, std::ostream& out) {
  bool had_items = false;
  output::PrettyArrayPrinter printer(out);
  std::optional<base::Error> unencodable;
  v1alpha1::CapacityMemo capacities;
  base::Status st = client.ForEachObjectStore(
      [&](const v1alpha1::ObjectStore& o) -> base::Status {
        // Only an instance with something to hide is copied.
        std::optional<v1alpha1::ObjectStore> redacted;
        const v1alpha1::ObjectStore& shown = ForDisplay(o, redacted);
        // Straight to text; the general encoder takes what the direct
        // writer leaves to it.
        if (v1alpha1::kDirectJson && printer.AddWritten([&shown, &capacities](std::string& text) {
              return v1alpha1::AppendObjectStoreIndentDirect(text, shown, 1, capacities);
            })) {
          return base::Ok();
        }
        base::Status added = printer.Add(v1alpha1::ToJson(shown));
        if (!added.ok()) unencodable = added.error();
        return added;
      },
      &had_items);
  if (unencodable) {
    // As PrettyPrint reports it; items decoded from reply text never
    // reach this, as they cannot hold a non-finite number.
    printer.Flush();
    out << "error marshaling output: " << unencodable->message() << "\n";
    return base::Ok();
  }
  if (!st.ok()) {
    printer.Abandon();
    return st.error().Wrap("failed to list objectstores");
  }
  printer.Finish(had_items);
  return base::Ok();
}

}  // namespace

base::Status RunList(const ListOptions& options, const clients::ClientFactory& factory,
                     std::ostream& out) {
  if (options.dry_run) {
    out << "dry-run: list objectstores\n";
    return base::Ok();
  }
  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  // Items are taken one at a time as the reply arrives, so that a very
  // large list never has its reply, its records or their JSON alive at
  // once.
  if (options.output == "json") return PrintJsonList(*client, out);
  ObjectStoreTable table;
  base::Status st = client->ForEachObjectStore(
      [&table](const v1alpha1::ObjectStore& o) -> base::Status {
        // A table too large to hold fails as the listing itself would: the
        // client does not wrap a visitor's error, so it is wrapped here.
        base::Status added = table.Add(o);
        if (!added.ok()) return added.error().Wrap("failed to list objectstores");
        return base::Ok();
      },
      nullptr, [&table] { table.Clear(); });
  if (!st.ok()) return st.error().Wrap("failed to list objectstores");
  if (table.rows() == 0) {
    out << "No objectstore instances found.\n";
    return base::Ok();
  }
  table.WriteAligned(out);
  return base::Ok();
}

}  // namespace objectstore::instance
