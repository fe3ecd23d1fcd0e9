/*
 * Builds, searches, rewrites and compares JSON trees in memory. The kind tag says which field
 * holds the content, and numbers share text_ with strings, staying text until NumbersAsDoubles
 * rereads them. SortedKeys and NumbersAsDoubles return new trees and leave the source untouched.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>

namespace base {

// ---------------------------------------------------------------------------
// Value type

Json Json::Bool(bool b) {
  Json j;
  j.kind_ = Kind::kBool;
  j.bool_ = b;
  return j;
}

Json Json::NumberLiteral(std::string literal) {
  Json j;
  j.kind_ = Kind::kNumber;
  j.text_ = std::move(literal);
  return j;
}

Json Json::Int(int64_t v) { return NumberLiteral(std::to_string(v)); }

Json Json::Uint(uint64_t v) { return NumberLiteral(std::to_string(v)); }

Json Json::Double(double v) { return NumberLiteral(FormatDouble(v)); }

Json Json::String(std::string s) {
  Json j;
  j.kind_ = Kind::kString;
  j.text_ = std::move(s);
  return j;
}

Json Json::Array(std::vector<Json> items) {
  Json j;
  j.kind_ = Kind::kArray;
  j.items_ = std::move(items);
  return j;
}

Json Json::Object(std::vector<Member> members) {
  Json j;
  j.kind_ = Kind::kObject;
  j.members_ = std::move(members);
  return j;
}

// Objects and arrays are built one member at a time; starting with room
// for a few saves the moves of growing from one, which showed in decoding
// and printing long lists.
constexpr size_t kFirstCapacity = 8;

// The kind is not checked or changed, so call this on an object. Growth may move the members,
// which invalidates pointers obtained from Find.
Json& Json::Add(std::string key, Json value) {
  if (members_.capacity() == 0) members_.reserve(kFirstCapacity);
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  if (items_.capacity() == 0) items_.reserve(kFirstCapacity);
  items_.push_back(std::move(value));
  return *this;
}

const Json* Json::Find(std::string_view key) const {
  // Searching from the back makes the last duplicate win: {"a":1,"a":2} gives 2 for "a".
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Json Json::SortedKeys() const {
  switch (kind_) {
    case Kind::kArray: {
      std::vector<Json> items;
      items.reserve(items_.size());
      for (const Json& item : items_) items.push_back(item.SortedKeys());
      return Array(std::move(items));
    }
    case Kind::kObject: {
      // A map keeps the last value of a repeated key, as decoding into a
      // map does.
      std::map<std::string, const Json*> last;
      // The pointers refer into members_, which stays unchanged here; values of overwritten
      // duplicates are never copied or sorted.
      for (const Member& m : members_) last[m.first] = &m.second;
      Json out = Object();
      out.members_.reserve(last.size());
      for (const auto& [key, value] : last) out.Add(key, value->SortedKeys());
      return out;
    }
    default:
      return *this;
  }
}

bool IsNonFiniteNumberText(std::string_view text) {
  return text == "NaN" || text == "+Inf" || text == "-Inf";
}

namespace {

double LiteralToDouble(const std::string& literal) {
  double v = 0;
  const char* first = literal.data();
  const char* last = first + literal.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  // from_chars leaves v untouched when out of range, so 1e999 would read as 0; strtod supplies the
  // infinity.
  if (ec == std::errc::result_out_of_range) {
    // Overflow gives an infinity, underflow zero or a subnormal.
    return std::strtod(literal.c_str(), nullptr);
  }
  return v;
}

}  // namespace

Json Json::NumbersAsDoubles() const {
  switch (kind_) {
    case Kind::kNumber:
      // Without this check "+Inf" would turn into 0, as from_chars accepts no leading plus.
      if (IsNonFiniteNumberText(text_)) return *this;
      // The text may change: 1.50 becomes 1.5, and integers beyond 2^53 may round, as
      // 9007199254740993 does to 9007199254740992.
      return Double(LiteralToDouble(text_));
    case Kind::kArray: {
      std::vector<Json> items;
      items.reserve(items_.size());
      for (const Json& item : items_) items.push_back(item.NumbersAsDoubles());
      return Array(std::move(items));
    }
    case Kind::kObject: {
      Json out = Object();
      out.members_.reserve(members_.size());
      // Repeated keys all survive in their order, unlike in SortedKeys.
      for (const Member& m : members_) out.Add(m.first, m.second.NumbersAsDoubles());
      return out;
    }
    default:
      return *this;
  }
}

bool operator==(const Json& a, const Json& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::Kind::kNull:
      return true;
    case Json::Kind::kBool:
      return a.bool_ == b.bool_;
    case Json::Kind::kNumber:
    case Json::Kind::kString:
      // Numbers compare as written, so 1 and 1.0 differ, while two "NaN" texts are equal.
      return a.text_ == b.text_;
    case Json::Kind::kArray:
      return a.items_ == b.items_;
    case Json::Kind::kObject:
      // Order and duplicates count: {"a":1,"b":2} differs from {"b":2,"a":1}. Apply SortedKeys to
      // both sides first where order should not matter.
      return a.members_ == b.members_;
  }
  return false;
}

}  // namespace base
