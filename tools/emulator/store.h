// The emulator's ObjectStore resources: Kubernetes-style create, get, list,
// merge patch and delete, with the provisioning lifecycle applied lazily.
// Each object's JSON text is cached so that a list of many thousands of
// objects is built by concatenation.
#ifndef OBJECTSTORE_TOOLS_EMULATOR_STORE_H_
#define OBJECTSTORE_TOOLS_EMULATOR_STORE_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace emulator {

inline constexpr const char* kGroup = "kesa.zorvik.com";
inline constexpr const char* kVersion = "v1alpha1";
inline constexpr const char* kGroupVersion = "kesa.zorvik.com/v1alpha1";
inline constexpr const char* kResource = "objectstores";

/// An HTTP reply: status, content type and body. A reply computed once and
/// kept (the whole list) is shared instead of copied: at a million
/// instances a copy per request would cost more than sending it.
struct Reply {
  Reply() = default;
  Reply(int status, std::string content_type, std::string body)
      : status(status), content_type(std::move(content_type)), body(std::move(body)) {}
  explicit Reply(std::shared_ptr<const std::string> shared) : shared_body(std::move(shared)) {}

  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::shared_ptr<const std::string> shared_body;  // when set, sent instead of body
};

/// A Kubernetes Status object (failure) as JSON text.
std::string FailureStatus(int code, const std::string& reason, const std::string& message,
                          const nlohmann::ordered_json& details);
Reply StatusReply(int code, const std::string& reason, const std::string& message,
                  const nlohmann::ordered_json& details = nlohmann::ordered_json::object());

struct StoreOptions {
  std::chrono::milliseconds ready_after{0};
  std::string ose_base;      // https://HOST:OSEPORT, endpoints add /ose/<name>
  std::string ose_cert_pem;  // put into spec.cert when a created object has none
};

class Store {
 public:
  explicit Store(StoreOptions options);

  /// Adds `count` ready objects named store-00001... (no spec.cert, to keep lists lean).
  void Seed(int count);

  Reply Create(const std::string& body);
  Reply Get(const std::string& name);
  /// limit 0: everything; otherwise one page, continuing after `continue_token`.
  Reply List(int64_t limit, const std::string& continue_token);
  Reply MergePatch(const std::string& name, const std::string& patch);
  Reply Delete(const std::string& name);

  bool Exists(const std::string& name);
  /// Whether the object exists and has become ready (its adapter then answers).
  bool Ready(const std::string& name);

 private:
  struct Entry {
    // Sorted keys, as a Kubernetes server writes custom resources. Seeded
    // objects start as text only and are parsed when first changed.
    std::optional<nlohmann::json> object;
    std::string text;  // object->dump(), kept in step with object
    std::optional<std::chrono::steady_clock::time_point> ready_at;
  };

  Reply NotFound(const std::string& name) const;
  std::string NextResourceVersion();
  void ApplyDue();  // flips provisioning objects whose time has come; mu_ held
  void MarkReady(const std::string& name, Entry& entry);
  void Refresh(Entry& entry);
  static nlohmann::json& Object(Entry& entry);
  std::string Uid();

  StoreOptions options_;
  std::mutex mu_;
  std::map<std::string, Entry> objects_;
  int64_t resource_version_ = 1;
  int pending_ = 0;                                // objects still provisioning
  std::shared_ptr<const std::string> list_cache_;  // whole-list body, until a change
};

}  // namespace emulator

#endif  // OBJECTSTORE_TOOLS_EMULATOR_STORE_H_
