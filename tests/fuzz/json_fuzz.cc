// The JSON parser against nlohmann-json: both take or both refuse a text,
// and what both take decodes to the same value. The differences the
// program's rules make on purpose are allowed: a malformed UTF-8 byte or a
// lone surrogate escape in a string reads as U+FFFD (nlohmann refuses
// them), a number past a double's range is kept as its literal (nlohmann
// refuses it), a leading byte-order mark or a NUL byte is refused (nlohmann
// skips the one and stops at the other), and every duplicate key is kept in
// order (nlohmann keeps the last, as the program's look-up does).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz/fuzz_check.h"

namespace {

using nlohmann::json;

bool SameValue(const base::Json& ours, const json& ref) {
  switch (ours.kind()) {
    case base::Json::Kind::kNull:
      return ref.is_null();
    case base::Json::Kind::kBool:
      return ref.is_boolean() && ref.get<bool>() == ours.bool_value();
    case base::Json::Kind::kString:
      return ref.is_string() && ref.get_ref<const std::string&>() == ours.text();
    case base::Json::Kind::kNumber: {
      // The literal as we cut it out must be the number nlohmann read there.
      if (!ref.is_number()) return false;
      json alone = json::parse(ours.text(), nullptr, false);
      return !alone.is_discarded() && alone == ref;
    }
    case base::Json::Kind::kArray: {
      if (!ref.is_array() || ref.size() != ours.items().size()) return false;
      for (size_t i = 0; i < ours.items().size(); ++i) {
        if (!SameValue(ours.items()[i], ref[i])) return false;
      }
      return true;
    }
    case base::Json::Kind::kObject: {
      if (!ref.is_object()) return false;
      size_t distinct = 0;
      for (size_t i = 0; i < ours.members().size(); ++i) {
        const std::string& key = ours.members()[i].first;
        if (ours.Find(key) != &ours.members()[i].second) continue;  // a later one wins
        ++distinct;
        auto it = ref.find(key);
        if (it == ref.end() || !SameValue(ours.members()[i].second, *it)) return false;
      }
      return distinct == ref.size();
    }
  }
  return false;
}

// What nlohmann refuses and the program's rules take on purpose.
bool AllowedRefusal(const json::exception& e) {
  const std::string_view what = e.what();
  return what.find("ill-formed UTF-8") != std::string_view::npos ||
         what.find("surrogate") != std::string_view::npos ||
         what.find("number overflow") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<base::Json> ours = base::ParseJson(text);
  // nlohmann skips a leading byte-order mark and stops at a NUL byte; a
  // JSON text has neither.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) {
    fuzz::Require(!ours.ok(), "a byte-order mark or a NUL byte is refused");
    return 0;
  }
  json ref;
  try {
    ref = json::parse(text);
  } catch (const json::exception& e) {
    fuzz::Require(!ours.ok() || AllowedRefusal(e), "what nlohmann refuses is refused");
    return 0;
  }
  fuzz::Require(ours.ok(), "what nlohmann takes is taken");
  fuzz::Require(SameValue(*ours, ref), "the value is nlohmann's");
  // The encoders write what reads back as the same value.
  base::Result<base::Json> again = base::ParseJson(base::EncodeCompact(*ours));
  fuzz::Require(again.ok() && *again == *ours, "compact text reads back");
  again = base::ParseJson(base::EncodeIndent(*ours));
  fuzz::Require(again.ok() && *again == *ours, "indented text reads back");
  return 0;
}
