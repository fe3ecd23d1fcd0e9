/*
 * Fills caller-owned variables from a parsed JSON object through a table of handlers. Decode walks
 * the members, Lookup picks the entry for each key, and its handler writes through a pointer
 * captured when the table was built, so the targets must stay alive and in place while the decoder
 * is used. Nested records re-enter DecodeMembers through DecodeField with a longer path. Failure
 * travels two ways: a wrong kind is noted in one optional error shared by all levels, while a
 * non-ok Status unwinds at once. Either way, fields already written keep their new values.
 */
#include "base/json_decode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/utf8.h"

namespace base {

std::string_view JsonKindName(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::kNull:
      return "null";
    case Json::Kind::kBool:
      return "bool";
    case Json::Kind::kNumber:
      return "number";
    case Json::Kind::kString:
      return "string";
    case Json::Kind::kArray:
      return "array";
    case Json::Kind::kObject:
      return "object";
  }
  return "";
}

void DecodeContext::Mismatch(std::string_view what, std::string_view type) {
  // Returning before the format call also means path() is put together at most once per decoding,
  // however many members mismatch.
  if (first_mismatch_->has_value()) return;
  first_mismatch_->emplace(Errorf("json: cannot unmarshal {} into field {}.{} of type {}", what,
                                  *struct_name_, path(), type));
}

void DecodeContext::Mismatch(const Json& value, std::string_view type) {
  Mismatch(JsonKindName(value), type);
}

namespace {

// Case folding for key matching, wider than base::EqualFold's: field names
// are ASCII, and besides the ASCII letters the Kelvin sign and the long s
// in a key fold to 'k' and 's'.
char32_t FoldRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + ('a' - 'A');
  if (r == 0x212A) return 'k';
  if (r == 0x17F) return 's';
  return r;
}

// Walks both texts rune by rune because folded equals can differ in byte length: the Kelvin sign
// takes three bytes in UTF-8, 'k' takes one. The final check rejects a mere prefix, such as "name"
// against "names".
bool EqualKeyFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const DecodedRune ra = DecodeRune(a);
    const DecodedRune rb = DecodeRune(b);
    if (FoldRune(ra.rune) != FoldRune(rb.rune)) return false;
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  return a.empty() && b.empty();
}

}  // namespace

// Duplicate names are not refused; Lookup then finds the earlier entry. Adding a field may move
// the entries, so a pointer from Lookup must not be held across this call.
ObjectDecoder& ObjectDecoder::Field(std::string json_name, Handler handler) {
  fields_.push_back({std::move(json_name), std::move(handler)});
  return *this;
}

// Two passes, so that an exact match wins even over a case-insensitive one registered earlier:
// with fields "ID" and "id" in that order, key "id" gets the second and key "Id" the first.
const ObjectDecoder::FieldEntry* ObjectDecoder::Lookup(std::string_view key) const {
  for (const FieldEntry& f : fields_) {
    if (f.json_name == key) return &f;
  }
  for (const FieldEntry& f : fields_) {
    if (EqualKeyFold(f.json_name, key)) return &f;
  }
  return nullptr;
}

Status ObjectDecoder::DecodeMembers(const Json& object, std::optional<Error>* first_mismatch,
                                    const std::string& path_prefix) const {
  for (const auto& [key, value] : object.members()) {
    const FieldEntry* field = Lookup(key);
    if (field == nullptr) continue;
    // The context only points at these names and the prefix, so a handler must not keep it beyond
    // its call.
    DecodeContext ctx(first_mismatch, &type_name_, &path_prefix, &field->json_name);
    if (Status st = field->handler(value, ctx); !st.ok()) return st;
  }
  return Ok();
}

Status ObjectDecoder::Decode(const Json& value) const {
  if (value.is_null()) return Ok();
  if (!value.is_object()) {
    return Errorf("json: cannot unmarshal {} into value of type {}", JsonKindName(value),
                  type_name_);
  }
  std::optional<Error> first_mismatch;
  if (Status st = DecodeMembers(value, &first_mismatch, ""); !st.ok()) return st;
  // Looked at only after every member has been tried, so a handler's own error takes precedence
  // over a mismatch noted before it.
  if (first_mismatch.has_value()) return *first_mismatch;
  return Ok();
}

Status ObjectDecoder::DecodeField(const Json& value, DecodeContext& ctx) const {
  if (value.is_null()) return Ok();
  if (!value.is_object()) {
    ctx.Mismatch(value, type_name_);
    return Ok();
  }
  // The current path becomes the prefix for the nested members: inside field "spec", member
  // "capacity" reports as "spec.capacity", with this decoder's type name. Sharing the enclosing
  // first_mismatch_ keeps one first mismatch for the whole document.
  return DecodeMembers(value, ctx.first_mismatch_, ctx.path());
}

Status ObjectDecoder::DecodeElement(const Json& item, std::optional<Error>* first_mismatch,
                                    const std::string& owner_type, const std::string& field) const {
  // Static because the context stores its address. Being empty, it makes path() yield the field
  // name alone; the element's index does not appear in errors.
  static const std::string kTop;
  DecodeContext ctx(first_mismatch, &owner_type, &kTop, &field);
  return DecodeField(item, ctx);
}

namespace {

/// Reads an integer literal into T; false when the literal is not an
/// integer or does not fit.
template <typename T>
bool ParseInteger(const std::string& literal, T& out) {
  T v{};
  const char* end = literal.data() + literal.size();
  auto [ptr, ec] = std::from_chars(literal.data(), end, v);
  // from_chars stops at the first character it cannot use, so "1.5" parses as 1 with ptr short of
  // the end and is refused here. For an unsigned T a minus sign is not accepted at all. `out` is
  // untouched on failure.
  if (ec != std::errc() || ptr != end) return false;
  out = v;
  return true;
}

// The handler keeps `type` as a view, so callers must pass text that outlives it, such as a
// literal.
template <typename T>
ObjectDecoder::Handler IntegerField(T* out, std::string_view type) {
  return [out, type](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) return Ok();
    if (!value.is_number()) {
      ctx.Mismatch(value, type);
    } else if (!ParseInteger(value.text(), *out)) {
      ctx.Mismatch("number " + value.text(), type);
    }
    return Ok();
  };
}

/// Fills a text list from an array: null items are empty texts, other
/// kinds are mismatches that still take a place.
void FillStringList(const Json& array, DecodeContext& ctx, std::vector<std::string>& out) {
  // Clearing first makes a repeated key replace the list. ["a", 1, null] gives "a", "", "" and
  // notes a mismatch for the 1, so positions still match the input.
  out.clear();
  for (const Json& item : array.items()) {
    if (item.is_string()) {
      out.push_back(item.text());
    } else {
      if (!item.is_null()) ctx.Mismatch(item, "string");
      out.emplace_back();
    }
  }
}

/// Adds an object's members to a text map, a later key winning.
void MergeStringMap(const Json& object, DecodeContext& ctx,
                    std::map<std::string, std::string>& out) {
  for (const auto& [key, item] : object.members()) {
    if (item.is_string()) {
      out[key] = item.text();
    } else {
      if (!item.is_null()) ctx.Mismatch(item, "string");
      // Overwrites instead of skipping, so a null or mismatched value also blanks an entry the map
      // already held under this key.
      out[key] = "";
    }
  }
}

constexpr std::string_view kStringListType = "[]string";
constexpr std::string_view kStringMapType = "map[string]string";

}  // namespace

ObjectDecoder::Handler StringField(std::string* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_string()) {
      *out = value.text();
    } else if (!value.is_null()) {
      ctx.Mismatch(value, "string");
    }
    return Ok();
  };
}

ObjectDecoder::Handler BoolField(bool* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_bool()) {
      *out = value.bool_value();
    } else if (!value.is_null()) {
      ctx.Mismatch(value, "bool");
    }
    return Ok();
  };
}

ObjectDecoder::Handler Int64Field(int64_t* out) { return IntegerField(out, "int64"); }

// Parsing straight into int32_t makes 2147483648 a mismatch instead of a wrapped value.
ObjectDecoder::Handler Int32Field(int32_t* out) { return IntegerField(out, "int32"); }

ObjectDecoder::Handler Uint64Field(uint64_t* out) { return IntegerField(out, "uint64"); }

ObjectDecoder::Handler DoubleField(double* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) return Ok();
    if (!value.is_number()) {
      ctx.Mismatch(value, "float64");
      return Ok();
    }
    const std::string& text = value.text();
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reports overflow and underflow with the same code and leaves v unchanged, so
    // strtod is asked which it was: 1e400 comes back infinite and is refused, 1e-400 comes back as
    // zero and is stored.
    if (ec == std::errc::result_out_of_range) {
      // Too small a magnitude reads as zero (or a subnormal); too large
      // does not fit.
      v = std::strtod(text.c_str(), nullptr);
      if (std::isinf(v)) {
        ctx.Mismatch("number " + text, "float64");
        return Ok();
      }
    } else if (ec != std::errc()) {
      ctx.Mismatch("number " + text, "float64");
      return Ok();
    }
    *out = v;
    return Ok();
  };
}

ObjectDecoder::Handler OptionalStringField(std::optional<std::string>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
    } else if (value.is_string()) {
      *out = value.text();
    } else {
      ctx.Mismatch(value, "string");
    }
    return Ok();
  };
}

ObjectDecoder::Handler OptionalInt64Field(std::optional<int64_t>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    // Parsed into a local first, so a failed literal neither changes the optional nor makes an
    // absent one present.
    int64_t v = 0;
    if (value.is_null()) {
      out->reset();
    } else if (!value.is_number()) {
      ctx.Mismatch(value, "int64");
    } else if (!ParseInteger(value.text(), v)) {
      ctx.Mismatch("number " + value.text(), "int64");
    } else {
      *out = v;
    }
    return Ok();
  };
}

ObjectDecoder::Handler OptionalBoolField(std::optional<bool>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
    } else if (value.is_bool()) {
      *out = value.bool_value();
    } else {
      ctx.Mismatch(value, "bool");
    }
    return Ok();
  };
}

ObjectDecoder::Handler StringListField(std::vector<std::string>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->clear();
    } else if (value.is_array()) {
      FillStringList(value, ctx, *out);
    } else {
      ctx.Mismatch(value, kStringListType);
    }
    return Ok();
  };
}

ObjectDecoder::Handler OptionalStringListField(std::optional<std::vector<std::string>>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
    } else if (value.is_array()) {
      // emplace discards any earlier list and makes the field present before filling, so [] gives
      // a present, empty list while null gives an absent one.
      FillStringList(value, ctx, out->emplace());
    } else {
      ctx.Mismatch(value, kStringListType);
    }
    return Ok();
  };
}

ObjectDecoder::Handler StringMapField(std::map<std::string, std::string>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->clear();
    } else if (value.is_object()) {
      // Not cleared first: {"a":"1"} followed by {"b":"2"} under a repeated key leaves both
      // entries, whereas a null between them drops "a".
      MergeStringMap(value, ctx, *out);
    } else {
      ctx.Mismatch(value, kStringMapType);
    }
    return Ok();
  };
}

ObjectDecoder::Handler OptionalStringMapField(
    std::optional<std::map<std::string, std::string>>* out) {
  return [out](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
    } else if (value.is_object()) {
      // Only when absent, since emplace on a present map would throw away the entries being merged
      // into.
      if (!out->has_value()) out->emplace();
      MergeStringMap(value, ctx, **out);
    } else {
      ctx.Mismatch(value, kStringMapType);
    }
    return Ok();
  };
}

// The handler owns the decoder, but the decoder's own handlers still point into the nested record,
// which must outlive both.
ObjectDecoder::Handler RecordField(ObjectDecoder decoder) {
  return [decoder = std::move(decoder)](const Json& value, DecodeContext& ctx) -> Status {
    return decoder.DecodeField(value, ctx);
  };
}

ObjectDecoder::Handler OptionalJsonField(std::optional<Json>* out) {
  return [out](const Json& value, DecodeContext&) -> Status {
    if (value.is_null()) {
      out->reset();
    } else {
      *out = value;
    }
    return Ok();
  };
}

// No kind is a mismatch here, and a null overwrites an earlier value instead of leaving it.
ObjectDecoder::Handler JsonField(Json* out) {
  return [out](const Json& value, DecodeContext&) -> Status {
    *out = value;
    return Ok();
  };
}

}  // namespace base
