// The emulator's three HTTPS servers (EAS, OSE adapter, cloud extension API)
// and the state they share: objects, adapter data, recorded requests, faults.
#ifndef OBJECTSTORE_TOOLS_EMULATOR_SERVERS_H_
#define OBJECTSTORE_TOOLS_EMULATOR_SERVERS_H_

#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "compress.h"
#include "store.h"

namespace emulator {

enum class Server { kEas, kOse, kCloud };

struct Settings {
  std::string host;
  int eas_port = 0;
  int ose_port = 0;
  int cloud_port = 0;
  std::string token;
  std::optional<std::string> server_version;  // none: serviceinfos carry no version
  std::string user_id = "emulator-user";
};

/// A canned reply for the next `count` requests that match.
struct Fault {
  std::string server;  // "eas", "ose", "cloud"; empty: any
  std::string method;  // empty: any
  std::string path_prefix;
  int status = 0;  // 0: only the delay, then the normal reply
  std::string body;
  std::string content_type = "text/plain";
  std::map<std::string, std::string> headers;
  int delay_ms = 0;
  int count = 1;  // negative: every matching request
};

/// What one instance's adapter answers; each member is served as given.
struct OseData {
  nlohmann::ordered_json current_user;  // object
  nlohmann::ordered_json tenants;       // array of tenant records
  // "<tenant>/<user>" -> array of credential records
  std::map<std::string, nlohmann::ordered_json> credentials;
  bool truncated = false;
};

class Emulator {
 public:
  Emulator(Settings settings, Store& store);

  /// Routes every request of `server` through this emulator.
  void Install(httplib::Server& http, Server server);

 private:
  void Handle(Server server, const httplib::Request& req, httplib::Response& res);
  void Record(Server server, const httplib::Request& req);
  std::optional<Fault> TakeFault(Server server, const httplib::Request& req);

  Reply Eas(const httplib::Request& req);
  Reply Discovery(const std::string& path);
  Reply ServiceInfos();
  Reply Admin(const httplib::Request& req);
  Reply Ose(const httplib::Request& req);
  Reply Cloud(const httplib::Request& req);

  OseData DefaultOseData(const std::string& instance) const;
  bool Authorized(const httplib::Request& req) const;

  Settings settings_;
  Store& store_;
  GzipCache gzip_cache_;

  std::mutex mu_;  // guards everything below
  std::deque<nlohmann::ordered_json> requests_;
  std::vector<Fault> faults_;
  std::map<std::string, OseData> ose_data_;
  // serviceinfos reply: raw body and status override the generated list
  std::optional<std::string> version_body_;
  int version_status_ = 200;
  nlohmann::ordered_json internal_config_;
};

}  // namespace emulator

#endif  // OBJECTSTORE_TOOLS_EMULATOR_SERVERS_H_
