#include "objectstore/instance/completion.h"

#include <memory>
#include <utility>

#include "base/file.h"
#include "clientset/list_decode.h"
#include "clientset/objectstore.h"
#include "kube/rest_config.h"

namespace objectstore::instance {

namespace {

using Clock = std::chrono::steady_clock;

// What is left of the time until `deadline`, in whole milliseconds (a
// request bound of 0 would mean none).
std::chrono::milliseconds Left(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

}  // namespace

base::Result<std::vector<std::string>> ListInstanceNames(const clients::ClientFactory& factory,
                                                         std::chrono::milliseconds bound) {
  // One deadline for everything the user waits for: the kubeconfig, the
  // credential plugin (bounded by the configuration's time-out) and the
  // request, which gets only what the plugin left.
  const Clock::time_point deadline = Clock::now() + bound;
  // A factory made by hand may leave the tailored form out: no names then.
  if (!factory.tailored_eas) return base::Error("the client factory cannot bound a client");
  // The kubeconfig and the files it names may be FIFOs nobody writes: every
  // local read made while the client is built ends by the deadline too.
  const base::ReadDeadlineScope reads_in_time(deadline);
  base::Result<clients::EASClient> client =
      factory.tailored_eas([deadline](kube::RestConfig& config) -> base::Status {
        config.timeout = Left(deadline);
        // No second try: the deadline would hold, but a pause for the
        // server's Retry-After, or a second after a broken connection, is
        // time the shell spends waiting for names. With a single request
        // the rate limiter, new and full, never makes it wait either.
        config.max_retries = 0;
        if (config.timeout.count() <= 0) return base::Error("name completion ran out of time");
        return base::Ok();
      });
  if (!client.ok()) return client.error();
  const std::chrono::milliseconds left = Left(deadline);
  if (left.count() <= 0) return base::Error("name completion ran out of time");
  // The request `instance list` sends, its items decoded one at a time as
  // they arrive so a long list costs little more than its reply text.
  std::vector<std::string> names;
  clientset::ObjectStoreListVisitor visitor;
  visitor.on_item = [&names](apis::objectstore::v1alpha1::ObjectStore&& o) {
    names.push_back(std::move(o.metadata.name));
    return base::Ok();
  };
  visitor.on_restart = [&names] { names.clear(); };
  std::unique_ptr<clientset::ObjectStoreInterface> stores =
      clientset::NewObjectStores(client->Clientset().KesaV1alpha1().RESTClient().WithTimeout(left));
  base::Status st = stores->ListEach(kube::ListOptions{}, visitor);
  if (!st.ok()) return st.error();
  return names;
}

bool IsCompletableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxObjectNameLength) return false;
  // Dot-separated labels of lower-case letters, digits and '-', each
  // beginning and ending with a letter or digit.
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  char prev = '.';
  for (char c : name) {
    if (c == '.') {
      if (!alnum(prev)) return false;
    } else if (c == '-') {
      if (prev == '.') return false;
    } else if (!alnum(c)) {
      return false;
    }
    prev = c;
  }
  return alnum(prev);
}

cli::CompletionFunc InstanceNameCompletion(clients::ClientFactory factory) {
  return [factory = std::move(factory)](cli::Command&, const std::vector<std::string>& args,
                                        std::string_view to_complete) {
    cli::Completions out;
    if (!args.empty()) return out;  // the one name is already there
    base::Result<std::vector<std::string>> names = ListInstanceNames(factory, kNameCompletionBound);
    if (!names.ok()) return out;
    for (std::string& name : *names) {
      if (IsCompletableName(name) && name.starts_with(to_complete)) {
        out.candidates.push_back(std::move(name));
      }
    }
    return out;
  };
}

}  // namespace objectstore::instance
