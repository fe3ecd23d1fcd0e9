// The streamed list decoder fed one reply in pieces of random sizes: the
// same items, the same other members and the same error as the text fed
// whole, and as the general decoder of the whole text. The first two bytes
// of an input seed the cuts; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"
#include "clientset/list_decode.h"
#include "fuzz/fuzz_check.h"

namespace {

namespace v1 = apis::objectstore::v1alpha1;

struct Outcome {
  std::optional<std::string> error;
  std::vector<v1::ObjectStore> items;
  v1::ObjectStoreList list;
};

// Cuts `text` where `cuts` says (each a piece length, 0: all that is left).
Outcome Stream(std::string_view text, std::vector<size_t> cuts) {
  Outcome out;
  clientset::ObjectStoreListVisitor visitor;
  visitor.on_item = [&out](v1::ObjectStore&& item) {
    out.items.push_back(std::move(item));
    return base::Ok();
  };
  visitor.on_restart = [&out] { out.items.clear(); };
  clientset::ObjectStoreListReader reader(visitor);
  reader.Reset();
  size_t next = 0;
  while (!text.empty()) {
    size_t n = next < cuts.size() && cuts[next] > 0 ? cuts[next] : text.size();
    ++next;
    n = std::min(n, text.size());
    // As the REST client does: a reader that knows its outcome is fed no more.
    if (!reader.Read(text.substr(0, n))) break;
    text.remove_prefix(n);
  }
  base::Status st = reader.Finish();
  if (!st.ok()) out.error = st.error().message();
  out.list = reader.list();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::minstd_rand cut_source(static_cast<uint32_t>(data[0]) << 8 | data[1]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<size_t> cuts;
  for (size_t left = text.size(); left > 0;) {
    // Mostly short pieces, so that a cut lands inside every kind of token.
    const size_t n = 1 + cut_source() % (cut_source() % 4 == 0 ? 64 : 5);
    cuts.push_back(n);
    left -= std::min(n, left);
  }

  const Outcome whole = Stream(text, {});
  const Outcome pieces = Stream(text, cuts);
  fuzz::Require(pieces.error == whole.error, "the error does not depend on the cuts");
  if (!whole.error) {
    fuzz::Require(pieces.items == whole.items, "the items do not depend on the cuts");
    fuzz::Require(pieces.list == whole.list, "the other members do not depend on the cuts");
  }

  base::Result<v1::ObjectStoreList> general = v1::DecodeObjectStoreList(text);
  if (!general.ok()) {
    fuzz::Require(whole.error == general.error().message(), "the error is the general decoder's");
    return 0;
  }
  fuzz::Require(!whole.error, "what the general decoder takes is taken");
  fuzz::Require(whole.items == general->items.value_or(std::vector<v1::ObjectStore>{}),
                "the items are the general decoder's");
  // The reader's list holds no items, only whether there was an array.
  v1::ObjectStoreList rest = *general;
  if (rest.items) rest.items->clear();
  fuzz::Require(whole.list == rest, "the other members are the general decoder's");
  return 0;
}
