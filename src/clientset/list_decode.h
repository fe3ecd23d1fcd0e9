#ifndef OBJECTSTORE_CLIENTSET_LIST_DECODE_H_
#define OBJECTSTORE_CLIENTSET_LIST_DECODE_H_

// Decoding of an ObjectStoreList reply while it arrives: the text is taken
// in pieces of any size, each item of the "items" array is decoded as soon
// as its last byte is in and handed on, and only the item being read is
// held. A list of a million instances then costs what one instance costs.
//
// The result (every item, the list's other members, and every error text)
// is what decoding the whole text at once gives
// (apis::objectstore::v1alpha1::DecodeObjectStoreList), with one
// difference in kind: a reply that fails after some items were handed on
// has handed them on. Such a reply still fails, with the same error.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/json_direct.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_decode.h"
#include "kube/rest_client.h"

namespace clientset {

/// Where the items of a list go.
struct ObjectStoreListVisitor {
  /// Each item, in the server's order, as soon as it is decoded; items
  /// that follow a decoding failure are not handed on. An error stops the
  /// listing and is returned as it is.
  std::function<base::Status(apis::objectstore::v1alpha1::ObjectStore&& item)> on_item;
  /// When set, what was handed on can be taken back: it is called before
  /// the items are given again, when a request is repeated or a later
  /// "items" member replaces an earlier one (the later one wins). When
  /// unset, a request that handed on items is never repeated, and a reply
  /// with a second non-empty "items" member fails.
  std::function<void()> on_restart;
};

/// Reads one list reply (see kube::BodyReader for how the REST client
/// drives it).
class ObjectStoreListReader : public kube::BodyReader {
 public:
  explicit ObjectStoreListReader(ObjectStoreListVisitor visitor);

  void Reset() override;
  bool Read(std::string_view in) override;
  bool Committed() const override { return handed_on_ > 0 && !visitor_.on_restart; }

  /// At the end of the text: the decoding's error, else Ok. After Read
  /// returned false: the visitor's error.
  base::Status Finish();
  /// The list's members other than its items; `items` is empty when the
  /// reply had an items array and absent when it had none (or null).
  const apis::objectstore::v1alpha1::ObjectStoreList& list() const { return list_; }

 private:
  enum class State {
    kTopStart,       // before the document's value
    kTopEnd,         // after it: only white space may follow
    kObjectFirst,    // after the top-level '{'
    kBeforeKey,      // after a ',' in the top-level object
    kAfterKey,       // a member's key is read; its ':' comes
    kBeforeValue,    // after the ':'
    kAfterMember,    // a member's value is read
    kArrayFirst,     // after the '[' of the items array (or of a top-level array)
    kBeforeElement,  // after a ',' in that array
    kAfterElement,   // an element is read
    kValue,          // inside a value that is collected whole (see Role)
    kDone,           // a syntax error or a visitor error: the rest is not read
  };
  /// What the collected value is.
  enum class Role { kTop, kKey, kMember, kElement };
  enum class Lexeme { kString, kContainer, kLiteral, kNumber };
  enum class NumberState { kMinus, kZero, kInt, kDot, kFraction, kE, kESign, kExponent };

  /// Consumes what it can of `in` for the value being collected; true
  /// when the value is complete.
  bool Collect(std::string_view& in);
  bool CollectString(std::string_view& in);
  bool CollectContainer(std::string_view& in);
  bool CollectLiteral(std::string_view& in);
  /// False when the number ended before the current byte of `in` (which
  /// then belongs to what follows) and a syntax error was noted when that
  /// byte cannot end it.
  bool CollectNumber(std::string_view& in);
  /// Begins collecting a value whose first byte is `c`.
  void StartValue(char c, Role role);
  void ValueDone();
  void OnMember(base::Json value);
  void OnElement(const base::Json& value);
  void OnItemsArray();
  /// The record the next item is read into, emptied.
  apis::objectstore::v1alpha1::ObjectStore& FreshItem();
  /// Reads an item at the start of `text` by the direct reader (see
  /// apis/objectstore/v1alpha1/json_direct.h); the length read, or 0.
  size_t ReadItemDirect(std::string_view text);
  /// An item read whole from `in` is taken off it and handed on.
  bool ReadItemInPlace(std::string_view& in);
  /// Gives the item read to the visitor.
  void HandOn();
  /// An "items" member begins: items of an earlier one are taken back.
  void TakeBackItems();
  void SyntaxError(base::Error error);
  /// The text has ended: a value it leaves open is finished or found
  /// broken, and a document without its end is a syntax error.
  void EndOfText();
  /// The error the reply fails with, the one reported first when several
  /// were found; empty when none.
  std::optional<base::Error> FirstDecodingError() const;
  void CheckLongValue();
  size_t ValueDepth() const;
  bool Decoding() const { return !hard_error_ && !syntax_error_; }

  ObjectStoreListVisitor visitor_;
  State state_ = State::kTopStart;
  Role role_ = Role::kTop;
  Lexeme lexeme_ = Lexeme::kString;
  std::string value_;           // bytes of the value being collected
  size_t container_depth_ = 0;  // open brackets of a collected container
  bool in_string_ = false;      // inside a string of a collected container
  std::string_view literal_;    // "true", "false" or "null"
  NumberState number_ = NumberState::kMinus;
  size_t next_check_ = 0;  // value_ size at which a malformed value is looked for
  size_t blank_run_ = 0;   // white space read since the last byte of a token

  bool streaming_items_ = false;  // the open array is the items member's
  std::string key_;               // key of the current member
  bool key_is_items_ = false;
  size_t handed_on_ = 0;  // items given to the visitor, since the last restart

  apis::objectstore::v1alpha1::ObjectStoreList list_;
  std::unique_ptr<apis::objectstore::v1alpha1::ObjectStore> item_;  // the item being decoded
  std::unique_ptr<base::ObjectDecoder> item_decoder_;               // bound to *item_
  apis::objectstore::v1alpha1::CapacityMemo capacities_;
  std::optional<base::Error> top_kind_error_;
  std::optional<base::Error> syntax_error_;
  std::optional<base::Error> hard_error_;
  std::optional<base::Error> first_mismatch_;
  std::optional<base::Error> conflict_;
  std::optional<base::Error> visitor_error_;
};

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_LIST_DECODE_H_
