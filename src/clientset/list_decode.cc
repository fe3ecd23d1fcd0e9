#include "clientset/list_decode.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/json.h"

namespace clientset {
namespace {

namespace v1 = apis::objectstore::v1alpha1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// A [begin, end) range of the text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

/// Finds value boundaries without building values; the values themselves
/// are checked when each span is parsed.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }
  bool Consume(char c) {
    if (AtEnd() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }

  /// The span of the value starting here; nullopt when it is not closed.
  std::optional<Span> SkipValue() {
    const size_t begin = pos_;
    if (AtEnd()) return std::nullopt;
    const char c = s_[pos_];
    if (c == '"') {
      if (!SkipString()) return std::nullopt;
      return Span{begin, pos_};
    }
    if (c == '{' || c == '[') {
      size_t depth = 0;
      while (pos_ < s_.size()) {
        const char d = s_[pos_];
        if (d == '"') {
          if (!SkipString()) return std::nullopt;
          continue;
        }
        ++pos_;
        if (d == '{' || d == '[') {
          ++depth;
        } else if (d == '}' || d == ']') {
          if (--depth == 0) return Span{begin, pos_};
        }
      }
      return std::nullopt;
    }
    while (pos_ < s_.size()) {
      const char d = s_[pos_];
      if (d == ',' || d == '}' || d == ']' || IsSpace(d)) break;
      ++pos_;
    }
    if (pos_ == begin) return std::nullopt;
    return Span{begin, pos_};
  }

  std::string_view Text(Span span) const { return s_.substr(span.begin, span.end - span.begin); }

 private:
  /// Moves past a string literal; pos_ is at its opening quote.
  bool SkipString() {
    ++pos_;
    while (true) {
      const void* hit = std::memchr(s_.data() + pos_, '"', s_.size() - pos_);
      if (hit == nullptr) return false;
      size_t quote = static_cast<const char*>(hit) - s_.data();
      size_t backslashes = 0;
      while (quote - backslashes > pos_ - 1 && s_[quote - backslashes - 1] == '\\') ++backslashes;
      pos_ = quote + 1;
      if (backslashes % 2 == 0) return true;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

/// Whether the list decoder takes this key as its "items" field (exact,
/// else any letter case, by the decoder's own matching).
bool IsItemsKey(const std::string& key) {
  if (key == "items") return true;
  v1::ObjectStoreList probe;
  base::Json object = base::Json::Object();
  object.Add(key, base::Json::Array());
  return v1::ObjectStoreListDecoder(probe).Decode(object).ok() && probe.items.has_value();
}

/// Walks the reply item by item: `list` receives everything but the items,
/// and each decoded item goes to `on_item` (false stops the walk). False
/// for any text the item-wise path cannot take, or when `on_item` stopped.
bool WalkItemWise(std::string_view text, v1::ObjectStoreList& list,
                  const std::function<bool(v1::ObjectStore&&)>& on_item) {
  Scanner sc(text);
  sc.SkipSpace();
  if (!sc.Consume('{')) return false;
  // The list without its items: each "items" array stands in as [] and the
  // last one is remembered, as a later duplicate replaces an earlier one.
  base::Json skeleton = base::Json::Object();
  std::optional<Span> items_span;
  sc.SkipSpace();
  if (!sc.Consume('}')) {
    while (true) {
      sc.SkipSpace();
      if (sc.AtEnd() || sc.Peek() != '"') return false;
      std::optional<Span> key_span = sc.SkipValue();
      if (!key_span) return false;
      base::Result<base::Json> key = base::ParseJson(sc.Text(*key_span));
      if (!key.ok()) return false;
      sc.SkipSpace();
      if (!sc.Consume(':')) return false;
      sc.SkipSpace();
      std::optional<Span> value_span = sc.SkipValue();
      if (!value_span) return false;
      const bool items_key = IsItemsKey(key->text());
      if (items_key && sc.Text(*value_span).front() == '[') {
        skeleton.Add(key->text(), base::Json::Array());
        items_span = value_span;
      } else {
        base::Result<base::Json> value = base::ParseJson(sc.Text(*value_span));
        if (!value.ok()) return false;
        if (items_key) items_span.reset();
        skeleton.Add(key->text(), std::move(value).value());
      }
      sc.SkipSpace();
      if (sc.Consume(',')) continue;
      if (sc.Consume('}')) break;
      return false;
    }
  }
  sc.SkipSpace();
  if (!sc.AtEnd()) return false;

  if (!v1::ObjectStoreListDecoder(list).Decode(skeleton).ok()) return false;
  if (!list.items.has_value() || !items_span) return true;

  sc.set_pos(items_span->begin + 1);
  sc.SkipSpace();
  if (sc.Consume(']')) return true;
  while (true) {
    sc.SkipSpace();
    std::optional<Span> item_span = sc.SkipValue();
    if (!item_span) return false;
    base::Result<base::Json> item = base::ParseJson(sc.Text(*item_span));
    if (!item.ok()) return false;
    v1::ObjectStore record;
    if (!v1::ObjectStoreDecoder(record).Decode(*item).ok()) return false;
    if (!on_item(std::move(record))) return false;
    sc.SkipSpace();
    if (sc.Consume(',')) continue;
    if (sc.Consume(']')) break;
    return false;
  }
  return true;
}

}  // namespace

std::optional<v1::ObjectStoreList> DecodeObjectStoreListItemWise(std::string_view text) {
  v1::ObjectStoreList list;
  const bool ok = WalkItemWise(text, list, [&list](v1::ObjectStore&& item) {
    list.items->push_back(std::move(item));
    return true;
  });
  if (!ok) return std::nullopt;
  return list;
}

base::Result<v1::ObjectStoreList> DecodeObjectStoreListText(std::string_view text) {
  if (std::optional<v1::ObjectStoreList> list = DecodeObjectStoreListItemWise(text)) {
    return std::move(*list);
  }
  return v1::DecodeObjectStoreList(text);
}

base::Status ForEachObjectStoreListItem(
    std::string_view text, const std::function<base::Status(const v1::ObjectStore&)>& visit,
    bool* had_items) {
  // A first walk only checks that every item decodes, so that a failing
  // reply reaches no visitor: callers may write as they go.
  v1::ObjectStoreList checked;
  if (!WalkItemWise(text, checked, [](v1::ObjectStore&&) { return true; })) {
    // Text the item-wise path cannot take: the whole-text decoding gives
    // its value or its exact error.
    base::Result<v1::ObjectStoreList> list = v1::DecodeObjectStoreList(text);
    if (!list.ok()) return list.error();
    if (had_items != nullptr) *had_items = list->items.has_value();
    if (!list->items) return base::Ok();
    for (const v1::ObjectStore& item : *list->items) {
      if (base::Status st = visit(item); !st.ok()) return st;
    }
    return base::Ok();
  }
  if (had_items != nullptr) *had_items = checked.items.has_value();
  std::optional<base::Error> failure;
  v1::ObjectStoreList skeleton;
  WalkItemWise(text, skeleton, [&](v1::ObjectStore&& item) {
    base::Status st = visit(item);
    if (st.ok()) return true;
    failure = st.error();
    return false;
  });
  if (failure) return *failure;
  return base::Ok();
}

}  // namespace clientset
