/*
 * Turns JSON text into creation and certificate-change requests, checks them, and carries them to
 * the API server through a typed clientset. Decoding, validating and sending are separate steps: a
 * decoder accepts a request with missing fields, and the sending methods do not check again, so a
 * caller that wants the field rules enforced runs Validate in between. A client is built from a
 * loaded configuration and keeps the clientset and a copy of the bearer token. Server failures
 * come back wrapped with the operation that failed.
 */
#include "objectstore/clients/eas_client.h"

#include <utility>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/json.h"
#include "base/json_decode.h"
#include "base/text_format.h"
#include "clientset/scheme.h"
#include "kube/options.h"
#include "kube/rest_config.h"

namespace objectstore::clients {

// Stops at the first failure, so the order of the tests decides which message a request with
// several problems gets.
base::Status CreateObjectStoreRequest::Validate() const {
  if (name.empty()) return base::Error("missing required field: name");
  if (spec.region_name.empty()) return base::Error("missing required field: regionName");
  if (spec.vpc_name.empty()) return base::Error("missing required field: vpcName");
  // The sign separates two messages: a capacity of -1 is rejected as not positive, while 0 is
  // reported as a missing field.
  const int sign = spec.capacity.Sign();
  if (sign < 0) return base::Error("capacity must be a positive quantity");
  if (sign == 0) return base::Error("missing required field: capacity");
  const std::string& pc = spec.performance_class;
  if (pc.empty()) return base::Error("missing required field: performanceClass");
  // The comparison is exact, so "small" in lower case is rejected.
  if (pc != v1alpha1::kPerformanceClassSmall && pc != v1alpha1::kPerformanceClassStandard &&
      pc != v1alpha1::kPerformanceClassLarge) {
    return base::Error("performanceClass must be Small, Standard, or Large (got " +
                       base::Quote(pc) + ")");
  }
  // Certificate fields matter only with TLS on; with it off, they may be empty or filled in and
  // still pass.
  if (spec.enable_tls && (spec.cert.empty() || spec.key.empty())) {
    return base::Error("cert and key are required when enableTLS is true");
  }
  return base::Ok();
}

base::Result<CreateObjectStoreRequest> DecodeCreateObjectStoreRequest(std::string_view text) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  CreateObjectStoreRequest request;
  base::ObjectDecoder d("CreateObjectStoreRequest");
  // The decoder writes through pointers into the local request, which therefore has to outlive the
  // Decode call.
  d.Field("name", base::StringField(&request.name));
  v1alpha1::AddObjectStoreSpecFields(d, request.spec);
  if (base::Status st = d.Decode(*json); !st.ok()) return st.error();
  return request;
}

base::Status UpdateObjectStoreRequest::Validate() const {
  // Both empty is tested first to give it its own message; the next test then catches exactly one
  // being empty.
  if (cert.empty() && key.empty())
    return base::Error("at least one of cert or key must be provided");
  if (cert.empty() || key.empty()) return base::Error("cert and key must be provided together");
  return base::Ok();
}

base::Result<UpdateObjectStoreRequest> DecodeUpdateObjectStoreRequest(std::string_view text) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  UpdateObjectStoreRequest request;
  base::ObjectDecoder d("UpdateObjectStoreRequest");
  d.Field("cert", base::StringField(&request.cert)).Field("key", base::StringField(&request.key));
  if (base::Status st = d.Decode(*json); !st.ok()) return st.error();
  return request;
}

base::Result<std::string> EncodeUpdatePatch(const UpdateObjectStoreRequest& request) {
  // Keys are added in alphabetical order: "cert" before "key".
  base::Json inner = base::Json::Object();
  // In a merge patch an absent member leaves the stored value alone, whereas an empty string would
  // overwrite it. With both empty the result is {"spec":{}}.
  if (!request.cert.empty()) inner.Add("cert", base::Json::String(request.cert));
  if (!request.key.empty()) inner.Add("key", base::Json::String(request.key));
  base::Json patch = base::Json::Object();
  patch.Add("spec", std::move(inner));
  return base::TryEncodeCompact(patch);
}

base::Result<EASClient> EASClient::New(const kube::LoadEnvironment& where) {
  return FromConfig(kube::LoadDefaultRestConfig(where));
}

// The configuration is only read, so a caller can keep one loaded result and build several clients
// from it.
base::Result<EASClient> EASClient::FromConfig(const base::Result<kube::RestConfig>& config) {
  if (!config.ok()) return config.error().Wrap("error loading kubeconfig");
  base::Result<clientset::Clientset> cs = clientset::Clientset::NewForConfig(*config);
  if (!cs.ok()) return cs.error().Wrap("error creating clientset");
  EASClient client;
  // Copies of the client share this one clientset.
  client.clientset_ = std::make_shared<clientset::Clientset>(std::move(cs).value());
  client.token_ = config->bearer_token;
  return client;
}

base::Status EASClient::CreateObjectStore(const CreateObjectStoreRequest& request) const {
  v1alpha1::ObjectStore object;
  object.type_meta.kind = "ObjectStore";
  object.type_meta.api_version = "kesa.zorvik.com/v1alpha1";
  object.metadata.name = request.name;
  object.spec = request.spec;
  // The object the server returns is used only to tell success from failure.
  base::Result<v1alpha1::ObjectStore> created =
      clientset_->KesaV1alpha1().ObjectStores()->Create(object, kube::CreateOptions{});
  if (!created.ok()) {
    return created.error().Wrap("failed to create objectstore " + base::Quote(request.name));
  }
  return base::Ok();
}

base::Status EASClient::UpdateObjectStore(const std::string& name,
                                          const UpdateObjectStoreRequest& request) const {
  base::Result<std::string> patch = EncodeUpdatePatch(request);
  if (!patch.ok()) return patch.error().Wrap("failed to marshal patch");
  // A request holding only a cert is sent as it is and changes just that member.
  base::Result<v1alpha1::ObjectStore> patched = clientset_->KesaV1alpha1().ObjectStores()->Patch(
      name, clientset::kMergePatchType, *patch, kube::PatchOptions{});
  if (!patched.ok())
    return patched.error().Wrap("failed to update objectstore " + base::Quote(name));
  return base::Ok();
}

base::Status EASClient::DeleteObjectStore(const std::string& name) const {
  return clientset_->KesaV1alpha1()
      .ObjectStores()
      ->Delete(name, kube::DeleteOptions{})
      .Wrap("failed to delete objectstore " + base::Quote(name));
}

base::Status EASClient::ForEachObjectStore(
    const std::function<base::Status(const v1alpha1::ObjectStore&)>& visit, bool* had_items,
    const std::function<void()>& restart) const {
  // Listing failures are wrapped; the visitor's own errors are not.
  bool visit_failed = false;
  // ListEach reports its own failures and the visitor's through one status, so a flag records
  // which it was. If the visitor rejects the third item, its error is returned as is; if the
  // connection drops after that item was accepted, the flag is false and the error is wrapped.
  clientset::ObjectStoreListVisitor visitor;
  visitor.on_item = [&](v1alpha1::ObjectStore&& item) {
    // The visitor gets a reference to an item that is not kept here, so it must copy whatever it
    // needs later.
    base::Status visited = visit(item);
    visit_failed = !visited.ok();
    return visited;
  };
  visitor.on_restart = restart;
  base::Status st =
      clientset_->KesaV1alpha1().ObjectStores()->ListEach(kube::ListOptions{}, visitor, had_items);
  if (!st.ok() && !visit_failed) return st.error().Wrap("failed to list objectstores");
  return st;
}

base::Result<v1alpha1::ObjectStore> EASClient::GetObjectStore(const std::string& name) const {
  // Wrap is applied without testing the result first; a found object passes through and only an
  // error gains the prefix.
  return clientset_->KesaV1alpha1()
      .ObjectStores()
      ->Get(name, kube::GetOptions{})
      .Wrap("failed to get objectstore " + base::Quote(name));
}

}  // namespace objectstore::clients
