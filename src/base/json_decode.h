#ifndef OBJECTSTORE_BASE_JSON_DECODE_H_
#define OBJECTSTORE_BASE_JSON_DECODE_H_

// Decoding a parsed JSON object into a record, with the program's rules:
//  - each key is matched to a field by its JSON name exactly, else ignoring
//    letter case (the first registered field that matches);
//  - keys that match no field are ignored; a repeated key is decoded again,
//    so the later value wins;
//  - a value of the wrong JSON kind does not stop decoding: the field keeps
//    its value and the first such mismatch is the result, e.g.
//    "json: cannot unmarshal string into field CreateObjectStoreRequest.enableTLS of type bool";
//    an error of any other kind (a handler's own check) stops at once;
//  - null leaves scalar and record fields as they were and empties list,
//    map and optional fields.
//
// A record describes itself once as a table of fields bound to its members:
//
//   ObjectDecoder SpecDecoder(ObjectStoreSpec& s) {
//     ObjectDecoder d("ObjectStoreSpec");
//     d.Field("regionName", StringField(&s.region_name))
//      .Field("enableTLS", BoolField(&s.enable_tls));
//     return d;
//   }
//   Status st = SpecDecoder(spec).Decode(json);

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace base {

/// The name of a value's JSON kind in type errors: "string", "number",
/// "bool", "array", "object" or "null".
std::string_view JsonKindName(const Json& value);

/// Where a value is being decoded, for error texts, and the first type
/// mismatch of the whole decoding.
class DecodeContext {
 public:
  /// Innermost record being decoded ("ObjectStoreSpec").
  const std::string& struct_name() const { return *struct_name_; }
  /// JSON names from the top-level record down to the field
  /// ("spec.capacity"); put together only when asked (an error text).
  std::string path() const { return prefix_->empty() ? *name_ : *prefix_ + "." + *name_; }
  /// Notes "json: cannot unmarshal <what> into field <struct>.<path> of
  /// type <type>" unless a mismatch is already noted; decoding goes on.
  void Mismatch(std::string_view what, std::string_view type);
  /// As above with the JSON kind of `value` as <what>.
  void Mismatch(const Json& value, std::string_view type);

 private:
  friend class ObjectDecoder;
  // Views of texts that outlive the context: one is made per decoded
  // member, so it must not copy them.
  DecodeContext(std::optional<Error>* first_mismatch, const std::string* struct_name,
                const std::string* prefix, const std::string* name)
      : first_mismatch_(first_mismatch), struct_name_(struct_name), prefix_(prefix), name_(name) {}

  std::optional<Error>* first_mismatch_;
  const std::string* struct_name_;
  const std::string* prefix_;
  const std::string* name_;
};

/// Decodes a JSON object into a record through a table of fields.
class ObjectDecoder {
 public:
  /// Decodes one member's value into its field. Handlers see null values
  /// too; the ready handlers below apply the null rule above. A wrong JSON
  /// kind is reported through ctx.Mismatch and Ok returned; any returned
  /// error ends the decoding with that error as it is.
  using Handler = std::function<Status(const Json& value, DecodeContext& ctx)>;

  /// `type_name` names the record in error texts.
  explicit ObjectDecoder(std::string type_name) : type_name_(std::move(type_name)) {}

  ObjectDecoder& Field(std::string json_name, Handler handler);

  const std::string& type_name() const { return type_name_; }

  /// Decodes a top-level value. null changes nothing; a value that is not
  /// an object fails with "json: cannot unmarshal <kind> into value of
  /// type <type_name>".
  Status Decode(const Json& value) const;

  /// Decodes the value of a field of an enclosing record (see RecordField).
  Status DecodeField(const Json& value, DecodeContext& ctx) const;

  /// Decodes the members of `object` (an object) into the record, noting
  /// type mismatches in `first_mismatch` (kept when already set) and
  /// returning only the errors that stop decoding. Decoding a document's
  /// members in several calls that share `first_mismatch` gives what one
  /// Decode of the whole object gives: for readers that see the members one
  /// at a time.
  Status DecodeMembersInto(const Json& object, std::optional<Error>* first_mismatch) const {
    return DecodeMembers(object, first_mismatch, "");
  }
  /// Decodes `item` as one element of the list field `field` of a record
  /// named `owner_type` (what RecordListField does for each element; null
  /// leaves the record as it was): for readers that take a list's
  /// elements one at a time and keep one decoder for all of them.
  Status DecodeElement(const Json& item, std::optional<Error>* first_mismatch,
                       const std::string& owner_type, const std::string& field) const;

 private:
  struct FieldEntry {
    std::string json_name;
    Handler handler;
  };
  const FieldEntry* Lookup(std::string_view key) const;
  Status DecodeMembers(const Json& object, std::optional<Error>* first_mismatch,
                       const std::string& path_prefix) const;

  std::string type_name_;
  std::vector<FieldEntry> fields_;
};

/// Ready handlers. Scalars: null leaves the field as it was.
ObjectDecoder::Handler StringField(std::string* out);
ObjectDecoder::Handler BoolField(bool* out);
/// Integer literal in range only: "1.5", "1e3" or an overflow is a
/// mismatch reported with the literal ("number 1.5").
ObjectDecoder::Handler Int64Field(int64_t* out);
ObjectDecoder::Handler Int32Field(int32_t* out);
ObjectDecoder::Handler Uint64Field(uint64_t* out);
/// Any number whose magnitude fits a double.
ObjectDecoder::Handler DoubleField(double* out);

/// Nullable fields: null resets them (absent, or an empty list or map).
ObjectDecoder::Handler OptionalStringField(std::optional<std::string>* out);
ObjectDecoder::Handler OptionalBoolField(std::optional<bool>* out);
/// As Int64Field; a mismatch leaves the field as it was.
ObjectDecoder::Handler OptionalInt64Field(std::optional<int64_t>* out);
/// A list is replaced as a whole; a null item is an empty text.
ObjectDecoder::Handler StringListField(std::vector<std::string>* out);
ObjectDecoder::Handler OptionalStringListField(std::optional<std::vector<std::string>>* out);
/// Members are added to the map's existing entries; a null value is an
/// empty text.
ObjectDecoder::Handler StringMapField(std::map<std::string, std::string>* out);
ObjectDecoder::Handler OptionalStringMapField(
    std::optional<std::map<std::string, std::string>>* out);

/// A nested record, decoded through a decoder bound to it; null leaves it
/// as it was, a repeated key decodes into the same record again.
ObjectDecoder::Handler RecordField(ObjectDecoder decoder);

/// The value kept as it is, null included.
ObjectDecoder::Handler JsonField(Json* out);
/// Any JSON value kept as it came; null makes it absent.
ObjectDecoder::Handler OptionalJsonField(std::optional<Json>* out);

/// A record that may be absent, decoded through bind(record): null makes it
/// absent; an object creates it when absent and decodes into it, so a
/// repeated key decodes into the same record again.
template <typename T>
ObjectDecoder::Handler OptionalRecordField(std::optional<T>* out,
                                           std::function<ObjectDecoder(T&)> bind) {
  return [out, bind = std::move(bind)](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
      return Ok();
    }
    if (!value.is_object()) {
      T probe{};
      ctx.Mismatch(value, bind(probe).type_name());
      return Ok();
    }
    if (!out->has_value()) out->emplace();
    return bind(**out).DecodeField(value, ctx);
  };
}

/// A list of records, each decoded through bind(item). The list is
/// replaced as a whole; null empties it; a null item is a default record.
template <typename T>
ObjectDecoder::Handler RecordListField(std::vector<T>* out, std::function<ObjectDecoder(T&)> bind) {
  return [out, bind = std::move(bind)](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->clear();
      return Ok();
    }
    if (!value.is_array()) {
      T probe{};
      ctx.Mismatch(value, "[]" + bind(probe).type_name());
      return Ok();
    }
    out->clear();
    for (const Json& item : value.items()) {
      T record{};
      if (Status st = bind(record).DecodeField(item, ctx); !st.ok()) return st;
      out->push_back(std::move(record));
    }
    return Ok();
  };
}

/// A list that may be absent, each item decoded through bind(item); null
/// makes it absent, an array replaces it, a null item is a default record.
template <typename T>
ObjectDecoder::Handler OptionalRecordListField(std::optional<std::vector<T>>* out,
                                               std::function<ObjectDecoder(T&)> bind) {
  return [out, bind = std::move(bind)](const Json& value, DecodeContext& ctx) -> Status {
    if (value.is_null()) {
      out->reset();
      return Ok();
    }
    if (!value.is_array()) {
      T probe{};
      ctx.Mismatch(value, "[]" + bind(probe).type_name());
      return Ok();
    }
    std::vector<T> items;
    for (const Json& item : value.items()) {
      T record{};
      if (Status st = bind(record).DecodeField(item, ctx); !st.ok()) return st;
      items.push_back(std::move(record));
    }
    *out = std::move(items);
    return Ok();
  };
}

}  // namespace base

#endif  // OBJECTSTORE_BASE_JSON_DECODE_H_
