/*
 * Answers the requests of three emulated API servers through one Emulator object. Install sends
 * the requests to Handle, which records them, applies a matching fault or calls Eas, Ose or Cloud,
 * and then sends the Reply, compressed if it is large and the client accepts that. Paths under
 * /_emulator/ on the eas server go to Admin instead, which reads the record and sets the faults,
 * OSE data and version that the other handlers use. Handlers run on several threads, so this
 * changeable state is guarded by mu_; the object stores themselves live in Store.
 */
#include "servers.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace emulator {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Upper limit of the request record; beyond it the oldest entry is dropped, so a long run does not
// grow without end.
constexpr size_t kMaxRecorded = 200000;
// Compared as a whole string in Cloud, so even "application/json; version=40.0", with a space,
// does not match.
constexpr const char* kCloudMediaType = "application/json;version=40.0";
constexpr const char* kCloudPrefix = "/api/extension/trevanic/kesa-terlo";
constexpr const char* kProjectHeader = "X-ZORVIK-NIMBAR-PROJECT-CONTEXT";

// These names appear in the request record and are what a fault's "server" field is compared with,
// so the check in Admin must list the same three.
const char* ServerName(Server s) {
  switch (s) {
    case Server::kEas:
      return "eas";
    case Server::kOse:
      return "ose";
    case Server::kCloud:
      return "cloud";
  }
  return "";
}

// A string shorter than the prefix does not match, and an empty prefix matches everything.
// TakeFault relies on the latter for faults without a path_prefix.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 may have.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// ordered_json keeps keys in the order they were added, so the replies have a stable, readable
// layout.
Reply JsonReply(int status, const ordered_json& body) {
  return Reply{status, "application/json", body.dump()};
}

// The error shape of the OSE, cloud and admin endpoints; the extension API uses StatusReply
// instead.
Reply ErrorJson(int status, const std::string& message) {
  return JsonReply(status, ordered_json{{"error", message}});
}

Reply EasNotFound() {
  return StatusReply(404, "NotFound", "the server could not find the requested resource");
}

Reply EasMethodNotAllowed() {
  return StatusReply(405, "MethodNotAllowed",
                     "the server does not allow this method on the requested resource");
}

ordered_json GroupVersionRef() {
  return ordered_json{{"groupVersion", kGroupVersion}, {"version", kVersion}};
}

// Shared by /apis and the group's own path, so both describe the group alike. There is one
// version, which is therefore also the preferred one.
ordered_json GroupEntry() {
  return ordered_json{{"name", kGroup},
                      {"versions", ordered_json::array({GroupVersionRef()})},
                      {"preferredVersion", GroupVersionRef()}};
}

// The core group version's resources: one, which the emulator announces
// but does not serve (no verbs). kubectl keeps discovery on disk only when
// no group version comes back empty; with an empty core list it would ask
// again on every run, four more requests each time.
ordered_json CoreResources() {
  return ordered_json::array({ordered_json{{"name", "namespaces"},
                                           {"singularName", "namespace"},
                                           {"namespaced", false},
                                           {"kind", "Namespace"},
                                           {"verbs", ordered_json::array()}}});
}

// Splits "a/b/c" into its segments.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test is <= so that a trailing slash yields a last empty segment: "a/" gives "a" and "",
  // and "/a" gives "" and "a". An empty path gives one empty segment.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

Emulator::Emulator(Settings settings, Store& store)
    : settings_(std::move(settings)), store_(store) {
  // What a GET of internal-config returns until a PUT replaces the whole document.
  internal_config_ = ordered_json{{"instancesPerCluster", 10}};
}

// Registers one handler for all paths, so routing is done by the code below and not by the
// library. The handler captures `this`, so the Emulator must outlive the server's last request.
// httplib also passes HEAD requests to the Get handler with req.method still "HEAD", so the tests
// for "GET" below do not accept them.
void Emulator::Install(httplib::Server& http, Server server) {
  auto handler = [this, server](const httplib::Request& req, httplib::Response& res) {
    Handle(server, req, res);
  };
  const std::string any = ".*";
  http.Get(any, handler);
  http.Post(any, handler);
  http.Put(any, handler);
  http.Patch(any, handler);
  http.Delete(any, handler);
  http.Options(any, handler);
}

// An exact, case-sensitive comparison: "bearer" in lower case is refused, and a missing header
// reads as an empty string, which cannot match.
bool Emulator::Authorized(const httplib::Request& req) const {
  return req.get_header_value("Authorization") == "Bearer " + settings_.token;
}

// Must run before TakeAcceptsGzip, which removes Accept-Encoding from the request; the record
// would otherwise lack a header that the client sent.
void Emulator::Record(Server server, const httplib::Request& req) {
  ordered_json headers = ordered_json::object();
  for (const auto& [name, value] : req.headers) {
    // httplib adds the peer and local addresses as pseudo headers.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    // Lower-case names let a test look up a header whatever case the client used. Headers sent
    // twice, such as X-A and x-a, become one entry with the values joined by ", ".
    std::string key = Lower(name);
    if (headers.contains(key)) {
      headers[key] = headers[key].get<std::string>() + ", " + value;
    } else {
      headers[key] = value;
    }
  }
  // `target` includes the query string, which `path` does not, so the record shows parameters such
  // as limit too.
  ordered_json entry{{"server", ServerName(server)},
                     {"method", req.method},
                     {"path", req.target},
                     {"headers", headers},
                     {"body", req.body}};
  // Taken only once the entry is complete, so copying a large body does not hold up other
  // requests.
  std::lock_guard<std::mutex> lock(mu_);
  requests_.push_back(std::move(entry));
  if (requests_.size() > kMaxRecorded) requests_.pop_front();
}

// Finds the first fault, in the order they were added, that fits the request, and uses up one of
// its counts. An empty server or method fits all. The prefix is compared with the target, so it
// may reach into the query string.
std::optional<Fault> Emulator::TakeFault(Server server, const httplib::Request& req) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->server.empty() && it->server != ServerName(server)) continue;
    if (!it->method.empty() && it->method != req.method) continue;
    if (!StartsWith(req.target, it->path_prefix)) continue;
    // Copied first, because the erase below would destroy the original.
    Fault fault = *it;
    // A fault with count 2 serves two requests: the first leaves 1, the second reaches 0 and
    // removes it. One added with count 0 or less is not counted down and stays until the faults
    // are cleared. Returning right after the erase also avoids using the invalid iterator.
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

void Emulator::Handle(Server server, const httplib::Request& req, httplib::Response& res) {
  Reply reply;
  bool accepts_gzip = false;
  // Admin requests are neither recorded nor subject to faults, so a test can still read the record
  // and clear the faults while a fault matches every path.
  if (server == Server::kEas && StartsWith(req.path, "/_emulator/")) {
    accepts_gzip = TakeAcceptsGzip(req);
    reply = Authorized(req) ? Admin(req) : StatusReply(401, "Unauthorized", "Unauthorized");
  } else {
    Record(server, req);
    accepts_gzip = TakeAcceptsGzip(req);
    std::optional<Fault> fault = TakeFault(server, req);
    // Sleeps after TakeFault has released mu_, so only this request is held up. A fault with a
    // delay but status 0 goes on to the normal answer, just later.
    if (fault && fault->delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    }
    // A fault with a status replaces the reply entirely: it is sent before the token is checked
    // and is not compressed.
    if (fault && fault->status != 0) {
      res.status = fault->status;
      for (const auto& [k, v] : fault->headers) res.set_header(k, v);
      res.set_content(fault->body, fault->content_type);
      return;
    }
    switch (server) {
      case Server::kEas:
        reply = Eas(req);
        break;
      case Server::kOse:
        reply = Ose(req);
        break;
      case Server::kCloud:
        reply = Cloud(req);
        break;
    }
  }
  res.status = reply.status;
  // Only the exact type "application/json" qualifies, so successful cloud replies, which have
  // their own media type, stay plain. The limit itself is still plain: 131072 bytes are sent as
  // they are, 131073 are compressed.
  const bool compress =
      accepts_gzip && reply.content_type == "application/json" &&
      (reply.shared_body ? reply.shared_body->size() : reply.body.size()) > kCompressAbove;
  if (compress) res.set_header("Content-Encoding", "gzip");
  // Only a reply's own body is compressed here; a shared one goes through the cache below, which
  // keeps the result for the next request.
  if (compress && !reply.shared_body) reply.body = Gzip(reply.body);
  if (reply.shared_body) {
    // Sent straight from the shared text (or its compressed form, made
    // once) in large slices, never copied whole.
    std::shared_ptr<const std::string> text =
        compress ? gzip_cache_.Of(reply.shared_body) : std::move(reply.shared_body);
    // The length is that of the text really sent, compressed or not. The lambda holds its own
    // shared_ptr, so the text stays alive until the last slice is out, even if its other owners
    // have let go of it by then.
    res.set_content_provider(text->size(), reply.content_type,
                             [text](size_t offset, size_t length, httplib::DataSink& sink) {
                               // The library calls again with a larger offset until all is sent: a
                               // text of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
                               constexpr size_t kSlice = size_t{1} << 20;
                               return sink.write(text->data() + offset, std::min(length, kSlice));
                             });
    return;
  }
  res.set_content(std::move(reply.body), reply.content_type);
}

Reply Emulator::Eas(const httplib::Request& req) {
  // Checked before the path, so a wrong token gets 401 even for paths that do not exist.
  if (!Authorized(req)) return StatusReply(401, "Unauthorized", "Unauthorized");
  const std::string& path = req.path;
  const std::string base = std::string("/apis/") + kGroupVersion;
  if (path == base + "/serviceinfos") {
    return req.method == "GET" ? ServiceInfos() : EasMethodNotAllowed();
  }
  if (path == base + "/" + kResource) {
    if (req.method == "GET") {
      // Stays 0 when the request names no limit; a missing "continue" likewise reaches the store
      // as an empty string.
      int64_t limit = 0;
      if (req.has_param("limit")) {
        try {
          limit = std::stoll(req.get_param_value("limit"));
        } catch (const std::exception&) {
          return StatusReply(400, "BadRequest", "invalid limit");
        }
      }
      return store_.List(limit, req.get_param_value("continue"));
    }
    if (req.method == "POST") return store_.Create(req.body);
    return EasMethodNotAllowed();
  }
  if (StartsWith(path, base + "/" + kResource + "/")) {
    // Skips the base, a slash, the resource name and another slash. With base "/apis/g/v1" and
    // resource "objs" that is 10 + 1 + 4 + 1 = 16 characters, so "/apis/g/v1/objs/a" leaves "a".
    std::string name = path.substr(base.size() + 1 + std::string(kResource).size() + 1);
    // A bare trailing slash leaves an empty name, and a further slash would mean a subresource;
    // neither is served.
    if (name.empty() || name.find('/') != std::string::npos) return EasNotFound();
    if (req.method == "GET") return store_.Get(name);
    if (req.method == "DELETE") return store_.Delete(name);
    if (req.method == "PATCH") {
      std::string type = req.get_header_value("Content-Type");
      // Parameters after ';' are ignored, so "application/merge-patch+json; charset=utf-8" is
      // accepted. Without a ';' the find yields npos and substr keeps the whole value.
      if (type.substr(0, type.find(';')) != "application/merge-patch+json") {
        return StatusReply(415, "UnsupportedMediaType",
                           "the body of the request was in an unknown format - accepted media "
                           "types include: application/merge-patch+json");
      }
      return store_.MergePatch(name, req.body);
    }
    return EasMethodNotAllowed();
  }
  if (req.method != "GET") return EasNotFound();
  return Discovery(path);
}

// Serves the fixed documents from which kubectl learns the server's version, groups and resources.
// The caller has already checked the token and the method.
Reply Emulator::Discovery(const std::string& path) {
  if (path == "/version") {
    return JsonReply(200, ordered_json{{"major", "1"},
                                       {"minor", "32"},
                                       {"gitVersion", "v1.32.0"},
                                       {"gitCommit", ""},
                                       {"gitTreeState", "clean"},
                                       {"buildDate", "2025-01-01T00:00:00Z"},
                                       {"goVersion", ""},
                                       {"compiler", "gc"},
                                       {"platform", "linux/amd64"}});
  }
  if (path == "/api") {
    std::string address = settings_.host + ":" + std::to_string(settings_.eas_port);
    return JsonReply(
        200, ordered_json{{"kind", "APIVersions"},
                          {"versions", {"v1"}},
                          {"serverAddressByClientCIDRs",
                           ordered_json::array({ordered_json{{"clientCIDR", "0.0.0.0/0"},
                                                             {"serverAddress", address}}})}});
  }
  if (path == "/api/v1") {
    return JsonReply(200, ordered_json{{"kind", "APIResourceList"},
                                       {"groupVersion", "v1"},
                                       {"resources", CoreResources()}});
  }
  if (path == "/apis") {
    return JsonReply(200, ordered_json{{"kind", "APIGroupList"},
                                       {"apiVersion", "v1"},
                                       {"groups", ordered_json::array({GroupEntry()})}});
  }
  if (path == std::string("/apis/") + kGroup) {
    ordered_json group{{"kind", "APIGroup"}, {"apiVersion", "v1"}};
    // Copies the fields of the shared entry to the top level, after kind and apiVersion, which the
    // list form in /apis does not carry per group.
    for (auto& [k, v] : GroupEntry().items()) group[k] = v;
    return JsonReply(200, group);
  }
  if (path == std::string("/apis/") + kGroupVersion) {
    // Clients such as kubectl decide from these verbs what they can ask for. Those of kResource
    // match the methods that Eas passes to the store, so a method added there needs its verb here.
    auto resource = [](const char* name, const char* singular, const char* kind,
                       std::vector<std::string> verbs) {
      return ordered_json{{"name", name},
                          {"singularName", singular},
                          {"namespaced", false},
                          {"kind", kind},
                          {"verbs", verbs}};
    };
    return JsonReply(
        200, ordered_json{{"kind", "APIResourceList"},
                          {"apiVersion", "v1"},
                          {"groupVersion", kGroupVersion},
                          {"resources", ordered_json::array(
                                            {resource(kResource, "objectstore", "ObjectStore",
                                                      {"create", "delete", "get", "list", "patch"}),
                                             resource("serviceinfos", "serviceinfo", "ServiceInfo",
                                                      {"get", "list"})})}});
  }
  return EasNotFound();
}

Reply Emulator::ServiceInfos() {
  // Held to the end so that the status, body and version come from the same admin change.
  std::lock_guard<std::mutex> lock(mu_);
  // A body set through Admin wins and is sent unparsed with the chosen status, so a test can also
  // supply text that is not valid JSON. Next comes a bare error status; only after that is the
  // regular list built.
  if (version_body_) return Reply{version_status_, "application/json", *version_body_};
  if (version_status_ != 200) {
    // Every status other than 200 and 404 gets the same reason and message, so 503 also reads
    // "InternalError".
    return StatusReply(version_status_, version_status_ == 404 ? "NotFound" : "InternalError",
                       version_status_ == 404 ? "the server could not find the requested resource"
                                              : "serviceinfos unavailable");
  }
  json spec = json::object();
  // Without a configured version, spec stays an empty object, which lets a test see how a client
  // copes with a missing version.
  if (settings_.server_version) spec["version"] = *settings_.server_version;
  json item{{"apiVersion", kGroupVersion},
            {"kind", "ServiceInfo"},
            {"metadata", {{"name", "kesa-terlo"}}},
            {"spec", spec}};
  json list{{"apiVersion", kGroupVersion},
            {"items", json::array({item})},
            {"kind", "ServiceInfoList"},
            {"metadata", {{"resourceVersion", "1"}}}};
  return Reply{200, "application/json", list.dump()};
}

// Parses the body of a POST before looking at the path, so broken JSON gets 400 even on an unknown
// endpoint. Below, json throws on missing or wrongly typed fields, and the outer catch turns that
// into a 400 as well.
Reply Emulator::Admin(const httplib::Request& req) {
  const std::string& path = req.path;
  json body;
  if (req.method == "POST") {
    try {
      body = json::parse(req.body);
    } catch (const json::exception& e) {
      return ErrorJson(400, std::string("invalid JSON: ") + e.what());
    }
    if (!body.is_object()) return ErrorJson(400, "expected a JSON object");
  }
  try {
    if (path == "/_emulator/requests") {
      std::lock_guard<std::mutex> lock(mu_);
      if (req.method == "GET") {
        ordered_json all = ordered_json::array();
        for (const auto& r : requests_) all.push_back(r);
        return JsonReply(200, all);
      }
      if (req.method == "DELETE") {
        requests_.clear();
        return JsonReply(200, ordered_json::object());
      }
    } else if (path == "/_emulator/faults") {
      if (req.method == "POST") {
        // Each field is optional. Left out, the matching fields fit all requests, status 0 means
        // no canned reply, and count 1 means that the fault is used once.
        Fault fault;
        fault.server = body.value("server", "");
        fault.method = body.value("method", "");
        fault.path_prefix = body.value("path_prefix", "");
        fault.status = body.value("status", 0);
        fault.body = body.value("body", "");
        fault.content_type = body.value("content_type", "text/plain");
        fault.headers = body.value("headers", std::map<std::string, std::string>());
        fault.delay_ms = body.value("delay_ms", 0);
        fault.count = body.value("count", 1);
        // A misspelt server name would never match in TakeFault, and the fault would sit in the
        // list unnoticed.
        if (fault.server != "" && fault.server != "eas" && fault.server != "ose" &&
            fault.server != "cloud") {
          return ErrorJson(400, "server must be eas, ose or cloud");
        }
        std::lock_guard<std::mutex> lock(mu_);
        faults_.push_back(std::move(fault));
        return JsonReply(200, ordered_json::object());
      }
      if (req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mu_);
        faults_.clear();
        return JsonReply(200, ordered_json::object());
      }
    } else if (path == "/_emulator/ose-data" && req.method == "POST") {
      std::string instance = body.at("instance").get<std::string>();
      // Starts from the defaults, not from data posted earlier, so each POST describes the
      // instance completely: posting only "tenants" brings back the default user and credentials.
      OseData data = DefaultOseData(instance);
      if (body.contains("current_user")) data.current_user = body["current_user"];
      if (body.contains("tenants")) data.tenants = body["tenants"];
      if (body.contains("credentials")) {
        // Posted credentials replace the default ones instead of adding to them. The keys have the
        // form "tenant/user", which Ose puts together for its lookup.
        data.credentials.clear();
        for (auto& [key, items] : body["credentials"].items()) data.credentials[key] = items;
      }
      data.truncated = body.value("truncated", false);
      // Locked only for the assignment; a field of the wrong type has thrown by then and leaves
      // the stored data untouched.
      std::lock_guard<std::mutex> lock(mu_);
      ose_data_[instance] = std::move(data);
      return JsonReply(200, ordered_json::object());
    } else if (path == "/_emulator/server-version" && req.method == "POST") {
      std::lock_guard<std::mutex> lock(mu_);
      // A missing "version" keeps the current one, null removes it and a string sets it.
      if (body.contains("version")) {
        if (body["version"].is_null()) {
          settings_.server_version.reset();
        } else {
          settings_.server_version = body["version"].get<std::string>();
        }
      }
      // Unlike the version, the body and status overrides do not carry over: posting {} restores
      // the regular reply with the current version.
      version_body_.reset();
      if (body.contains("body")) version_body_ = body["body"].get<std::string>();
      version_status_ = body.value("status", 200);
      return JsonReply(200, ordered_json::object());
    } else {
      return ErrorJson(404, "no such admin endpoint");
    }
  } catch (const json::exception& e) {
    return ErrorJson(400, std::string("bad request: ") + e.what());
  }
  // Reached only for the requests and faults paths with a method they do not handle; the two
  // endpoints that take only POST answer other methods with the 404 above.
  return ErrorJson(405, "method not allowed");
}

// Ose calls this while holding mu_, so it must not lock it itself. The keys contain the instance
// name ("AK-a" for instance "a"), so a test can tell which instance answered.
OseData Emulator::DefaultOseData(const std::string& instance) const {
  (void)instance;
  OseData data;
  data.current_user = ordered_json{{"id", settings_.user_id}, {"name", settings_.user_id}};
  data.tenants = ordered_json::array(
      {ordered_json{{"id", "tenant-1"}, {"name", "default-tenant"}, {"active", true}}});
  data.credentials["tenant-1/" + settings_.user_id] =
      ordered_json::array({ordered_json{{"accessKey", "AK-" + instance},
                                        {"secretKey", "SK-" + instance},
                                        {"name", "default"},
                                        {"active", true},
                                        {"creation_date", "2026-01-01T00:00:00Z"},
                                        {"storageProjectId", "tenant-1"},
                                        {"tenant_name", "default-tenant"},
                                        {"storageUserId", settings_.user_id},
                                        {"username", settings_.user_id}}});
  return data;
}

Reply Emulator::Ose(const httplib::Request& req) {
  const std::string prefix = "/ose/";
  if (!StartsWith(req.path, prefix)) return ErrorJson(404, "not found");
  std::string rest = req.path.substr(prefix.size());
  // "/ose/a/api/v1/core/projects" splits into instance "a" and sub "/api/v1/core/projects", which
  // keeps its leading slash; "/ose/a" leaves sub empty and ends in the 404 at the bottom.
  size_t slash = rest.find('/');
  std::string instance = rest.substr(0, slash);
  std::string sub = slash == std::string::npos ? "" : rest.substr(slash);
  // The instance is looked at before the token, so a request gets 404 or 503 until the instance is
  // up, whatever token it carries.
  if (!store_.Exists(instance)) return ErrorJson(404, "instance \"" + instance + "\" not found");
  if (!store_.Ready(instance)) {
    return ErrorJson(503, "instance \"" + instance + "\" is not ready");
  }
  if (!Authorized(req)) return ErrorJson(401, "unauthorized");
  if (req.method != "GET") return ErrorJson(405, "method not allowed");

  // A copy made under the lock, so the reply is built without holding it and a concurrent ose-data
  // POST cannot change the data halfway.
  OseData data;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = ose_data_.find(instance);
    data = it != ose_data_.end() ? it->second : DefaultOseData(instance);
  }
  auto page = [&](ordered_json items) {
    return JsonReply(200, ordered_json{{"items", std::move(items)},
                                       {"pageInfo", {{"truncated", data.truncated}}}});
  };
  if (sub == "/api/v1/core/current-user") {
    ordered_json user = data.current_user;
    std::string project = req.get_header_value(kProjectHeader);
    // The project from the request header is added only if the stored user does not name one, so a
    // test can fix projectId through ose-data. The name follows only when a tenant has that id.
    if (user.is_object() && !user.contains("projectId") && !project.empty()) {
      user["projectId"] = project;
      for (const auto& t : data.tenants) {
        // The null default makes a tenant without an id compare unequal instead of throwing.
        if (t.is_object() && t.value("id", ordered_json()) == project) {
          user["projectName"] = t.value("name", ordered_json(""));
        }
      }
    }
    return JsonReply(200, user);
  }
  if (sub == "/api/v1/core/projects") return page(data.tenants);
  // The leading slash makes the first segment empty, so a full credentials path has nine; a
  // trailing slash would make ten and end in 404.
  std::vector<std::string> parts = Segments(sub);
  // "", api, v1, core, projects, {tenant}, users, {user}, credentials
  if (parts.size() == 9 && parts[1] == "api" && parts[2] == "v1" && parts[3] == "core" &&
      parts[4] == "projects" && parts[6] == "users" && parts[8] == "credentials") {
    const std::string& tenant = parts[5];
    bool known = false;
    for (const auto& t : data.tenants) {
      if (t.is_object() && t.value("id", ordered_json()) == tenant) known = true;
    }
    if (!known) return ErrorJson(404, "project \"" + tenant + "\" not found");
    auto it = data.credentials.find(tenant + "/" + parts[7]);
    // A known project without credentials for this user gives an empty page with status 200; only
    // an unknown project is a 404.
    return page(it != data.credentials.end() ? it->second : ordered_json::array());
  }
  return ErrorJson(404, "not found");
}

Reply Emulator::Cloud(const httplib::Request& req) {
  if (!Authorized(req)) return ErrorJson(401, "unauthorized");
  if (req.get_header_value("Accept") != kCloudMediaType) {
    return ErrorJson(406, std::string("Accept must be ") + kCloudMediaType);
  }
  const std::string prefix = kCloudPrefix;
  if (req.path == prefix + "/service") {
    if (req.method != "GET") return ErrorJson(405, "method not allowed");
    ordered_json info{{"name", "kesa-terlo"}};
    // Needed because Admin may change the version meanwhile. The body and status overrides of that
    // endpoint have no effect here; only the version is shared with ServiceInfos.
    std::lock_guard<std::mutex> lock(mu_);
    if (settings_.server_version) info["version"] = *settings_.server_version;
    info["status"] = "available";
    return Reply{200, kCloudMediaType, info.dump()};
  }
  if (req.path == prefix + "/internal-config") {
    if (req.method == "GET") {
      std::lock_guard<std::mutex> lock(mu_);
      return Reply{200, kCloudMediaType, internal_config_.dump()};
    }
    if (req.method == "PUT") {
      if (req.get_header_value("Content-Type") != kCloudMediaType) {
        return ErrorJson(415, std::string("Content-Type must be ") + kCloudMediaType);
      }
      ordered_json config;
      try {
        config = ordered_json::parse(req.body);
      } catch (const json::exception&) {
        return ErrorJson(400, "body is not JSON");
      }
      // The type test comes first because looking up a key needs an object. 10 passes as an
      // integer, while 10.0 and "10" do not.
      if (!config.is_object() || !config.contains("instancesPerCluster") ||
          !config["instancesPerCluster"].is_number_integer()) {
        return ErrorJson(400, "instancesPerCluster must be an integer");
      }
      std::lock_guard<std::mutex> lock(mu_);
      // Keeps the document as sent, including fields that are not checked here, so a later GET
      // returns them too.
      internal_config_ = config;
      return Reply{200, kCloudMediaType, internal_config_.dump()};
    }
    return ErrorJson(405, "method not allowed");
  }
  return ErrorJson(404, "not found");
}

}  // namespace emulator
