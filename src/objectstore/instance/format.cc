#include "objectstore/instance/format.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "base/text_format.h"
#include "base/utf8.h"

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
namespace {

std::string Shown(std::string_view text) { return base::EscapeTerminal(text); }

// One line per service: its name, an arrow and its texts as a list (an
// absent list prints like an empty one); "" for no services.
std::string ServiceLines(const v1alpha1::ObjectStore& store) {
  std::string out;
  if (!store.status.services) return out;
  for (const auto& [service, endpoints] : *store.status.services) {
    std::vector<std::string> listed;
    for (const std::string& e : endpoints.value_or(std::vector<std::string>{})) {
      listed.push_back(Shown(e));
    }
    out += "  " + Shown(service) + " -> " + base::FormatList(listed) + "\n";
  }
  return out;
}

using Row = DetailRow;
using Store = v1alpha1::ObjectStore;

constexpr DetailRow kDetailRows[] = {
    {"Name:              ", "metadata.name", Row::Shown::kAlways,
     [](const Store& s) { return Shown(s.metadata.name); }},
    {"Status:            ", "status.conditions", Row::Shown::kAlways,
     [](const Store& s) { return Shown(ObjectStoreReadyStatus(s)); }},
    {"Region:            ", "spec.regionName", Row::Shown::kAlways,
     [](const Store& s) { return Shown(s.spec.region_name); }},
    {"VPC:               ", "spec.vpcName", Row::Shown::kAlways,
     [](const Store& s) { return Shown(s.spec.vpc_name); }},
    {"Capacity:          ", "spec.capacity", Row::Shown::kAlways,
     [](const Store& s) { return s.spec.capacity.String(); }},
    {"Performance Class: ", "spec.performanceClass", Row::Shown::kAlways,
     [](const Store& s) { return Shown(s.spec.performance_class); }},
    {"TLS Enabled:       ", "spec.enableTLS", Row::Shown::kAlways,
     [](const Store& s) { return base::FormatBool(s.spec.enable_tls); }},
    {"Cert Status:       ", "status.certStatus", Row::Shown::kWhenSet,
     [](const Store& s) { return Shown(s.status.cert_status); }},
    {"OSE Endpoint:      ", "status.oseEndpoint", Row::Shown::kWhenSet,
     [](const Store& s) { return Shown(s.status.ose_endpoint); }},
    {"Services:", "status.services", Row::Shown::kBlockWhenSet, ServiceLines},
};

// A cell made for the row, kept in `scratch` for as long as the row is
// being added.
std::string_view Kept(std::string text, CellScratch& scratch) {
  scratch.text = std::move(text);
  return scratch.text;
}

constexpr ListColumn kListColumns[] = {
    {"NAME", "metadata.name",
     [](const Store& s, CellScratch&) -> std::string_view { return s.metadata.name; }},
    {"REGION", "spec.regionName",
     [](const Store& s, CellScratch&) -> std::string_view { return s.spec.region_name; }},
    {"VPC", "spec.vpcName",
     [](const Store& s, CellScratch&) -> std::string_view { return s.spec.vpc_name; }},
    {"CAPACITY", "spec.capacity",
     [](const Store& s, CellScratch& scratch) -> std::string_view {
       return scratch.capacities.Text(s.spec.capacity);
     }},
    {"CLASS", "spec.performanceClass",
     [](const Store& s, CellScratch&) -> std::string_view { return s.spec.performance_class; }},
    {"STATUS", "status.conditions",
     [](const Store& s, CellScratch& scratch) { return Kept(ObjectStoreReadyStatus(s), scratch); }},
};

using Request = clients::CreateObjectStoreRequest;

constexpr DryRunRow kCreateDryRunRows[] = {
    {"dry-run: create objectstore ", "metadata.name",
     [](const Request& r) { return base::Quote(r.name); }},
    {"  regionName:       ", "spec.regionName",
     [](const Request& r) { return r.spec.region_name; }},
    {"  vpcName:          ", "spec.vpcName", [](const Request& r) { return r.spec.vpc_name; }},
    {"  capacity:         ", "spec.capacity",
     [](const Request& r) { return r.spec.capacity.String(); }},
    {"  performanceClass: ", "spec.performanceClass",
     [](const Request& r) { return r.spec.performance_class; }},
    {"  enableTLS:        ", "spec.enableTLS",
     [](const Request& r) { return base::FormatBool(r.spec.enable_tls); }},
};

}  // namespace

std::span<const DetailRow> DetailRows() { return kDetailRows; }
std::span<const ListColumn> ListColumns() { return kListColumns; }
std::span<const DryRunRow> CreateDryRunRows() { return kCreateDryRunRows; }

std::string FormatObjectStoreDetails(const v1alpha1::ObjectStore& store) {
  std::string out;
  for (const DetailRow& row : kDetailRows) {
    const std::string value = row.value(store);
    if (row.shown != DetailRow::Shown::kAlways && value.empty()) continue;
    out += row.label;
    if (row.shown == DetailRow::Shown::kBlockWhenSet) {
      out += "\n" + value;
    } else {
      out += value + "\n";
    }
  }
  return out;
}

std::string FormatCreateDryRun(const clients::CreateObjectStoreRequest& request) {
  std::string out;
  for (const DryRunRow& row : kCreateDryRunRows) {
    out += row.label;
    out += row.value(request);
    out += '\n';
  }
  return out;
}

namespace {

/// Code points in `cell`; ASCII text, the usual case, is counted by size.
size_t CellWidth(std::string_view cell) {
  for (const char c : cell) {
    if (static_cast<unsigned char>(c) >= 0x80) return base::RuneCount(cell);
  }
  return cell.size();
}

/// Whether EscapeTerminal would give `text` back as it is: printable ASCII
/// only, which most cells are.
bool PrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

ObjectStoreTable::ObjectStoreTable() { Clear(); }

namespace {

// Rows are kept in blocks of this size (a longer row gets a block of its
// own): large enough that a block per row is never the case for real rows.
constexpr size_t kTableBlock = size_t{1} << 20;

}  // namespace

void ObjectStoreTable::AddCell(size_t column, std::string_view text) {
  // Every server text goes through EscapeTerminal (see above), which also
  // keeps tabs and line feeds out of the cells.
  const size_t start = row_.size();
  if (PrintableAscii(text)) {
    row_ += text;
  } else {
    row_ += base::EscapeTerminal(text);
  }
  row_widths_[column] = CellWidth(std::string_view(row_).substr(start));
  row_ += column + 1 < kColumns ? '\t' : '\n';
}

bool ObjectStoreTable::KeepRow() {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < row_.size()) {
    const size_t size = std::max(kTableBlock, row_.size());
    if (held_ + size > kMaxTableBytes) return false;
    blocks_.emplace_back().reserve(size);
    held_ += blocks_.back().capacity();
  }
  blocks_.back() += row_;
  for (size_t column = 0; column < kColumns; ++column) {
    widths_[column] = std::max(widths_[column], row_widths_[column]);
  }
  return true;
}

base::Status ObjectStoreTable::Add(const v1alpha1::ObjectStore& store) {
  row_.clear();
  for (size_t column = 0; column < kColumns; ++column) {
    AddCell(column, kListColumns[column].cell(store, scratch_));
  }
  if (!KeepRow()) {
    return base::Errorf(
        "the list is too large for the table (over {} MiB of cells); -o json streams it",
        kMaxTableBytes >> 20);
  }
  ++rows_;
  return base::Ok();
}

void ObjectStoreTable::Clear() {
  blocks_.clear();
  held_ = 0;
  widths_ = {};
  rows_ = 0;
  row_.clear();
  static_assert(std::size(kListColumns) == kColumns);
  for (size_t column = 0; column < kColumns; ++column) AddCell(column, kListColumns[column].title);
  KeepRow();
}

void ObjectStoreTable::WriteAligned(std::ostream& out) const {
  // Written in blocks as it is laid out, so the aligned copy of a large
  // table is never held whole.
  constexpr size_t kBlock = size_t{1} << 16;
  constexpr size_t kPadding = 3;
  std::string block;
  block.reserve(kBlock + 1024);
  for (const std::string& rows : blocks_) {
    std::string_view rest = rows;
    while (!rest.empty()) {
      // A row is its cells, tab-separated, and a line feed (see AddCell).
      std::string_view row = rest.substr(0, rest.find('\n') + 1);
      if (row.empty()) row = rest;
      rest.remove_prefix(row.size());
      for (size_t column = 0; column + 1 < kColumns; ++column) {
        const size_t tab = row.find('\t');
        if (tab == std::string_view::npos) break;
        const std::string_view cell = row.substr(0, tab);
        block += cell;
        block.append(widths_[column] + kPadding - CellWidth(cell), ' ');
        row.remove_prefix(tab + 1);
      }
      block += row;
      if (block.size() >= kBlock) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

const v1alpha1::ObjectStore& ForDisplay(const v1alpha1::ObjectStore& store,
                                        std::optional<v1alpha1::ObjectStore>& copy) {
  // The one rule for what is hidden: a set private key.
  if (store.spec.key.empty()) return store;
  copy = store;
  copy->spec.key = std::string(kRedactedKey);
  return *copy;
}

v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store) {
  std::optional<v1alpha1::ObjectStore> copy;
  return ForDisplay(store, copy);
}

}  // namespace objectstore::instance
