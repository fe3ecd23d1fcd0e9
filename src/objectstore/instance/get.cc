#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/gofmt.h"
#include "base/tabwriter.h"
#include "objectstore/clients/eas_client.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/flag_values.h"
#include "objectstore/instance/status.h"
#include "objectstore/output/output_format.h"
#include "objectstore/output/pretty_print.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

namespace {

void AddOutputFlags(cli::Command& cmd) {
  cmd.Flags().String("output", 'o', "table", "Output format: table or json").complete =
      common::OutputFormatCompletions();
  cmd.Flags().Bool("dry-run", cli::kNoShorthand, false, "Print the request without executing");
}

}  // namespace

// Every text from the server goes through base::EscapeTerminal in the
// human-readable forms: a name or message could otherwise drive the
// terminal or fake a line or a column. JSON output needs no such care.
std::string FormatObjectStoreDetails(const v1alpha1::ObjectStore& store) {
  const v1alpha1::ObjectStoreSpec& spec = store.spec;
  const v1alpha1::ObjectStoreStatus& status = store.status;
  auto shown = [](std::string_view text) { return base::EscapeTerminal(text); };
  std::string out;
  out += "Name:              " + shown(store.metadata.name) + "\n";
  out += "Status:            " + shown(ObjectStoreReadyStatus(store)) + "\n";
  out += "Region:            " + shown(spec.region_name) + "\n";
  out += "VPC:               " + shown(spec.vpc_name) + "\n";
  out += "Capacity:          " + spec.capacity.String() + "\n";
  out += "Performance Class: " + shown(spec.performance_class) + "\n";
  out += "TLS Enabled:       " + base::FormatBool(spec.enable_tls) + "\n";
  if (!status.cert_status.empty()) out += "Cert Status:       " + shown(status.cert_status) + "\n";
  if (!status.ose_endpoint.empty())
    out += "OSE Endpoint:      " + shown(status.ose_endpoint) + "\n";
  if (status.services && !status.services->empty()) {
    out += "Services:\n";
    for (const auto& [service, endpoints] : *status.services) {
      // An absent list prints like an empty one.
      std::vector<std::string> listed;
      for (const std::string& e : endpoints.value_or(std::vector<std::string>{})) {
        listed.push_back(shown(e));
      }
      out += "  " + shown(service) + " -> " + base::FormatList(listed) + "\n";
    }
  }
  return out;
}

std::string FormatObjectStoreTableRow(const v1alpha1::ObjectStore& o) {
  return base::EscapeTerminal(o.metadata.name) + "\t" + base::EscapeTerminal(o.spec.region_name) +
         "\t" + base::EscapeTerminal(o.spec.vpc_name) + "\t" + o.spec.capacity.String() + "\t" +
         base::EscapeTerminal(o.spec.performance_class) + "\t" +
         base::EscapeTerminal(ObjectStoreReadyStatus(o)) + "\n";
}

std::string FormatObjectStoreTable(const std::vector<v1alpha1::ObjectStore>& items) {
  std::string text = kObjectStoreTableHeader;
  for (const v1alpha1::ObjectStore& o : items) text += FormatObjectStoreTableRow(o);
  return base::AlignColumns(text);
}

std::unique_ptr<cli::Command> NewInstanceGetCommand() {
  auto cmd = std::make_unique<cli::Command>("get [instance name]");
  cmd->complete_args = CompleteInstanceName;
  cmd->short_desc = "Get an ObjectStore Instance";
  AddOutputFlags(*cmd);
  cmd->run = [](cli::Command& c, const std::vector<std::string>& args) -> base::Status {
    if (args.empty()) return base::Error("instance name is required");
    const std::string& name = args[0];
    const std::string output = StringFlag(c, "output");
    std::ostream& out = c.OutOrStdout();
    if (BoolFlag(c, "dry-run")) {
      out << "dry-run: get objectstore " << base::Quote(name) << "\n";
      return base::Ok();
    }
    base::Result<common::EASClient> client = common::NewEASClient();
    if (!client.ok()) return client.error().Wrap("failed to create EAS client");
    base::Result<v1alpha1::ObjectStore> store = client->GetObjectStore(name);
    // Doubled prefix intended: the client names the object too, and both layers wrap.
    if (!store.ok()) return store.error().Wrap("failed to get objectstore " + base::Quote(name));
    if (output == "json") {
      common::PrettyPrint(out, v1alpha1::ToJson(ForDisplay(*store)));
      return base::Ok();
    }
    out << FormatObjectStoreDetails(*store);
    return base::Ok();
  };
  return cmd;
}

std::unique_ptr<cli::Command> NewInstanceListCommand() {
  auto cmd = std::make_unique<cli::Command>("list");
  cmd->short_desc = "List ObjectStore Instances";
  cmd->long_desc =
      "List all ObjectStore instances from the Kesa Extension API Server.\n"
      "\n"
      "The server filters results by the caller's org identity automatically,\n"
      "derived from the authentication token in the active kubeconfig context.";
  AddOutputFlags(*cmd);
  cmd->run = [](cli::Command& c, const std::vector<std::string>&) -> base::Status {
    const std::string output = StringFlag(c, "output");
    std::ostream& out = c.OutOrStdout();
    if (BoolFlag(c, "dry-run")) {
      out << "dry-run: list objectstores\n";
      return base::Ok();
    }
    base::Result<common::EASClient> client = common::NewEASClient();
    if (!client.ok()) return client.error().Wrap("failed to create EAS client");
    // Items are taken one at a time as the reply arrives, so that a very
    // large list never has its reply, its records or their JSON alive at
    // once. The JSON form is written as it goes: a reply that fails part-way
    // leaves an unfinished array (no closing bracket) before the error.
    if (output == "json") {
      bool had_items = false;
      common::PrettyArrayPrinter printer(out);
      std::optional<base::Error> unencodable;
      base::Status st = client->ForEachObjectStore(
          [&](const v1alpha1::ObjectStore& o) -> base::Status {
            base::Status added = printer.Add(v1alpha1::ToJson(ForDisplay(o)));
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
    // Only the row text is kept per instance; the aligner needs all rows.
    std::string table = kObjectStoreTableHeader;
    size_t rows = 0;
    base::Status st = client->ForEachObjectStore(
        [&](const v1alpha1::ObjectStore& o) -> base::Status {
          table += FormatObjectStoreTableRow(o);
          ++rows;
          return base::Ok();
        },
        nullptr,
        [&] {
          table = kObjectStoreTableHeader;
          rows = 0;
        });
    if (!st.ok()) return st.error().Wrap("failed to list objectstores");
    if (rows == 0) {
      out << "No objectstore instances found.\n";
      return base::Ok();
    }
    out << base::AlignColumns(table);
    return base::Ok();
  };
  return cmd;
}

}  // namespace objectstore::instance
