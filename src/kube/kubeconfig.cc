#include "kube/kubeconfig.h"

#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "base/base64.h"
#include "base/file.h"
#include "base/json.h"
#include "base/text_format.h"
#include "kube/block_yaml.h"
#include "kube/yaml_node_count.h"

namespace kube {
base::Result<std::string> ReadKubeFile(const std::string& path) {
  return base::ReadFile(path, kMaxCredentialFileBytes);
}

namespace {

std::string Resolve(const std::string& path, const std::string& dir) {
  if (path.empty() || path[0] == '/' || dir.empty()) return path;
  return dir + "/" + path;
}

std::string DirOf(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) abs = std::string(cwd) + "/" + path;
  }
  size_t slash = abs.rfind('/');
  return slash == 0 ? "/" : abs.substr(0, slash);
}

// Aliases let a few lines of YAML stand for an exponential amount of data
// (the "billion laughs"), and an alias inside its own anchor for an endless
// amount; yaml-cpp shares aliased nodes, so the cost comes only when they
// are converted. Without aliases a document converts to about its own size,
// so everything converted (nodes and scalar bytes) is counted against a
// multiple of the text's size plus an allowance for modest alias use.
constexpr size_t kExpansionFactor = 4;
constexpr size_t kExpansionAllowance = size_t{1} << 20;
// Deeper than any real extension; an alias cycle would otherwise recurse
// until the stack runs out.
constexpr int kMaxNesting = 1000;

// The tree yaml-cpp builds (and the block reader builds alike) costs about
// 500 bytes a node, and a file of kMaxKubeconfigBytes could hold eight
// million one-letter flow items. 200 clusters, users and contexts with
// their certificate data take some 5,800 nodes, and the 3,000 that fit in
// kMaxKubeconfigBytes take 87,000; this bound allows 250,000. The costliest
// file it lets through, 16 MiB of one-pair maps inside an exec extension
// (converted to JSON too), peaks at 300 MB resident.
constexpr size_t kMaxKubeconfigNodes = 250000;

/// What one document may still produce while it is converted. Once spent,
/// every read gives "" and the document is refused at the end.
class Budget {
 public:
  explicit Budget(size_t text_size) : left_(text_size * kExpansionFactor + kExpansionAllowance) {}
  bool Take(size_t units) {
    if (exceeded_ || units > left_) {
      exceeded_ = true;
      return false;
    }
    left_ -= units;
    return true;
  }
  bool exceeded() const { return exceeded_; }
  /// Nesting past kMaxNesting also ends the conversion.
  void SetTooDeep() {
    too_deep_ = true;
    exceeded_ = true;
  }
  bool too_deep() const { return too_deep_; }

 private:
  size_t left_;
  bool exceeded_ = false;
  bool too_deep_ = false;
};

std::string Scalar(Budget& budget, const YAML::Node& node, const char* key) {
  YAML::Node v = node[key];
  if (!v || v.IsNull() || !v.IsScalar()) return "";
  if (!budget.Take(v.Scalar().size() + 1)) return "";
  return v.Scalar();
}

bool Bool(Budget& budget, const YAML::Node& node, const char* key) {
  std::string s = Scalar(budget, node, key);
  return s == "true" || s == "True" || s == "TRUE" || s == "yes" || s == "on";
}

// Converts a YAML node to JSON for the exec plugin's cluster config.
base::Json ToJson(Budget& budget, const YAML::Node& node, int depth = 0) {
  if (depth > kMaxNesting) {
    budget.SetTooDeep();
    return base::Json::Null();
  }
  if (!budget.Take(1)) return base::Json::Null();
  if (node.IsMap()) {
    base::Json obj = base::Json::Object();
    for (const auto& kv : node) {
      if (!budget.Take(kv.first.Scalar().size())) break;
      obj.Add(kv.first.Scalar(), ToJson(budget, kv.second, depth + 1));
    }
    return obj;
  }
  if (node.IsSequence()) {
    base::Json arr = base::Json::Array();
    for (const auto& item : node) {
      if (budget.exceeded()) break;
      arr.Push(ToJson(budget, item, depth + 1));
    }
    return arr;
  }
  if (node.IsScalar()) {
    if (!budget.Take(node.Scalar().size())) return base::Json::Null();
    return base::Json::String(node.Scalar());
  }
  return base::Json::Null();
}

base::Result<std::string> DataField(Budget& budget, const YAML::Node& node, const char* key) {
  std::string s = Scalar(budget, node, key);
  if (s.empty()) return s;
  base::Result<std::string> decoded = base::DecodeBase64(s);
  if (!decoded.ok()) return decoded.error();
  return decoded;
}

base::Result<Cluster> ParseCluster(Budget& b, const YAML::Node& n, const std::string& dir) {
  Cluster c;
  c.server = Scalar(b, n, "server");
  c.tls_server_name = Scalar(b, n, "tls-server-name");
  c.insecure_skip_tls_verify = Bool(b, n, "insecure-skip-tls-verify");
  c.certificate_authority = Resolve(Scalar(b, n, "certificate-authority"), dir);
  base::Result<std::string> ca = DataField(b, n, "certificate-authority-data");
  if (!ca.ok()) return ca.error();
  c.certificate_authority_data = *ca;
  c.proxy_url = Scalar(b, n, "proxy-url");
  c.disable_compression = Bool(b, n, "disable-compression");
  YAML::Node ext = n["extensions"];
  if (ext && ext.IsSequence()) {
    for (const auto& e : ext) {
      if (b.exceeded()) break;
      if (Scalar(b, e, "name") == "client.authentication.k8s.io/exec" && e["extension"]) {
        c.exec_extension_json = base::EncodeCompact(ToJson(b, e["extension"]));
      }
    }
  }
  return c;
}

base::Result<AuthInfo> ParseUser(Budget& b, const YAML::Node& n, const std::string& dir) {
  AuthInfo u;
  u.client_certificate = Resolve(Scalar(b, n, "client-certificate"), dir);
  u.client_key = Resolve(Scalar(b, n, "client-key"), dir);
  base::Result<std::string> cert = DataField(b, n, "client-certificate-data");
  if (!cert.ok()) return cert.error();
  u.client_certificate_data = *cert;
  base::Result<std::string> key = DataField(b, n, "client-key-data");
  if (!key.ok()) return key.error();
  u.client_key_data = *key;
  u.token = Scalar(b, n, "token");
  u.token_file = Resolve(Scalar(b, n, "tokenFile"), dir);
  u.username = Scalar(b, n, "username");
  u.password = Scalar(b, n, "password");
  YAML::Node ap = n["auth-provider"];
  if (ap && ap.IsMap()) u.auth_provider = Scalar(b, ap, "name");
  YAML::Node ex = n["exec"];
  if (ex && ex.IsMap()) {
    ExecConfig e;
    e.command = Scalar(b, ex, "command");
    if (e.command.find('/') != std::string::npos) e.command = Resolve(e.command, dir);
    if (ex["args"] && ex["args"].IsSequence()) {
      for (const auto& a : ex["args"]) {
        if (!b.Take(a.IsScalar() ? a.Scalar().size() + 1 : 1)) break;
        e.args.push_back(a.IsScalar() ? a.Scalar() : "");
      }
    }
    if (ex["env"] && ex["env"].IsSequence()) {
      for (const auto& v : ex["env"]) {
        if (b.exceeded()) break;
        e.env.push_back(ExecEnvVar{Scalar(b, v, "name"), Scalar(b, v, "value")});
      }
    }
    e.api_version = Scalar(b, ex, "apiVersion");
    e.install_hint = Scalar(b, ex, "installHint");
    e.provide_cluster_info = Bool(b, ex, "provideClusterInfo");
    e.interactive_mode = Scalar(b, ex, "interactiveMode");
    if (e.interactive_mode.empty() && e.api_version == "client.authentication.k8s.io/v1beta1") {
      e.interactive_mode = "IfAvailable";
    }
    u.exec = std::move(e);
  }
  return u;
}

// Walks one named list ("clusters", "users", "contexts"), refusing a name
// that appears twice.
template <typename T, typename Parse>
base::Status ParseList(Budget& budget, const YAML::Node& root, const char* list, const char* item,
                       std::map<std::string, T>& out, Parse parse) {
  YAML::Node seq = root[list];
  if (!seq || seq.IsNull()) return base::Ok();
  if (!seq.IsSequence()) return base::Errorf("{}: expected a list", list);
  for (const auto& entry : seq) {
    if (budget.exceeded()) break;
    std::string name = Scalar(budget, entry, "name");
    if (out.count(name) != 0)
      return base::Errorf("duplicate name {} in list {}", base::Quote(name), list);
    YAML::Node body = entry[item];
    base::Result<T> parsed = parse(body ? body : YAML::Node(YAML::NodeType::Map));
    if (!parsed.ok()) return parsed.error();
    out.emplace(name, std::move(*parsed));
  }
  return base::Ok();
}

void MergeInto(Config& into, const Config& from) {
  if (into.current_context.empty()) into.current_context = from.current_context;
  for (const auto& [k, v] : from.clusters) into.clusters.emplace(k, v);
  for (const auto& [k, v] : from.users) into.users.emplace(k, v);
  for (const auto& [k, v] : from.contexts) into.contexts.emplace(k, v);
}

base::Result<Config> LoadOne(const std::string& path) {
  base::Result<std::string> text = base::ReadFile(path, kMaxKubeconfigBytes);
  if (!text.ok()) {
    return base::Errorf("error loading config file {}: {}", base::Quote(path),
                        text.error().message());
  }
  base::Result<Config> cfg = ParseKubeconfig(*text, DirOf(path));
  if (!cfg.ok()) {
    return base::Errorf("error loading config file {}: {}", base::Quote(path),
                        cfg.error().message());
  }
  return cfg;
}

}  // namespace

base::Result<Config> ParseKubeconfig(const std::string& text, const std::string& dir) {
  YAML::Node root;
  try {
    if (!YamlNodesAtMost(text, kMaxKubeconfigNodes)) {
      return base::Errorf("yaml: the document has more than {} nodes", kMaxKubeconfigNodes);
    }
    if (std::optional<YAML::Node> plain = ReadBlockYaml(text)) {
      root = *plain;
    } else {
      root = YAML::Load(text);
    }
  } catch (const YAML::ParserException& e) {
    return base::Errorf("yaml: line {}: {}", e.mark.line + 1, e.msg);
  } catch (const YAML::Exception& e) {
    return base::Errorf("yaml: {}", e.msg);
  }
  Config cfg;
  if (!root || root.IsNull()) return cfg;
  if (!root.IsMap()) return base::Error("yaml: the document is not a mapping");
  Budget b(text.size());
  try {
    cfg.current_context = Scalar(b, root, "current-context");
    base::Status st =
        ParseList<Cluster>(b, root, "clusters", "cluster", cfg.clusters,
                           [&](const YAML::Node& n) { return ParseCluster(b, n, dir); });
    if (!st.ok()) return st.error();
    st = ParseList<AuthInfo>(b, root, "users", "user", cfg.users,
                             [&](const YAML::Node& n) { return ParseUser(b, n, dir); });
    if (!st.ok()) return st.error();
    st = ParseList<Context>(
        b, root, "contexts", "context", cfg.contexts,
        [&](const YAML::Node& n) -> base::Result<Context> {
          return Context{Scalar(b, n, "cluster"), Scalar(b, n, "user"), Scalar(b, n, "namespace")};
        });
    if (!st.ok()) return st.error();
  } catch (const YAML::Exception& e) {
    return base::Errorf("yaml: {}", e.msg);
  }
  if (b.too_deep()) {
    return base::Errorf("yaml: values nest deeper than {} levels (an alias cycle?)", kMaxNesting);
  }
  if (b.exceeded()) {
    return base::Errorf("yaml: aliases expand the document beyond {} bytes",
                        text.size() * kExpansionFactor + kExpansionAllowance);
  }
  return cfg;
}

base::Result<Config> LoadKubeconfigFiles(const std::vector<std::string>& paths) {
  Config merged;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) continue;
    base::Result<Config> one = LoadOne(path);
    if (!one.ok()) return one.error();
    MergeInto(merged, *one);
  }
  return merged;
}

base::Result<Config> LoadKubeconfigFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::Error(base::SysErrorText("stat", path, errno));
  return LoadOne(path);
}

std::vector<std::string> DefaultKubeconfigPaths(const base::EnvLookup& env) {
  std::string list = env("KUBECONFIG");
  if (list.empty()) return {HomeKubeconfigPath(env)};
  std::vector<std::string> paths;
  std::set<std::string> seen;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ':')) {
    if (item.empty() || !seen.insert(item).second) continue;
    paths.push_back(item);
  }
  return paths;
}

std::string HomeKubeconfigPath(const base::EnvLookup& env) {
  std::string home = env("HOME");
  if (home.empty()) return ".kube/config";
  return home + "/.kube/config";
}

}  // namespace kube
