#include "objectstore/instance/format.h"

#include <vector>

#include "base/gofmt.h"
#include "base/tabwriter.h"

namespace objectstore::instance {

std::string ObjectStoreReadyStatus(const v1alpha1::ObjectStore& store) {
  if (!store.status.conditions) return "Unknown";
  for (const v1alpha1::Condition& c : *store.status.conditions) {
    if (c.type != v1alpha1::kConditionReady) continue;
    if (c.status == "True") return "Ready";
    if (!c.message.empty()) return c.message;
    if (!c.reason.empty()) return c.reason;
    return "NotReady";
  }
  return "Unknown";
}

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

void ObjectStoreTable::Add(const v1alpha1::ObjectStore& store) {
  // Cell by cell onto the text, without a temporary for the whole row.
  for (const std::string& cell :
       {base::EscapeTerminal(store.metadata.name), base::EscapeTerminal(store.spec.region_name),
        base::EscapeTerminal(store.spec.vpc_name), store.spec.capacity.String(),
        base::EscapeTerminal(store.spec.performance_class)}) {
    text_ += cell;
    text_ += '\t';
  }
  text_ += base::EscapeTerminal(ObjectStoreReadyStatus(store));
  text_ += '\n';
  ++rows_;
}

void ObjectStoreTable::Clear() {
  text_ = kHeader;
  rows_ = 0;
}

std::string ObjectStoreTable::Aligned() const { return base::AlignColumns(text_); }

v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store) {
  v1alpha1::ObjectStore shown = store;
  if (!shown.spec.key.empty()) shown.spec.key = std::string(kRedactedKey);
  return shown;
}

}  // namespace objectstore::instance
