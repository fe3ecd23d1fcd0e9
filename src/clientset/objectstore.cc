/*
 * Turns typed calls on one API resource into REST requests and decodes the replies. Each operation
 * starts from Request, fills in name, query parameters and body, and then sends. Calls that return
 * one object finish in DoObject, both list calls share Stream, and Watch passes raw events through
 * DecodeEvent. Parameters and object bodies depend on the type registry, so an unregistered type
 * fails before anything is sent. The class keeps only a client and a group version, both fixed at
 * construction, so calls share no changing state here.
 */
#include "clientset/objectstore.h"

#include <chrono>
#include <optional>
#include <typeindex>
#include <utility>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/json.h"
#include "clientset/list_decode.h"
#include "clientset/scheme.h"
#include "kube/meta.h"

namespace clientset {
namespace {

constexpr char kResource[] = "objectstores";

class ObjectStores : public ObjectStoreInterface {
 public:
  explicit ObjectStores(const RestClient& client)
      : client_(client), gv_{client.group(), client.version()} {}

  // The request carries no name of its own; the object's metadata travels only inside the body.
  base::Result<v1alpha1::ObjectStore> Create(const v1alpha1::ObjectStore& object,
                                             const kube::CreateOptions& options) const override {
    RestRequest r = Request("POST");
    if (base::Status st = AddParams(r, options); !st.ok()) return st.error();
    if (base::Status st = SetObjectBody(r, object); !st.ok()) return st.error();
    return DoObject(r);
  }

  base::Result<v1alpha1::ObjectStore> Update(const v1alpha1::ObjectStore& object,
                                             const kube::UpdateOptions& options) const override {
    RestRequest r = Request("PUT");
    r.name = object.metadata.name;
    if (base::Status st = AddParams(r, options); !st.ok()) return st.error();
    if (base::Status st = SetObjectBody(r, object); !st.ok()) return st.error();
    return DoObject(r);
  }

  base::Result<v1alpha1::ObjectStore> UpdateStatus(
      const v1alpha1::ObjectStore& object, const kube::UpdateOptions& options) const override {
    RestRequest r = Request("PUT");
    r.name = object.metadata.name;
    // The whole object is encoded as in Update; only this path segment directs the write to the
    // status.
    r.subresources = {"status"};
    if (base::Status st = AddParams(r, options); !st.ok()) return st.error();
    if (base::Status st = SetObjectBody(r, object); !st.ok()) return st.error();
    return DoObject(r);
  }

  base::Status Delete(const std::string& name, const kube::DeleteOptions& options) const override {
    RestRequest r = Request("DELETE");
    r.name = name;
    // Delete options travel as a JSON body rather than as query parameters, so AddParams and its
    // registry check are not involved.
    r.body = base::EncodeCompact(kube::ToJson(options, gv_)) + "\n";
    base::Result<RestResponse> reply = client_.Do(r);
    if (!reply.ok()) return reply.error();
    return base::Ok();
  }

  // The two option records take different routes: the list options become the query that selects
  // objects, the delete options become the body. No name is set, so the request addresses the
  // collection.
  base::Status DeleteCollection(const kube::DeleteOptions& options,
                                const kube::ListOptions& list_options) const override {
    RestRequest r = Request("DELETE");
    if (base::Status st = AddParams(r, list_options); !st.ok()) return st;
    SetListTimeout(r, list_options);
    r.body = base::EncodeCompact(kube::ToJson(options, gv_)) + "\n";
    base::Result<RestResponse> reply = client_.Do(r);
    if (!reply.ok()) return reply.error();
    return base::Ok();
  }

  base::Result<v1alpha1::ObjectStore> Get(const std::string& name,
                                          const kube::GetOptions& options) const override {
    RestRequest r = Request("GET");
    r.name = name;
    if (base::Status st = AddParams(r, options); !st.ok()) return st.error();
    return DoObject(r);
  }

  // Built on the same streaming path as ListEach, with a visitor that collects the items into a
  // local vector. That vector joins the list only once the whole reply has been read without
  // error.
  base::Result<v1alpha1::ObjectStoreList> List(const kube::ListOptions& options) const override {
    std::vector<v1alpha1::ObjectStore> items;
    ObjectStoreListVisitor collect;
    collect.on_item = [&items](v1alpha1::ObjectStore&& item) {
      items.push_back(std::move(item));
      return base::Ok();
    };
    // A restart delivers the items from the beginning again. Without the clear, three items seen
    // before a restart and five after it would give eight instead of five.
    collect.on_restart = [&items] { items.clear(); };
    v1alpha1::ObjectStoreList list;
    if (base::Status st = Stream(options, collect, &list); !st.ok()) return st.error();
    // An absent items member stays absent, while a present but empty array becomes an empty
    // vector, so callers can tell the two apart.
    if (list.items) list.items = std::move(items);
    list.type_meta = {};
    return list;
  }

  base::Status ListEach(const kube::ListOptions& options, const ObjectStoreListVisitor& visitor,
                        bool* had_items) const override {
    v1alpha1::ObjectStoreList list;
    if (base::Status st = Stream(options, visitor, &list); !st.ok()) return st;
    // Written only on success; after an error the caller's flag keeps its earlier value.
    if (had_items != nullptr) *had_items = list.items.has_value();
    return base::Ok();
  }

  base::Status Watch(const kube::ListOptions& options,
                     const std::function<bool(const ObjectStoreEvent&)>& on_event) const override {
    // The caller's options are const, so the watch flag is set on a copy, whatever value the
    // caller gave it.
    kube::ListOptions watch_options = options;
    watch_options.watch = true;
    RestRequest r = Request("GET");
    if (base::Status st = AddParams(r, watch_options); !st.ok()) return st;
    SetListTimeout(r, options);
    // The callback can only answer whether to go on, so a decoding error or ERROR event is parked
    // here, the stream is stopped with false, and the error is returned once the client's Watch
    // comes back.
    std::optional<base::Error> failure;
    base::Status st = client_.Watch(r, [&](const base::Json& event) {
      base::Result<ObjectStoreEvent> decoded = DecodeEvent(event);
      if (!decoded.ok()) {
        failure = decoded.error();
        return false;
      }
      return on_event(*decoded);
    });
    // A failure of the stream itself takes precedence over a parked event error.
    if (!st.ok()) return st;
    if (failure) return *failure;
    return base::Ok();
  }

  base::Result<v1alpha1::ObjectStore> Patch(
      const std::string& name, const std::string& patch_type, const std::string& data,
      const kube::PatchOptions& options,
      const std::vector<std::string>& subresources) const override {
    RestRequest r = Request("PATCH");
    r.name = name;
    r.subresources = subresources;
    if (base::Status st = AddParams(r, options); !st.ok()) return st.error();
    // The patch bypasses SetObjectBody: it is neither parsed nor labelled with a kind, and no
    // newline is added.
    r.body = data;
    r.content_type = patch_type;
    return DoObject(r);
  }

 private:
  /// Sends the list request and reads its reply item by item; `list`
  /// receives the list's other members.
  base::Status Stream(const kube::ListOptions& options, const ObjectStoreListVisitor& visitor,
                      v1alpha1::ObjectStoreList* list) const {
    RestRequest r = Request("GET");
    if (base::Status st = AddParams(r, options); !st.ok()) return st;
    SetListTimeout(r, options);
    // The reader passes decoded items to the visitor and keeps the rest of the list for the copy
    // below.
    ObjectStoreListReader reader(visitor);
    if (base::Status st = client_.DoStreaming(r, reader); !st.ok()) return st;
    // Finish must follow the last of the body, and its error fails the call too. The output list
    // is assigned only after both steps succeed, although the visitor may already have received
    // items by then.
    if (base::Status st = reader.Finish(); !st.ok()) return st;
    *list = reader.list();
    return base::Ok();
  }

  static RestRequest Request(std::string verb) {
    RestRequest r;
    r.verb = std::move(verb);
    r.resource = kResource;
    return r;
  }

  // Replaces the request's whole parameter set, so it is called once per request. The codec
  // refuses option types that are not registered for this group version.
  template <typename Options>
  base::Status AddParams(RestRequest& r, const Options& options) const {
    base::Result<kube::QueryParams> params = DefaultParameterCodec().EncodeParameters(options, gv_);
    if (!params.ok()) return params.error();
    r.params = std::move(params).value();
    return base::Ok();
  }

  static void SetListTimeout(RestRequest& r, const kube::ListOptions& options) {
    // An unset, zero or negative value leaves the request's timeout untouched; 30 gives a bound of
    // 30 seconds.
    if (options.timeout_seconds && *options.timeout_seconds > 0) {
      r.timeout = std::chrono::seconds(*options.timeout_seconds);
    }
  }

  /// The object labelled with its registered kind in this group version.
  base::Status SetObjectBody(RestRequest& r, const v1alpha1::ObjectStore& object) const {
    // The kind is looked up by C++ type, so the body's label comes from the registry and not from
    // what the caller put in type_meta.
    std::optional<kube::GroupVersionKind> gvk =
        Scheme().KindFor(std::type_index(typeid(v1alpha1::ObjectStore)), gv_);
    if (!gvk)
      return base::Errorf("no kind is registered for the type ObjectStore in {}", gv_.String());
    // Labelling works on a copy because the caller's object must stay unchanged.
    v1alpha1::ObjectStore labelled = object;
    labelled.type_meta.SetGroupVersionKind(*gvk);
    r.body = v1alpha1::EncodeObjectStore(labelled) + "\n";
    return base::Ok();
  }

  // Sends the request and decodes the reply body as one object. Clearing type_meta afterwards
  // gives callers the same empty kind and apiVersion whatever the server sent.
  base::Result<v1alpha1::ObjectStore> DoObject(const RestRequest& r) const {
    base::Result<RestResponse> reply = client_.Do(r);
    if (!reply.ok()) return reply.error();
    base::Result<v1alpha1::ObjectStore> object = v1alpha1::DecodeObjectStore(reply->body);
    if (!object.ok()) return object.error();
    object->type_meta = {};
    return object;
  }

  static base::Result<ObjectStoreEvent> DecodeEvent(const base::Json& event) {
    // Find is reached only for a JSON object; any other value leaves both pointers null and is
    // rejected by the check below.
    const base::Json* type = event.is_object() ? event.Find("type") : nullptr;
    const base::Json* object = event.is_object() ? event.Find("object") : nullptr;
    if (type == nullptr || !type->is_string() || object == nullptr) {
      return base::Error("unable to decode an event from the watch stream: not a watch event");
    }
    // This test must come before the object is decoded, since an ERROR event carries a Status in
    // place of an ObjectStore. Other type texts are passed on without being checked against a
    // list.
    if (type->text() == "ERROR") {
      base::Result<kube::Status> status = kube::StatusFromJson(*object);
      if (!status.ok()) return status.error();
      return base::Error(status->message);
    }
    base::Result<v1alpha1::ObjectStore> decoded = v1alpha1::ObjectStoreFromJson(*object);
    if (!decoded.ok()) {
      return decoded.error().Wrap("unable to decode an event from the watch stream");
    }
    decoded->type_meta = {};
    return ObjectStoreEvent{type->text(), std::move(decoded).value()};
  }

  // Held by value: the copy shares the underlying connection object, so the caller's RestClient
  // need not outlive this one.
  RestClient client_;
  kube::GroupVersion gv_;
};

}  // namespace

std::unique_ptr<ObjectStoreInterface> NewObjectStores(const RestClient& client) {
  return std::make_unique<ObjectStores>(client);
}

}  // namespace clientset
