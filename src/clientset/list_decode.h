#ifndef OBJECTSTORE_CLIENTSET_LIST_DECODE_H_
#define OBJECTSTORE_CLIENTSET_LIST_DECODE_H_

// Decoding of a (possibly very large) ObjectStoreList reply one item at a
// time, so that only the reply text, the records and one item's JSON tree
// are alive at once instead of a tree of the whole reply.

#include <functional>
#include <optional>
#include <string_view>

#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"

namespace clientset {

/// The same result as apis::objectstore::v1alpha1::DecodeObjectStoreList:
/// any text the item-wise path cannot take is decoded by that function,
/// so errors read exactly as it gives them.
base::Result<apis::objectstore::v1alpha1::ObjectStoreList> DecodeObjectStoreListText(
    std::string_view text);

/// The item-wise path alone: nullopt for any text it cannot take
/// (malformed text, a decoding error), which then needs the whole-text
/// decoding.
std::optional<apis::objectstore::v1alpha1::ObjectStoreList> DecodeObjectStoreListItemWise(
    std::string_view text);

/// Hands each item of the reply to `visit`, in order, holding one decoded
/// item at a time. `visit` is reached only once every item is known to
/// decode, so a reply that fails (with DecodeObjectStoreList's error) has
/// visited nothing; the first error `visit` returns stops the walk and is
/// returned unchanged. `had_items` (may be null) tells whether the reply
/// carried an items array at all.
base::Status ForEachObjectStoreListItem(
    std::string_view text,
    const std::function<base::Status(const apis::objectstore::v1alpha1::ObjectStore&)>& visit,
    bool* had_items);

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_LIST_DECODE_H_
