#include "clientset/list_decode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/json_direct.h"
#include "base/json_decode.h"
#include "http/http.h"

namespace clientset {
namespace {

namespace v1 = apis::objectstore::v1alpha1;

// A value held this long is checked for a syntax error before it grows
// further (then at each doubling), so that a malformed reply whose value
// never closes is caught without holding the rest of it.
constexpr size_t kLongValue = size_t{1} << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether the list decoder takes this key as its "items" field (exact,
/// else any letter case, by the decoder's own matching).
bool IsItemsKey(const std::string& key) {
  if (key == "items") return true;
  v1::ObjectStoreList probe;
  base::Json object = base::Json::Object();
  object.Add(key, base::Json::Array());
  std::optional<base::Error> mismatch;
  return v1::ObjectStoreListDecoder(probe).DecodeMembersInto(object, &mismatch).ok() &&
         probe.items.has_value();
}

/// Backslashes right before in[end], counting on into `before` (the bytes
/// that came ahead of `in`) when they reach its start.
size_t BackslashesBefore(std::string_view in, size_t end, const std::string& before) {
  size_t n = 0;
  while (end > 0 && in[end - 1] == '\\') {
    --end;
    ++n;
  }
  if (end == 0) {
    for (auto it = before.rbegin(); it != before.rend() && *it == '\\'; ++it) ++n;
  }
  return n;
}

// Bytes that matter to the bracket count of a container outside strings.
struct Structural {
  bool table[256] = {};
  constexpr Structural() {
    for (unsigned char c : {'"', '{', '}', '[', ']'}) table[c] = true;
  }
};
constexpr Structural kStructural;

}  // namespace

ObjectStoreListReader::ObjectStoreListReader(ObjectStoreListVisitor visitor)
    : visitor_(std::move(visitor)) {}

void ObjectStoreListReader::Reset() {
  if (handed_on_ > 0 && visitor_.on_restart) visitor_.on_restart();
  ObjectStoreListVisitor visitor = std::move(visitor_);
  *this = ObjectStoreListReader(std::move(visitor));
}

void ObjectStoreListReader::SyntaxError(base::Error error) {
  if (!syntax_error_) syntax_error_ = std::move(error);
  state_ = State::kDone;
  std::string().swap(value_);
}

size_t ObjectStoreListReader::ValueDepth() const {
  switch (role_) {
    case Role::kTop:
      return 0;
    case Role::kKey:
    case Role::kMember:
      return 1;
    case Role::kElement:
      return streaming_items_ ? 2 : 1;
  }
  return 0;
}

bool ObjectStoreListReader::Read(std::string_view in) {
  while (!in.empty()) {
    // The outcome is known: the rest of the reply is not read.
    if (state_ == State::kDone) return false;
    if (state_ == State::kValue) {
      if (Collect(in)) ValueDone();
      if (visitor_error_) return false;
      continue;
    }
    if (streaming_items_ && (state_ == State::kArrayFirst || state_ == State::kBeforeElement) &&
        in.front() == '{' && ReadItemInPlace(in)) {
      blank_run_ = 0;
      continue;
    }
    if (IsSpace(in.front())) {
      size_t n = 1;
      while (n < in.size() && IsSpace(in[n])) ++n;
      in.remove_prefix(n);
      blank_run_ += n;
      // White space between values is bounded as a value is (see
      // CheckLongValue): a reply that sends only blanks would otherwise be
      // read for ever.
      if (blank_run_ > http::kMaxBodyBytes) {
        visitor_error_ = base::Errorf("the list reply has more than {} MiB of white space in a row",
                                      http::kMaxBodyBytes >> 20);
        state_ = State::kDone;
        return false;
      }
      continue;
    }
    blank_run_ = 0;
    const char c = in.front();
    in.remove_prefix(1);
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kTopStart:
        if (c == '{') {
          state_ = State::kObjectFirst;
        } else if (c == '[') {
          top_kind_error_ =
              base::Error("json: cannot unmarshal array into value of type ObjectStoreList");
          streaming_items_ = false;
          state_ = State::kArrayFirst;
        } else {
          StartValue(c, Role::kTop);
        }
        break;
      case State::kObjectFirst:
        if (c == '}') {
          state_ = State::kTopEnd;
          break;
        }
        [[fallthrough]];
      case State::kBeforeKey:
        if (c == '"') {
          StartValue(c, Role::kKey);
        } else {
          SyntaxError(base::JsonSyntaxError(b, "looking for beginning of object key string"));
        }
        break;
      case State::kAfterKey:
        if (c == ':') {
          state_ = State::kBeforeValue;
        } else {
          SyntaxError(base::JsonSyntaxError(b, "after object key"));
        }
        break;
      case State::kBeforeValue:
        if (key_is_items_ && c == '[') {
          streaming_items_ = true;
          OnItemsArray();
          state_ = State::kArrayFirst;
        } else {
          StartValue(c, Role::kMember);
        }
        break;
      case State::kAfterMember:
        if (c == ',') {
          state_ = State::kBeforeKey;
        } else if (c == '}') {
          state_ = State::kTopEnd;
        } else {
          SyntaxError(base::JsonSyntaxError(b, "after object key:value pair"));
        }
        break;
      case State::kArrayFirst:
        if (c == ']') {
          state_ = streaming_items_ ? State::kAfterMember : State::kTopEnd;
        } else {
          StartValue(c, Role::kElement);
        }
        break;
      case State::kBeforeElement:
        StartValue(c, Role::kElement);
        break;
      case State::kAfterElement:
        if (c == ',') {
          state_ = State::kBeforeElement;
        } else if (c == ']') {
          state_ = streaming_items_ ? State::kAfterMember : State::kTopEnd;
        } else {
          SyntaxError(base::JsonSyntaxError(b, "after array element"));
        }
        break;
      case State::kTopEnd:
        SyntaxError(base::JsonSyntaxError(b, "after top-level value"));
        break;
      case State::kValue:
      case State::kDone:
        break;
    }
  }
  return !visitor_error_;
}

void ObjectStoreListReader::StartValue(char c, Role role) {
  role_ = role;
  value_.clear();
  next_check_ = kLongValue;
  switch (c) {
    case '"':
      lexeme_ = Lexeme::kString;
      break;
    case '{':
    case '[':
      lexeme_ = Lexeme::kContainer;
      container_depth_ = 1;
      in_string_ = false;
      break;
    case 't':
      lexeme_ = Lexeme::kLiteral;
      literal_ = "true";
      break;
    case 'f':
      lexeme_ = Lexeme::kLiteral;
      literal_ = "false";
      break;
    case 'n':
      lexeme_ = Lexeme::kLiteral;
      literal_ = "null";
      break;
    case '-':
      lexeme_ = Lexeme::kNumber;
      number_ = NumberState::kMinus;
      break;
    case '0':
      lexeme_ = Lexeme::kNumber;
      number_ = NumberState::kZero;
      break;
    default:
      if (IsDigit(c)) {
        lexeme_ = Lexeme::kNumber;
        number_ = NumberState::kInt;
        break;
      }
      SyntaxError(
          base::JsonSyntaxError(static_cast<unsigned char>(c), "looking for beginning of value"));
      return;
  }
  value_.push_back(c);
  state_ = State::kValue;
}

bool ObjectStoreListReader::Collect(std::string_view& in) {
  bool done = false;
  switch (lexeme_) {
    case Lexeme::kString:
      done = CollectString(in);
      break;
    case Lexeme::kContainer:
      done = CollectContainer(in);
      break;
    case Lexeme::kLiteral:
      return CollectLiteral(in);
    case Lexeme::kNumber:
      done = CollectNumber(in);
      break;
  }
  if (!done && value_.size() >= next_check_) CheckLongValue();
  return done;
}

bool ObjectStoreListReader::CollectString(std::string_view& in) {
  size_t from = 0;
  while (true) {
    const void* hit = std::memchr(in.data() + from, '"', in.size() - from);
    if (hit == nullptr) {
      value_.append(in);
      in = {};
      return false;
    }
    const size_t quote = static_cast<size_t>(static_cast<const char*>(hit) - in.data());
    if (BackslashesBefore(in, quote, value_) % 2 == 0) {
      value_.append(in.substr(0, quote + 1));
      in.remove_prefix(quote + 1);
      return true;
    }
    from = quote + 1;
  }
}

bool ObjectStoreListReader::CollectContainer(std::string_view& in) {
  size_t i = 0;
  const size_t n = in.size();
  bool done = false;
  while (i < n) {
    if (in_string_) {
      const void* hit = std::memchr(in.data() + i, '"', n - i);
      if (hit == nullptr) {
        i = n;
        break;
      }
      const size_t quote = static_cast<size_t>(static_cast<const char*>(hit) - in.data());
      i = quote + 1;
      if (BackslashesBefore(in, quote, value_) % 2 == 0) in_string_ = false;
      continue;
    }
    while (i < n && !kStructural.table[static_cast<unsigned char>(in[i])]) ++i;
    if (i == n) break;
    const char c = in[i++];
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++container_depth_;
    } else if (--container_depth_ == 0) {
      done = true;
      break;
    }
  }
  value_.append(in.substr(0, i));
  in.remove_prefix(i);
  return done;
}

bool ObjectStoreListReader::CollectLiteral(std::string_view& in) {
  while (value_.size() < literal_.size()) {
    if (in.empty()) return false;
    const char c = in.front();
    const char want = literal_[value_.size()];
    if (c != want) {
      SyntaxError(base::JsonSyntaxError(
          static_cast<unsigned char>(c),
          "in literal " + std::string(literal_) + " (expecting '" + std::string(1, want) + "')"));
      return false;
    }
    value_.push_back(c);
    in.remove_prefix(1);
  }
  return true;
}

bool ObjectStoreListReader::CollectNumber(std::string_view& in) {
  size_t i = 0;
  const char* failure = nullptr;
  bool done = false;
  for (; i < in.size() && !done && failure == nullptr; ++i) {
    const char c = in[i];
    const bool digit = IsDigit(c);
    const bool exponent = c == 'e' || c == 'E';
    switch (number_) {
      case NumberState::kMinus:
        if (c == '0') {
          number_ = NumberState::kZero;
        } else if (digit) {
          number_ = NumberState::kInt;
        } else {
          failure = "in numeric literal";
        }
        break;
      case NumberState::kZero:
      case NumberState::kInt:
        if (digit && number_ == NumberState::kInt) {
        } else if (c == '.') {
          number_ = NumberState::kDot;
        } else if (exponent) {
          number_ = NumberState::kE;
        } else {
          done = true;
        }
        break;
      case NumberState::kDot:
        if (digit) {
          number_ = NumberState::kFraction;
        } else {
          failure = "after decimal point in numeric literal";
        }
        break;
      case NumberState::kFraction:
        if (digit) {
        } else if (exponent) {
          number_ = NumberState::kE;
        } else {
          done = true;
        }
        break;
      case NumberState::kE:
        if (c == '+' || c == '-') {
          number_ = NumberState::kESign;
        } else if (digit) {
          number_ = NumberState::kExponent;
        } else {
          failure = "in exponent of numeric literal";
        }
        break;
      case NumberState::kESign:
        if (digit) {
          number_ = NumberState::kExponent;
        } else {
          failure = "in exponent of numeric literal";
        }
        break;
      case NumberState::kExponent:
        if (!digit) done = true;
        break;
    }
  }
  // The byte that ended the number, or the offending one, is not part of it.
  if (done || failure != nullptr) --i;
  value_.append(in.substr(0, i));
  in.remove_prefix(i);
  if (failure != nullptr) {
    SyntaxError(base::JsonSyntaxError(static_cast<unsigned char>(in.front()), failure));
    return false;
  }
  return done;
}

void ObjectStoreListReader::CheckLongValue() {
  // One value (an item, or another member) is held whole while it arrives;
  // no real one comes near the bound on a whole reply body, and a value
  // that never ends must not grow the process until it runs out of memory.
  if (value_.size() > http::kMaxBodyBytes) {
    visitor_error_ =
        base::Errorf("a value in the list reply is larger than {} MiB", http::kMaxBodyBytes >> 20);
    state_ = State::kDone;
    std::string().swap(value_);
    return;
  }
  base::Result<base::Json> partial = base::ParseJsonNested(value_, ValueDepth());
  if (!partial.ok() && partial.error().kind() != base::ErrorKind::kUnexpectedEnd) {
    SyntaxError(partial.error());
    return;
  }
  next_check_ = std::min(value_.size() * 2, http::kMaxBodyBytes + 1);
}

void ObjectStoreListReader::ValueDone() {
  switch (role_) {
    case Role::kTop:
      state_ = State::kTopEnd;
      break;
    case Role::kKey:
      state_ = State::kAfterKey;
      break;
    case Role::kMember:
      state_ = State::kAfterMember;
      break;
    case Role::kElement:
      state_ = State::kAfterElement;
      break;
  }
  const bool direct = role_ == Role::kElement && ReadItemDirect(value_) == value_.size();
  base::Result<base::Json> value =
      direct ? base::Json() : base::ParseJsonNested(value_, ValueDepth());
  if (value_.capacity() > kLongValue) {
    std::string().swap(value_);
  } else {
    value_.clear();
  }
  if (direct) {
    HandOn();
    return;
  }
  if (!value.ok()) {
    SyntaxError(value.error());
    return;
  }
  switch (role_) {
    case Role::kTop:
      if (!value->is_null()) {
        top_kind_error_ =
            base::Error("json: cannot unmarshal " + std::string(base::JsonKindName(*value)) +
                        " into value of type ObjectStoreList");
      }
      break;
    case Role::kKey:
      key_ = value->text();
      key_is_items_ = IsItemsKey(key_);
      break;
    case Role::kMember:
      OnMember(std::move(value).value());
      break;
    case Role::kElement:
      OnElement(value.value());
      break;
  }
}

void ObjectStoreListReader::TakeBackItems() {
  if (handed_on_ == 0) return;
  if (visitor_.on_restart) {
    visitor_.on_restart();
    handed_on_ = 0;
    return;
  }
  if (!conflict_) {
    conflict_ = base::Error(
        "the list reply has a second \"items\" member after items of the first were read");
  }
}

void ObjectStoreListReader::OnMember(base::Json value) {
  if (key_is_items_) TakeBackItems();
  if (!Decoding()) return;
  base::Json object = base::Json::Object();
  object.Add(key_, std::move(value));
  base::Status st = v1::ObjectStoreListDecoder(list_).DecodeMembersInto(object, &first_mismatch_);
  if (!st.ok()) hard_error_ = st.error();
}

void ObjectStoreListReader::OnItemsArray() {
  TakeBackItems();
  if (!Decoding()) return;
  base::Json object = base::Json::Object();
  object.Add(key_, base::Json::Array());
  base::Status st = v1::ObjectStoreListDecoder(list_).DecodeMembersInto(object, &first_mismatch_);
  if (!st.ok()) hard_error_ = st.error();
}

void ObjectStoreListReader::OnElement(const base::Json& value) {
  // The elements of a top-level array are read for their syntax only.
  if (!streaming_items_ || !Decoding()) return;
  // One record and one decoder bound to it serve every item: building a
  // decoder per item cost as much as the decoding itself. The texts are
  // the list decoder's own names for the record and its items field.
  static const std::string kListType = "ObjectStoreList";
  static const std::string kItemsField = "items";
  FreshItem();
  if (!item_decoder_) {
    item_decoder_ = std::make_unique<base::ObjectDecoder>(v1::ObjectStoreDecoder(*item_));
  }
  base::Status st = item_decoder_->DecodeElement(value, &first_mismatch_, kListType, kItemsField);
  if (!st.ok()) {
    hard_error_ = st.error();
    return;
  }
  // A reply that already fails hands on nothing more, but its later items
  // are still decoded: an error that stops decoding outranks a mismatch.
  if (first_mismatch_ || conflict_) return;
  HandOn();
}

v1::ObjectStore& ObjectStoreListReader::FreshItem() {
  if (!item_) {
    item_ = std::make_unique<v1::ObjectStore>();
  } else {
    *item_ = v1::ObjectStore{};
  }
  return *item_;
}

size_t ObjectStoreListReader::ReadItemDirect(std::string_view text) {
  // Only while every item so far was handed on: after a mismatch the
  // general path keeps deciding which error the reply ends with.
  if (!v1::kDirectJson || !streaming_items_ || !Decoding() || first_mismatch_ || conflict_) {
    return 0;
  }
  return v1::ReadObjectStoreDirect(text, FreshItem(), capacities_);
}

bool ObjectStoreListReader::ReadItemInPlace(std::string_view& in) {
  // Most items lie whole in one piece of the reply: read there, they are
  // never copied. One that runs past the piece, or that the direct reader
  // does not take, is collected and decoded as any other value.
  const size_t n = ReadItemDirect(in);
  if (n == 0) return false;
  in.remove_prefix(n);
  state_ = State::kAfterElement;
  HandOn();
  return true;
}

void ObjectStoreListReader::HandOn() {
  ++handed_on_;
  base::Status visited = visitor_.on_item(std::move(*item_));
  if (!visited.ok()) {
    visitor_error_ = visited.error();
    state_ = State::kDone;
  }
}

void ObjectStoreListReader::EndOfText() {
  if (state_ == State::kValue) {
    const bool number_ends =
        lexeme_ == Lexeme::kNumber &&
        (number_ == NumberState::kZero || number_ == NumberState::kInt ||
         number_ == NumberState::kFraction || number_ == NumberState::kExponent);
    if (number_ends) {
      ValueDone();
    } else if (lexeme_ == Lexeme::kString || lexeme_ == Lexeme::kContainer) {
      // An unclosed value: its own first error, else the early end.
      base::Result<base::Json> partial = base::ParseJsonNested(value_, ValueDepth());
      if (!partial.ok()) SyntaxError(partial.error());
    }
  }
  if (!syntax_error_ && state_ != State::kTopEnd) {
    SyntaxError(
        base::Error(base::ErrorKind::kUnexpectedEnd, std::string(base::kJsonUnexpectedEnd)));
  }
}

std::optional<base::Error> ObjectStoreListReader::FirstDecodingError() const {
  // As decoding the whole text ranks them: text that is not JSON first,
  // then a top-level value that is not an object, then an error that
  // stopped decoding, then the first value of the wrong type (decoding went
  // on past it), then a second items array that could not take the place
  // of the first.
  for (const std::optional<base::Error>* error :
       {&syntax_error_, &top_kind_error_, &hard_error_, &first_mismatch_, &conflict_}) {
    if (*error) return *error;
  }
  return std::nullopt;
}

base::Status ObjectStoreListReader::Finish() {
  // The visitor's own error ends the reading: nothing after it counts.
  if (visitor_error_) return *visitor_error_;
  EndOfText();
  if (std::optional<base::Error> error = FirstDecodingError()) return *error;
  return base::Ok();
}

}  // namespace clientset
