#include "objectstore/instance/format.h"

#include <algorithm>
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
  AddCell(0, store.metadata.name);
  AddCell(1, store.spec.region_name);
  AddCell(2, store.spec.vpc_name);
  // The instances of a list mostly share a few capacities: formatting
  // each one again cost a fifteenth of the table's time.
  AddCell(3, capacities_.Text(store.spec.capacity));
  AddCell(4, store.spec.performance_class);
  AddCell(5, ObjectStoreReadyStatus(store));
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
  size_t column = 0;
  for (std::string_view title : {"NAME", "REGION", "VPC", "CAPACITY", "CLASS", "STATUS"}) {
    AddCell(column++, title);
  }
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
