/*
 * Keeps the emulated resources in a name-sorted map and answers API calls on them with ready JSON
 * text. A created object starts as pending with a due time. No timer flips it: calls that read or
 * change objects first run ApplyDue, which turns due entries ready. Changes go through the parsed
 * form of an entry, then Refresh rewrites its text and drops the cached whole list. Public methods
 * take mu_ themselves and private helpers assume it is held, so a helper must not call a public
 * method: the mutex is not recursive.
 */
#include "store.h"

#include <ctime>
#include <random>

namespace emulator {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// UTC with one-second resolution. gmtime_r fills a local struct, so concurrent callers do not
// share a buffer, and the 20 characters plus terminator fit in buf.
std::string Rfc3339Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

ordered_json NameDetails(const std::string& name) {
  return ordered_json{{"name", name}, {"group", kGroup}, {"kind", kResource}};
}

// Makes a name printable for use as a list token, so "ab" becomes "6162". Iterating as unsigned
// char keeps bytes from 0x80 up from giving a negative index into digits.
std::string HexEncode(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reverses HexEncode and accepts only what it can produce: an odd length, an uppercase digit or
// any other character gives nullopt, which List turns into a 400.
std::optional<std::string> HexDecode(const std::string& s) {
  if (s.size() % 2 != 0) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = val(s[i]), lo = val(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The status of a new object. It has no endpoints yet; MarkReady adds those and replaces both
// members set here.
json ProvisioningStatus() {
  return json{{"certStatus", "Pending"},
              {"conditions", json::array({json{{"type", "Ready"},
                                               {"status", "False"},
                                               {"reason", "Provisioning"},
                                               {"message", "instance is being provisioned"}}})}};
}

}  // namespace

std::string FailureStatus(int code, const std::string& reason, const std::string& message,
                          const ordered_json& details) {
  // ordered_json keeps insertion order, so reason and details land between message and code.
  // Either is left out when empty.
  ordered_json status{{"kind", "Status"},
                      {"apiVersion", "v1"},
                      {"metadata", ordered_json::object()},
                      {"status", "Failure"},
                      {"message", message}};
  if (!reason.empty()) status["reason"] = reason;
  if (!details.empty()) status["details"] = details;
  status["code"] = code;
  return status.dump();
}

Reply StatusReply(int code, const std::string& reason, const std::string& message,
                  const ordered_json& details) {
  // The same code goes into the HTTP status and the body, so the two cannot disagree.
  return Reply{code, "application/json", FailureStatus(code, reason, message, details)};
}

Store::Store(StoreOptions options) : options_(std::move(options)) {}

// One counter serves the whole store, so versions order changes across objects. It starts at 1 and
// is incremented first, which makes the first version handed out "2".
std::string Store::NextResourceVersion() { return std::to_string(++resource_version_); }

std::string Store::Uid() {
  // Each thread seeds its own generator once, so no lock is needed for the random state.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  char buf[40];
  // Lays 128 bits out as a version 4 UUID: the literal 4 is the version digit, and 0x8000 over 14
  // random bits makes the fourth group start with 8, 9, a or b.
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0x0fff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buf;
}

// Parses the text on first use and keeps the result. After changing the returned object, call
// Refresh, or readers go on getting the old text.
nlohmann::json& Store::Object(Entry& entry) {
  if (!entry.object) entry.object = json::parse(entry.text);
  return *entry.object;
}

// Needs entry.object to be set. Resetting the cache drops only the store's reference; a reply
// still holding the old list keeps that string alive.
void Store::Refresh(Entry& entry) {
  entry.text = entry.object->dump();
  list_cache_.reset();
}

Reply Store::NotFound(const std::string& name) const {
  return StatusReply(404, "NotFound",
                     std::string(kResource) + "." + kGroup + " \"" + name + "\" not found",
                     NameDetails(name));
}

// Leaves pending_ to the caller, which must decrement it once per entry flipped. The generation
// stays as it is because the spec has not changed.
void Store::MarkReady(const std::string& name, Entry& entry) {
  json& object = Object(entry);
  json& status = object["status"];
  status["certStatus"] = "Valid";
  status["conditions"] = json::array({json{{"type", "Ready"},
                                           {"status", "True"},
                                           {"reason", "Provisioned"},
                                           {"message", "instance is ready"}}});
  status["oseEndpoint"] = options_.ose_base + "/ose/" + name;
  status["services"] = json{{"s3", json::array({options_.ose_base + "/s3/" + name})}};
  object["metadata"]["resourceVersion"] = NextResourceVersion();
  // An empty ready_at is what marks an entry as ready; Ready and Delete test it.
  entry.ready_at.reset();
  Refresh(entry);
}

void Store::ApplyDue() {
  // Skips the walk over all objects when nothing is provisioning, which keeps calls cheap on a
  // large store.
  if (pending_ == 0) return;
  auto now = Clock::now();
  for (auto& [name, entry] : objects_) {
    if (entry.ready_at && *entry.ready_at <= now) {
      // Changes the entry in place without adding or erasing map nodes, so the loop's iterator
      // stays valid. Entries due together get their versions in name order.
      MarkReady(name, entry);
      --pending_;
    }
  }
}

void Store::Seed(int count) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string created = Rfc3339Now();
  const std::string& ose = options_.ose_base;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "store-%05d", i);
    // Written directly in the sorted-key form json::dump gives, because
    // building a json value per object is too slow for a hundred thousand.
    Entry entry;
    // Keys must stay in alphabetical order at each level to match what dump writes once the object
    // is parsed and changed. The values are inserted without JSON escaping, so ose_base must not
    // contain quotes or backslashes.
    entry.text = std::string("{\"apiVersion\":\"") + kGroupVersion +
                 "\",\"kind\":\"ObjectStore\",\"metadata\":{\"creationTimestamp\":\"" + created +
                 "\",\"generation\":1,\"name\":\"" + name + "\",\"resourceVersion\":\"" +
                 NextResourceVersion() + "\",\"uid\":\"" + Uid() +
                 "\"},\"spec\":{\"capacity\":\"100Gi\",\"enableTLS\":false,"
                 "\"performanceClass\":\"Standard\",\"regionName\":\"region-1\",\"vpcName\":"
                 "\"vpc-1\"},\"status\":{\"certStatus\":\"Valid\",\"conditions\":[{\"message\":"
                 "\"instance is ready\",\"reason\":\"Provisioned\",\"status\":\"True\",\"type\":"
                 "\"Ready\"}],\"oseEndpoint\":\"" +
                 ose + "/ose/" + name + "\",\"services\":{\"s3\":[\"" + ose + "/s3/" + name +
                 "\"]}}}";
    // Zero-padded names rise in map order, so the end hint makes insertion cheap up to
    // store-99999. Beyond that, store-100000 sorts before store-10001 and the hint merely stops
    // helping. A name already present keeps its existing entry. ready_at stays empty, so pending_
    // needs no change.
    objects_.emplace_hint(objects_.end(), name, std::move(entry));
  }
  list_cache_.reset();
}

// Checks the body before taking the lock, so parsing a large request does not hold up others. The
// order of checks decides which error a body with several mistakes gets: version, kind, name,
// spec, then duplicate name.
Reply Store::Create(const std::string& body) {
  json incoming;
  try {
    incoming = json::parse(body);
  } catch (const json::exception& e) {
    return StatusReply(400, "BadRequest",
                       std::string("couldn't get version/kind; json parse error: ") + e.what());
  }
  if (!incoming.is_object()) {
    return StatusReply(400, "BadRequest",
                       "couldn't get version/kind; json parse error: not a JSON object");
  }
  // Separates two cases: a missing or null member gives an empty string, which the checks below
  // accept, while a member of another type gives nullopt and is rejected.
  auto text_member = [&](const json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto api_version = text_member(incoming, "apiVersion");
  auto kind = text_member(incoming, "kind");
  if (!api_version || (!api_version->empty() && *api_version != kGroupVersion)) {
    return StatusReply(400, "BadRequest",
                       "the API version in the data (" +
                           incoming.value("apiVersion", json()).dump() +
                           ") does not match the expected API version (" + kGroupVersion + ")");
  }
  if (!kind || (!kind->empty() && *kind != "ObjectStore")) {
    return StatusReply(400, "BadRequest",
                       "the kind in the data (" + incoming.value("kind", json()).dump() +
                           ") does not match the expected kind (ObjectStore)");
  }
  json metadata = incoming.value("metadata", json::object());
  if (!metadata.is_object()) metadata = json::object();
  // The type is tested first because value() with a string default throws when the member is, say,
  // a number. A name that is not a string is then reported as missing.
  std::string name = metadata.value("name", json("")).is_string()
                         ? metadata.value("name", std::string())
                         : std::string();
  if (name.empty()) {
    const std::string why = "Required value: name or generateName is required";
    ordered_json details{
        {"group", kGroup},
        {"kind", "ObjectStore"},
        {"causes",
         ordered_json::array({ordered_json{
             {"reason", "FieldValueRequired"}, {"message", why}, {"field", "metadata.name"}}})}};
    return StatusReply(
        422, "Invalid",
        std::string("ObjectStore.") + kGroup + " \"\" is invalid: metadata.name: " + why, details);
  }
  // A missing spec becomes an empty object, but an explicit null is returned as null and fails the
  // check below.
  json spec = incoming.value("spec", json::object());
  if (!spec.is_object()) {
    return StatusReply(400, "BadRequest", "spec: expected an object");
  }

  std::lock_guard<std::mutex> lock(mu_);
  ApplyDue();
  if (objects_.count(name) != 0) {
    return StatusReply(409, "AlreadyExists",
                       std::string(kResource) + "." + kGroup + " \"" + name + "\" already exists",
                       NameDetails(name));
  }
  // Drops values the client sent for fields the server assigns. Other metadata, such as labels, is
  // kept.
  for (const char* server_field : {"uid", "resourceVersion", "creationTimestamp", "generation",
                                   "deletionTimestamp", "selfLink", "namespace", "managedFields"}) {
    metadata.erase(server_field);
  }
  metadata["uid"] = Uid();
  metadata["resourceVersion"] = NextResourceVersion();
  metadata["generation"] = 1;
  metadata["creationTimestamp"] = Rfc3339Now();
  if (spec.value("cert", json("")) == json("") && !options_.ose_cert_pem.empty()) {
    spec["cert"] = options_.ose_cert_pem;
  }
  Entry entry;
  // Only metadata and spec are taken from the request; a status or any other top-level member sent
  // by the client is dropped.
  entry.object = json{{"apiVersion", kGroupVersion},
                      {"kind", "ObjectStore"},
                      {"metadata", metadata},
                      {"spec", spec},
                      {"status", ProvisioningStatus()}};
  // Even with a delay of zero the create reply shows the pending status, since the flip happens in
  // a later call's ApplyDue.
  entry.ready_at = Clock::now() + options_.ready_after;
  ++pending_;
  // Must come before the reply is built, as entry.text is empty until now, and the reply must copy
  // the text before the entry is moved into the map.
  Refresh(entry);
  Reply reply{201, "application/json", entry.text};
  objects_[name] = std::move(entry);
  return reply;
}

Reply Store::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  ApplyDue();
  auto it = objects_.find(name);
  if (it == objects_.end()) return NotFound(name);
  return Reply{200, "application/json", it->second.text};
}

bool Store::Exists(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  // Skips ApplyDue because provisioning never changes whether a name exists.
  return objects_.count(name) != 0;
}

bool Store::Ready(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  ApplyDue();
  auto it = objects_.find(name);
  return it != objects_.end() && !it->second.ready_at;
}

Reply Store::List(int64_t limit, const std::string& continue_token) {
  std::shared_ptr<const std::string> cached;
  std::string body;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ApplyDue();
    const std::string head = std::string("{\"apiVersion\":\"") + kGroupVersion + "\",\"items\":[";
    // Only the complete list is cached. Each step that raises resource_version_ also drops the
    // cache before the lock is released, so the version inside the cached text stays current.
    if (limit <= 0 && continue_token.empty()) {
      if (!list_cache_) {
        size_t size = 0;
        // Adds one byte per object for its comma; the 256 extra bytes below cover the head and
        // tail, so the text is built without reallocating.
        for (const auto& [name, entry] : objects_) size += entry.text.size() + 1;
        std::string text;
        text.reserve(size + 256);
        text += head;
        bool first = true;
        for (const auto& [name, entry] : objects_) {
          if (!first) text += ',';
          first = false;
          text += entry.text;
        }
        text += "],\"kind\":\"ObjectStoreList\",\"metadata\":{\"resourceVersion\":\"" +
                std::to_string(resource_version_) + "\"}}";
        list_cache_ = std::make_shared<const std::string>(std::move(text));
      }
      cached = list_cache_;
    } else {
      auto it = objects_.begin();
      if (!continue_token.empty()) {
        auto after = HexDecode(continue_token);
        if (!after) {
          return StatusReply(400, "BadRequest",
                             "continue key is not valid: incorrect encoded start resourceVersion");
        }
        // The token holds the last name sent, not an offset, so paging resumes at the next greater
        // name even if that object has since been deleted.
        it = objects_.upper_bound(*after);
      }
      body = head;
      int64_t taken = 0;
      std::string last;
      // With five objects and a limit of 2, the pages hold 2, 2 and 1 items. The first two carry a
      // token, with 3 and then 1 remaining. A limit of zero or less with a token returns all the
      // rest.
      for (; it != objects_.end() && (limit <= 0 || taken < limit); ++it, ++taken) {
        if (taken > 0) body += ',';
        body += it->second.text;
        last = it->first;
      }
      json meta = json::object();
      // Objects can remain only after the limit stopped the loop, so at least one was taken and
      // last is set. The count walks the remaining map nodes, so its cost grows with what is left.
      if (it != objects_.end()) {
        meta["continue"] = HexEncode(last);
        meta["remainingItemCount"] = static_cast<int64_t>(std::distance(it, objects_.end()));
      }
      meta["resourceVersion"] = std::to_string(resource_version_);
      body += "],\"kind\":\"ObjectStoreList\",\"metadata\":" + meta.dump() + "}";
    }
  }
  // The shared pointer keeps this text alive after the lock is gone, even if a change drops the
  // cache before the reply is sent.
  if (cached) return Reply(std::move(cached));
  return Reply{200, "application/json", std::move(body)};
}

Reply Store::MergePatch(const std::string& name, const std::string& patch_text) {
  json patch;
  try {
    patch = json::parse(patch_text);
  } catch (const json::exception& e) {
    return StatusReply(400, "BadRequest", std::string("error decoding patch: ") + e.what());
  }
  if (!patch.is_object()) {
    return StatusReply(400, "BadRequest", "error decoding patch: not a JSON object");
  }
  std::lock_guard<std::mutex> lock(mu_);
  ApplyDue();
  auto it = objects_.find(name);
  if (it == objects_.end()) return NotFound(name);
  Entry& entry = it->second;
  json& current = Object(entry);
  // Works on a copy because the old object is still needed to compare specs and to restore
  // metadata and status.
  json merged = current;
  // Under JSON merge patch rules a null removes a member, objects merge key by key, and anything
  // else, arrays included, replaces the old value whole.
  merged.merge_patch(patch);
  // A patch that sets spec to null or to a non-object leaves an empty spec instead of failing.
  if (!merged.contains("spec") || !merged["spec"].is_object()) merged["spec"] = json::object();
  // The server owns identity, bookkeeping and status; a patch cannot change them.
  json metadata = merged.value("metadata", json::object());
  if (!metadata.is_object()) metadata = json::object();
  const json& old_meta = current["metadata"];
  for (const char* kept : {"name", "uid", "creationTimestamp", "generation"}) {
    if (old_meta.contains(kept)) metadata[kept] = old_meta[kept];
  }
  // Compares content, not whether the patch mentions spec. Changing capacity from 100Gi to 200Gi
  // takes generation 1 to 2; changing a label, or resending the same capacity, leaves it at 1. The
  // resource version moves in each case.
  if (merged["spec"] != current["spec"]) {
    metadata["generation"] = old_meta.value("generation", 1) + 1;
  }
  metadata["resourceVersion"] = NextResourceVersion();
  merged["metadata"] = metadata;
  merged["apiVersion"] = kGroupVersion;
  merged["kind"] = "ObjectStore";
  merged["status"] = current["status"];
  // Overwrites the object that current and old_meta refer to, so everything needed from them has
  // to be read before this. ready_at is untouched: a patched object that is still pending becomes
  // ready on time.
  entry.object = std::move(merged);
  Refresh(entry);
  return Reply{200, "application/json", entry.text};
}

Reply Store::Delete(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  ApplyDue();
  auto it = objects_.find(name);
  if (it == objects_.end()) return NotFound(name);
  // Read before the erase destroys the entry. A seeded object that was never changed is parsed
  // here just for its uid.
  std::string uid = Object(it->second)["metadata"].value("uid", std::string());
  // Without this, deleting a pending object would leave the count above zero for good, and
  // ApplyDue would walk the whole map on each call.
  if (it->second.ready_at) --pending_;
  objects_.erase(it);
  // No object carries this version, but later lists report it, so a client can see that something
  // changed.
  ++resource_version_;
  list_cache_.reset();
  ordered_json status{
      {"kind", "Status"},
      {"apiVersion", "v1"},
      {"metadata", ordered_json::object()},
      {"status", "Success"},
      {"details", {{"name", name}, {"group", kGroup}, {"kind", kResource}, {"uid", uid}}}};
  return Reply{200, "application/json", status.dump()};
}

}  // namespace emulator
