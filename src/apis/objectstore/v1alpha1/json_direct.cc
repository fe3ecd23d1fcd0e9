#include "apis/objectstore/v1alpha1/json_direct.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "apis/objectstore/fields.h"
#include "base/json.h"
#include "base/json_verbatim.h"
#include "base/strings.h"
#include "base/word_scan.h"
#include "kube/meta.h"
#include "kube/quantity.h"
#include "kube/time.h"

namespace apis::objectstore::v1alpha1 {
namespace {

// Reading.

/// Bytes a string may hold for the direct reader: ASCII from the space up,
/// other than the quote and the backslash. Escapes, control bytes (a syntax
/// error) and non-ASCII bytes (whose validity the general parser judges)
/// send the item to the general path.
struct PlainBytes {
  bool table[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  }
};
constexpr PlainBytes kPlain;

/// The first byte from `p` on that is not plain, or `end`: strings are
/// scanned more than anything else.
const char* SkipPlain(const char* p, const char* end) {
  // The scan may stop before the first byte that is not plain; the table loop goes on from there,
  // so the returned position is exact. The cast keeps bytes from 0x80 up from becoming negative
  // indexes where char is signed.
  p = base::SkipAsciiPrintableExcept<'"', '\\'>(p, end);
  while (p < end && kPlain.table[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// A cursor over the text. Every method returns false as soon as the text
/// is not what the direct reader takes; the reading then stops.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Counts from the start of the text, so leading white space is included: after reading "{}" from
  // "  {}," it is 4.
  size_t consumed() const { return static_cast<size_t>(p_ - begin_); }

  /// Skips white space; false at the end of the text.
  bool Space() {
    while (p_ < end_ && IsJsonSpace(*p_)) ++p_;
    return p_ < end_;
  }
  // Skips white space first, so the methods built on it (String, Object, Array) accept it before
  // their opening character. On a mismatch the character stays unread, but the white space is
  // already passed.
  bool Take(char c) {
    if (!Space() || *p_ != c) return false;
    ++p_;
    return true;
  }

  // `out` is a view into the text being read, with no copy and no unescaping, so it is valid only
  // as long as that text. Stopping at a backslash or at the end of the text counts as failure, not
  // as the end of the string.
  bool String(std::string_view& out) {
    if (!Take('"')) return false;
    const char* start = p_;
    p_ = SkipPlain(p_, end_);
    if (p_ == end_ || *p_ != '"') return false;
    out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }
  bool Text(std::string& out) {
    std::string_view text;
    if (!String(text)) return false;
    out.assign(text);
    return true;
  }

  // Only the literal's own letters are checked. Something like "truex" is caught by the enclosing
  // Object or Array, which finds 'x' where it needs a comma or a closing bracket.
  bool Bool(bool& out) {
    if (!Space()) return false;
    const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
    if (rest.starts_with("true")) {
      out = true;
      p_ += 4;
    } else if (rest.starts_with("false")) {
      out = false;
      p_ += 5;
    } else {
      return false;
    }
    return true;
  }

  /// An integer literal of up to 18 digits (so it always fits an int64);
  /// fractions, exponents and longer literals go to the general path.
  bool Int64(int64_t& out) {
    if (!Space()) return false;
    const char* start = p_;
    if (*p_ == '-') ++p_;
    const char* digits = p_;
    while (p_ < end_ && IsDigit(*p_)) ++p_;
    const auto n = p_ - digits;
    // Rejects a lone minus sign, more than 18 digits, and leading zeros, which JSON forbids: "0"
    // and "-0" pass, "007" does not. Since 18 nines stay below the int64 maximum of about 9.2e18,
    // the conversion below cannot overflow and its result needs no check.
    if (n == 0 || n > 18 || (n > 1 && *digits == '0')) return false;
    // A number that touches the end of the text may have been cut short, so it is refused rather
    // than read as a smaller value.
    if (p_ == end_ || *p_ == '.' || *p_ == 'e' || *p_ == 'E') return false;
    std::from_chars(start, p_, out);
    return true;
  }

  /// An object: `member(key)` reads each member's value.
  template <typename F>
  bool Object(F&& member) {
    if (!Take('{')) return false;
    if (!Space()) return false;
    // The empty object is handled before the loop because the loop demands a key on every round;
    // that same demand makes a trailing comma, as in {"a":1,}, fail.
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    while (true) {
      std::string_view key;
      // The order is the grammar: key, colon, value, then whatever follows. `member` must consume
      // exactly its value, and the last Space() guarantees there is a byte for the read below.
      if (!String(key) || !Take(':') || !member(key) || !Space()) return false;
      const char c = *p_++;
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  /// An array: `element()` reads each element.
  template <typename F>
  bool Array(F&& element) {
    if (!Take('[')) return false;
    if (!Space()) return false;
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      // After a comma the loop calls `element` again without looking for ']', so a trailing comma
      // fails as long as `element` refuses a bracket, which the element readers used here do.
      if (!element() || !Space()) return false;
      const char c = *p_++;
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
};

/// Marks a key of one object as read; false when it was read before (a
/// later duplicate replaces or merges by rules the general path keeps).
bool FirstTime(uint32_t& seen, int bit) {
  // `bit` must be below 32, the width of `seen`. With bits 0 and 2 read, `seen` is 5; asking for
  // bit 2 again finds mask 4 set and returns false.
  const uint32_t mask = uint32_t{1} << bit;
  if ((seen & mask) != 0) return false;
  seen |= mask;
  return true;
}

// A time text that does not parse is reported like any other unaccepted input, leaving `out`
// untouched.
bool ReadTime(Reader& r, kube::Time& out) {
  std::string_view text;
  if (!r.String(text)) return false;
  base::Result<kube::Time> t = kube::Time::Parse(text);
  if (!t.ok()) return false;
  out = *t;
  return true;
}

bool ReadStringMap(Reader& r, std::optional<kube::StringMap>& out) {
  // Created before reading, so an empty object gives a present but empty map rather than an absent
  // one.
  kube::StringMap& map = out.emplace();
  return r.Object([&](std::string_view key) {
    std::string_view value;
    if (!r.String(value)) return false;
    // Unlike the fixed keys of a record, a repeated map key is accepted and the later value wins:
    // {"a":"1","a":"2"} gives "2".
    map[std::string(key)] = std::string(value);
    return true;
  });
}

bool ReadStringList(Reader& r, std::vector<std::string>& out) {
  // Each element is added first and then filled in place; when reading one fails, an empty last
  // element stays behind in the partly filled record.
  return r.Array([&] { return r.Text(out.emplace_back()); });
}

// Each key has its own bit in `seen`, and FirstTime runs before the value is read, so a repeated
// key stops the reading without overwriting the first value. Optional members are emplaced only
// once that test has passed. A new key needs an unused bit.
bool ReadMeta(Reader& r, kube::ObjectMeta& m) {
  uint32_t seen = 0;
  return r.Object([&](std::string_view k) {
    if (k == "name") return FirstTime(seen, 0) && r.Text(m.name);
    if (k == "uid") return FirstTime(seen, 1) && r.Text(m.uid);
    if (k == "resourceVersion") return FirstTime(seen, 2) && r.Text(m.resource_version);
    if (k == "generation") return FirstTime(seen, 3) && r.Int64(m.generation);
    if (k == "creationTimestamp") return FirstTime(seen, 4) && ReadTime(r, m.creation_timestamp);
    if (k == "namespace") return FirstTime(seen, 5) && r.Text(m.namespace_name);
    if (k == "generateName") return FirstTime(seen, 6) && r.Text(m.generate_name);
    if (k == "selfLink") return FirstTime(seen, 7) && r.Text(m.self_link);
    if (k == "deletionTimestamp") {
      return FirstTime(seen, 8) && ReadTime(r, m.deletion_timestamp.emplace());
    }
    if (k == "deletionGracePeriodSeconds") {
      return FirstTime(seen, 9) && r.Int64(m.deletion_grace_period_seconds.emplace());
    }
    if (k == "labels") return FirstTime(seen, 10) && ReadStringMap(r, m.labels);
    if (k == "annotations") return FirstTime(seen, 11) && ReadStringMap(r, m.annotations);
    if (k == "finalizers") return FirstTime(seen, 12) && ReadStringList(r, m.finalizers.emplace());
    // Any other key, ownerReferences and managedFields included, ends the direct reading instead
    // of being skipped, so no data is silently lost.
    return false;
  });
}

bool ReadServices(Reader& r, ServiceMap& services) {
  return r.Object([&](std::string_view name) {
    std::vector<std::string> endpoints;
    if (!ReadStringList(r, endpoints)) return false;
    // The list is read into a local first, so a repeated service name replaces the earlier list as
    // a whole instead of adding to it. A null list never gets here, because Array requires '['.
    services[std::string(name)] = std::move(endpoints);
    return true;
  });
}

// Values by type, for the tables' rows (apis/objectstore/fields.h).

bool ReadValue(Reader& r, std::string& v, CapacityMemo&) { return r.Text(v); }
bool ReadValue(Reader& r, bool& v, CapacityMemo&) { return r.Bool(v); }
bool ReadValue(Reader& r, kube::Quantity& v, CapacityMemo& memo) {
  std::string_view text;
  if (!r.String(text)) return false;
  const kube::Quantity* q = memo.Parse(text);
  if (q == nullptr) return false;
  // Copied at once, because `q` points into the memo and the next capacity parsed overwrites it.
  v = *q;
  return true;
}
// Declared ahead of its definition because the two depend on each other: reading conditions needs
// ReadFields, and ReadFields calls ReadValue for each member.
bool ReadValue(Reader& r, std::optional<std::vector<Condition>>& v, CapacityMemo& memo);
bool ReadValue(Reader& r, std::optional<ServiceMap>& v, CapacityMemo&) {
  return ReadServices(r, v.emplace());
}

/// A record's object by its table: each known key once, no other key.
template <typename Record, typename Fields>
bool ReadFields(Reader& r, Record& record, const Fields& fields, CapacityMemo& memo) {
  static_assert(std::tuple_size_v<Fields> <= 32, "one bit per key in `seen`");
  uint32_t seen = 0;
  return r.Object([&](std::string_view k) {
    bool ok = false;
    // ForKey tells whether the table has the key, while `ok` carries the outcome of reading its
    // value; both must hold. `bit` stands for the table entry, so each entry is accepted once per
    // object.
    const bool known = fields::ForKey(fields, k, [&](const auto& field, size_t bit) {
      ok = FirstTime(seen, static_cast<int>(bit)) && ReadValue(r, record.*field.member, memo);
    });
    return known && ok;
  });
}

bool ReadValue(Reader& r, std::optional<std::vector<Condition>>& v, CapacityMemo& memo) {
  std::vector<Condition>& conditions = v.emplace();
  return r.Array([&] {
    // The reference from emplace_back stays good while the element is read, since the vector does
    // not grow again until the next element starts.
    return ReadFields(r, conditions.emplace_back(), fields::kCondition<Condition>, memo);
  });
}

// Writing: the indented encoder's layout, two spaces per level.

/// Writes through a small buffer of its own, handed to the output in one
/// piece: many short appends to the output string cost more than the
/// bytes they copy.
class Writer {
 public:
  // `level` is the depth at which the object's closing bracket will stand; the opening bracket
  // goes wherever the output currently ends, without indentation.
  Writer(std::string& out, int level) : out_(out), depth_(level) {}
  // A copy would hold the same unwritten bytes and append them a second time when destroyed.
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // The output is complete only once the Writer is gone; until then its last part may still be in
  // the buffer.
  ~Writer() { Spill(); }

  /// One open object or array: whether a member was written yet.
  struct Scope {
    bool empty = true;
  };

  Scope Open(char bracket) {
    Put(bracket);
    ++depth_;
    return {};
  }
  // Depth drops before the line break so that the bracket lines up with the line that opened it.
  // With nothing written inside, no break is made and the result is {} or [] on one line.
  void Close(const Scope& scope, char bracket) {
    --depth_;
    if (!scope.empty) Break(false);
    Put(bracket);
  }
  /// Starts the next element of an array.
  [[gnu::always_inline]] void Next(Scope& scope) {
    // The comma belongs to the following element, not the preceding one, so the last element needs
    // no special treatment.
    Break(!scope.empty);
    scope.empty = false;
  }
  /// Starts a member whose key needs no escaping.
  [[gnu::always_inline]] void Key(Scope& scope, std::string_view key) {
    Next(scope);
    Put('"');
    Put(key);
    Put("\": ");
  }
  /// Starts a member whose key comes from the server.
  void QuotedKey(Scope& scope, std::string_view key) {
    Next(scope);
    String(key);
    Put(": ");
  }

  void String(std::string_view s) {
    // Checked while it is copied; a text with a byte to escape, or one
    // longer than the buffer, is written by the general encoder.
    if (s.size() + 2 > kBufferSize - used_) Spill();
    if (s.size() + 2 <= kBufferSize && base::CopyIfJsonVerbatim(buffer_ + used_ + 1, s)) {
      buffer_[used_] = '"';
      buffer_[used_ + 1 + s.size()] = '"';
      used_ += s.size() + 2;
      return;
    }
    Spill();
    base::AppendJsonString(out_, s);
  }
  void Int(int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    Put(std::string_view(buf, static_cast<size_t>(end - buf)));
  }
  void Bool(bool b) { Put(b ? "true" : "false"); }
  void Null() { Put("null"); }
  void Time(const kube::Time& t) {
    if (t.IsZero()) {
      Null();
    } else {
      String(t.String());
    }
  }

  // Members as the general encoders write them.
  void Text(Scope& scope, std::string_view key, std::string_view value) {
    Key(scope, key);
    String(value);
  }
  void NonEmpty(Scope& scope, std::string_view key, std::string_view value) {
    if (!value.empty()) Text(scope, key, value);
  }
  void StringList(const std::vector<std::string>& items) {
    Scope list = Open('[');
    for (const std::string& item : items) {
      Next(list);
      String(item);
    }
    Close(list, ']');
  }
  void StringMap(Scope& scope, std::string_view key, const std::optional<kube::StringMap>& map) {
    // An absent map and an empty one are both left out with their key, so the two look alike in
    // the text.
    if (!map || map->empty()) return;
    Key(scope, key);
    Scope object = Open('{');
    for (const auto& [k, v] : *map) {
      QuotedKey(object, k);
      String(v);
    }
    Close(object, '}');
  }

 private:
  static constexpr size_t kBufferSize = 4096;

  [[gnu::always_inline]] void Put(char c) {
    if (used_ == kBufferSize) Spill();
    buffer_[used_++] = c;
  }
  [[gnu::always_inline]] void Put(std::string_view s) {
    if (s.size() > kBufferSize - used_) {
      Spill();
      if (s.size() > kBufferSize) {
        out_.append(s);
        return;
      }
    }
    base::CopyShort(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void Spill() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

  /// A comma when `comma`, a line break and the indentation of the current
  /// depth, in one piece for all but very deep levels.
  [[gnu::always_inline]] void Break(bool comma) {
    static constexpr std::string_view kBreak =
        ",\n                                                                ";
    const size_t indent = static_cast<size_t>(depth_) * 2;
    if (indent + 2 <= kBreak.size()) {
      // One constant serves both cases by where the slice starts. At depth 2, with a comma it
      // takes 6 characters from position 0 (comma, line break, four spaces); without one, 5 from
      // position 1.
      Put(kBreak.substr(comma ? 0 : 1, (comma ? 2 : 1) + indent));
      return;
    }
    if (comma) Put(',');
    Put('\n');
    for (size_t i = 0; i < indent; ++i) Put(' ');
  }

  std::string& out_;
  int depth_;
  // Left uninitialised; only the first used_ bytes hold text.
  char buffer_[kBufferSize];
  size_t used_ = 0;
};

// Members are written in the fixed order below, whatever order they were read in, and empty ones
// are left out, so metadata with nothing set becomes {}.
void WriteMeta(Writer& w, const kube::ObjectMeta& m) {
  Writer::Scope meta = w.Open('{');
  w.NonEmpty(meta, "name", m.name);
  w.NonEmpty(meta, "generateName", m.generate_name);
  w.NonEmpty(meta, "namespace", m.namespace_name);
  w.NonEmpty(meta, "selfLink", m.self_link);
  w.NonEmpty(meta, "uid", m.uid);
  w.NonEmpty(meta, "resourceVersion", m.resource_version);
  if (m.generation != 0) {
    w.Key(meta, "generation");
    w.Int(m.generation);
  }
  if (!m.creation_timestamp.IsZero()) {
    w.Key(meta, "creationTimestamp");
    w.Time(m.creation_timestamp);
  }
  if (m.deletion_timestamp) {
    w.Key(meta, "deletionTimestamp");
    w.Time(*m.deletion_timestamp);
  }
  if (m.deletion_grace_period_seconds) {
    w.Key(meta, "deletionGracePeriodSeconds");
    w.Int(*m.deletion_grace_period_seconds);
  }
  w.StringMap(meta, "labels", m.labels);
  w.StringMap(meta, "annotations", m.annotations);
  if (m.finalizers && !m.finalizers->empty()) {
    w.Key(meta, "finalizers");
    w.StringList(*m.finalizers);
  }
  w.Close(meta, '}');
}

// Members by type, for the tables' rows, as the general encoder writes them.

void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty empty,
                 const std::string& v, CapacityMemo&) {
  // The table's `empty` setting decides whether an empty text is dropped or written as "".
  if (empty == fields::Empty::kLeftOut && v.empty()) return;
  w.Text(scope, key, v);
}
void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty,
                 const kube::Quantity& v, CapacityMemo& memo) {
  // Capacities, like the booleans below, are written whatever their value; the `empty` setting is
  // not consulted.
  w.Text(scope, key, memo.Text(v));
}
void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty, bool v,
                 CapacityMemo&) {
  w.Key(scope, key);
  w.Bool(v);
}
void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty empty,
                 const std::optional<std::vector<Condition>>& v, CapacityMemo& memo);
void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty empty,
                 const std::optional<ServiceMap>& v, CapacityMemo&) {
  if (empty == fields::Empty::kLeftOut && (!v || v->empty())) return;
  w.Key(scope, key);
  Writer::Scope services = w.Open('{');
  for (const auto& [name, endpoints] : *v) {
    w.QuotedKey(services, name);
    // A name without a list is written as null and one with an empty list as [], which keeps the
    // two apart in the text.
    if (endpoints) {
      w.StringList(*endpoints);
    } else {
      w.Null();
    }
  }
  w.Close(services, '}');
}

/// A record's object by its table.
template <typename Record, typename Fields>
void WriteFields(Writer& w, const Record& record, const Fields& fields, CapacityMemo& memo) {
  Writer::Scope object = w.Open('{');
  // The table's order is the order of the members in the text.
  fields::ForEach(fields, [&](const auto& field) {
    WriteMember(w, object, field.key, field.empty, record.*field.member, memo);
  });
  w.Close(object, '}');
}

void WriteMember(Writer& w, Writer::Scope& scope, std::string_view key, fields::Empty empty,
                 const std::optional<std::vector<Condition>>& v, CapacityMemo& memo) {
  if (empty == fields::Empty::kLeftOut && (!v || v->empty())) return;
  w.Key(scope, key);
  Writer::Scope list = w.Open('[');
  for (const Condition& c : *v) {
    w.Next(list);
    WriteFields(w, c, fields::kCondition<Condition>, memo);
  }
  w.Close(list, ']');
}

}  // namespace

const kube::Quantity* CapacityMemo::Parse(std::string_view text) {
  // Compares the text as given, before trimming, so the same capacity with extra spaces is parsed
  // again. The flag is needed because read_text_ starts out empty and would otherwise match an
  // empty first text.
  if (have_read_ && text == read_text_) return &read_;
  base::Result<kube::Quantity> q = kube::Quantity::Parse(base::TrimUnicodeSpace(text));
  // Returns before the memo is touched, so a bad text leaves the previous text and quantity paired
  // and usable.
  if (!q.ok()) return nullptr;
  read_ = std::move(q).value();
  read_text_.assign(text);
  have_read_ = true;
  return &read_;
}

const std::string& CapacityMemo::Text(const kube::Quantity& q) {
  // The flag keeps a first quantity equal to the default-made written_ from getting the still
  // empty written_text_. The returned reference holds its text only until a call with a different
  // quantity.
  if (!have_written_ || !(q == written_)) {
    written_text_ = q.String();
    written_ = q;
    have_written_ = true;
  }
  return written_text_;
}

size_t ReadObjectStoreDirect(std::string_view text, ObjectStore& out, CapacityMemo& memo) {
  Reader r(text);
  uint32_t seen = 0;
  // Keys may come in any order, and one that is missing leaves its member as the caller made it.
  const bool read = r.Object([&](std::string_view k) {
    if (k == "kind") return FirstTime(seen, 0) && r.Text(out.type_meta.kind);
    if (k == "apiVersion") return FirstTime(seen, 1) && r.Text(out.type_meta.api_version);
    if (k == "metadata") return FirstTime(seen, 2) && ReadMeta(r, out.metadata);
    if (k == "spec") {
      return FirstTime(seen, 3) && ReadFields(r, out.spec, fields::kSpec<ObjectStoreSpec>, memo);
    }
    if (k == "status") {
      return FirstTime(seen, 4) &&
             ReadFields(r, out.status, fields::kStatus<ObjectStoreStatus>, memo);
    }
    return false;
  });
  // A successful read consumes at least the two braces, so 0 can only mean failure.
  return read ? r.consumed() : 0;
}

bool AppendObjectStoreIndentDirect(std::string& out, const ObjectStore& obj, int level,
                                   CapacityMemo& memo) {
  const kube::ObjectMeta& meta = obj.metadata;
  // Checked before the Writer exists, so a refusal leaves `out` unchanged. Lists that are present
  // but empty do not count.
  if ((meta.owner_references && !meta.owner_references->empty()) ||
      (meta.managed_fields && !meta.managed_fields->empty())) {
    return false;
  }
  Writer w(out, level);
  Writer::Scope object = w.Open('{');
  w.NonEmpty(object, "kind", obj.type_meta.kind);
  w.NonEmpty(object, "apiVersion", obj.type_meta.api_version);
  // metadata, spec and status are written even when nothing in them is set, unlike kind and
  // apiVersion, which are dropped when empty.
  w.Key(object, "metadata");
  WriteMeta(w, meta);
  w.Key(object, "spec");
  WriteFields(w, obj.spec, fields::kSpec<ObjectStoreSpec>, memo);
  w.Key(object, "status");
  WriteFields(w, obj.status, fields::kStatus<ObjectStoreStatus>, memo);
  w.Close(object, '}');
  return true;
}

}  // namespace apis::objectstore::v1alpha1
