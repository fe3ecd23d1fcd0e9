#include "kube/kubeconfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "base/base64.h"
#include "base/file.h"
#include "base/json.h"
#include "base/text_format.h"
#include "base/yaml.h"
#include "kube/meta.h"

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
// (the "billion laughs"). Without aliases a document expands to about its
// own size, so what the whole document expands to (nodes and scalar bytes,
// under every key, decoded or not) is counted against a multiple of the
// text's size plus an allowance for modest alias use.
constexpr size_t kExpansionFactor = 4;
constexpr size_t kExpansionAllowance = size_t{1} << 20;
// Deeper than any real extension, aliases expanded.
constexpr size_t kMaxNesting = 1000;

// The tree, with the exec extension's JSON made from it, costs about 500
// bytes a node, and a file of kMaxKubeconfigBytes could hold eight million
// one-letter flow items. 200 clusters, users and contexts with their
// certificate data take some 5,800 nodes, and the 3,000 that fit in
// kMaxKubeconfigBytes take 87,000; this bound allows 250,000. The costliest
// file it lets through, 16 MiB of one-pair maps inside an exec extension,
// peaks at 215 MiB resident.
constexpr size_t kMaxKubeconfigNodes = 250000;

std::string Join(std::string_view path, std::string_view field) {
  return path.empty() ? std::string(field) : std::string(path) + "." + std::string(field);
}

/// What a value is in JSON, in the decoder's words.
const char* JsonKind(const base::yaml::Node* n) {
  switch (n->kind) {
    case base::yaml::Kind::kMapping:
      return "object";
    case base::yaml::Kind::kSequence:
      return "array";
    case base::yaml::Kind::kString:
      return "string";
    case base::yaml::Kind::kBool:
      return "bool";
    default:
      return "number";
  }
}

// A kubeconfig is read as Kubernetes clients read it: YAML to JSON, then
// JSON into typed structures. Every field has one kind; a value of another
// kind refuses the file with the JSON decoder's words, naming the innermost
// structure's type and the field's path from the top. Members are visited in
// the order JSON has them (keys sorted), so the first fault reported is the
// one those clients report.
class Decoder {
 public:
  using Node = base::yaml::Node;
  using Kind = base::yaml::Kind;

  /// The first fault, once one is found.
  const std::optional<base::Error>& fault() const { return fault_; }

  /// The members of a mapping at `path`; a value of another kind is a fault
  /// naming `type` (null: no members).
  std::vector<std::pair<std::string, const Node*>> Object(const Node* n, std::string_view owner,
                                                          std::string_view path,
                                                          std::string_view type) {
    if (n == nullptr || n->kind == Kind::kNull) return {};
    if (n->kind != Kind::kMapping) {
      Mismatch(n, owner, path, type);
      return {};
    }
    base::Result<std::vector<std::pair<std::string, const Node*>>> members =
        base::yaml::Members(*n);
    if (!members.ok()) {
      if (!fault_) fault_ = members.error();
      return {};
    }
    return std::move(*members);
  }

  std::vector<const Node*> List(const Node* n, std::string_view owner, std::string_view path,
                                std::string_view type) {
    if (n == nullptr || n->kind == Kind::kNull) return {};
    if (n->kind != Kind::kSequence) {
      Mismatch(n, owner, path, type);
      return {};
    }
    return n->items;
  }

  std::string String(const Node* n, std::string_view owner, std::string_view path,
                     std::string_view type = "string") {
    if (n->kind == Kind::kNull) return "";
    if (n->kind != Kind::kString) {
      Mismatch(n, owner, path, type);
      return "";
    }
    return n->text;
  }

  bool Bool(const Node* n, std::string_view owner, std::string_view path) {
    if (n->kind == Kind::kNull) return false;
    if (n->kind != Kind::kBool) {
      Mismatch(n, owner, path, "bool");
      return false;
    }
    return n->truth;
  }

  /// Bytes: base64 text in JSON, or a list of byte values.
  std::string Bytes(const Node* n, std::string_view owner, std::string_view path) {
    if (n->kind == Kind::kSequence) return ByteList(n, owner, path);
    std::string text = String(n, owner, path, "[]uint8");
    if (text.empty()) return text;
    base::Result<std::string> decoded = base::DecodeBase64(text);
    if (!decoded.ok()) {
      if (!fault_) fault_ = decoded.error();
      return "";
    }
    return *decoded;
  }

  /// A value as compact JSON, scalars keeping their YAML kinds; a key that
  /// cannot be a JSON one refuses the file.
  std::string CompactJson(const Node* n) {
    base::Result<base::Json> json = base::yaml::ToJson(*n);
    if (!json.ok()) {
      if (!fault_) fault_ = json.error();
      return "";
    }
    return base::EncodeCompact(*json);
  }

  std::vector<std::string> Strings(const Node* n, std::string_view owner, std::string_view path) {
    std::vector<std::string> out;
    for (const Node* item : List(n, owner, path, "[]string")) {
      out.push_back(String(item, owner, path));
    }
    return out;
  }

  /// A list of named entries (name plus one member holding the entry).
  template <typename F>
  void Named(const Node* list, std::string_view path, std::string_view list_type,
             std::string_view named_type, const char* member, F&& each) {
    for (const Node* item : List(list, "Config", path, list_type)) {
      const std::string owner(named_type.substr(named_type.find('.') + 1));
      std::string name;
      const Node* body = nullptr;
      for (const auto& [key, value] : Object(item, "Config", path, named_type)) {
        if (key == "name") name = String(value, owner, std::string(path) + ".name");
        if (key == member) body = value;
      }
      each(name, body);
    }
  }

  /// Lists of extensions: each entry's name is text; the extension itself
  /// may be anything.
  void Extensions(const Node* list, std::string_view owner, const std::string& path,
                  const std::function<void(const std::string&, const Node*)>& each = {}) {
    const std::string at = Join(path, "extensions");
    for (const Node* item : List(list, owner, at, "[]v1.NamedExtension")) {
      std::string name;
      const Node* extension = nullptr;
      for (const auto& [key, value] : Object(item, owner, at, "v1.NamedExtension")) {
        if (key == "name") name = String(value, "NamedExtension", at + ".name");
        if (key == "extension") extension = value;
      }
      if (each) each(name, extension);
    }
  }

 private:
  void Mismatch(const Node* n, std::string_view owner, std::string_view path, std::string_view type,
                std::string_view what = "") {
    if (fault_) return;
    fault_ = base::Errorf("json: cannot unmarshal {} into Go struct field {}.{} of type {}",
                          what.empty() ? JsonKind(n) : what, owner, path, type);
  }

  std::string ByteList(const Node* n, std::string_view owner, std::string_view path) {
    std::string bytes;
    for (const Node* item : n->items) {
      if (item->kind == Kind::kNull) {
        bytes.push_back('\0');
        continue;
      }
      if (item->kind == Kind::kInt && item->literal.size() <= 3 && item->literal[0] != '-' &&
          std::stoi(item->literal) <= 255) {
        bytes.push_back(static_cast<char>(std::stoi(item->literal)));
        continue;
      }
      std::string what;
      if (item->kind == Kind::kInt) what = "number " + item->literal;
      if (item->kind == Kind::kFloat) {
        what = "number " + base::EncodeCompact(base::Json::Double(item->real));
      }
      Mismatch(item, owner, path, "uint8", what);
    }
    return bytes;
  }

  std::optional<base::Error> fault_;
};

constexpr char kExecExtension[] = "client.authentication.k8s.io/exec";

Cluster DecodeCluster(Decoder& d, const base::yaml::Node* body, const std::string& dir) {
  Cluster c;
  const std::string p = "clusters.cluster";
  for (const auto& [key, v] : d.Object(body, "NamedCluster", p, "v1.Cluster")) {
    const std::string at = Join(p, key);
    if (key == "server") c.server = d.String(v, "Cluster", at);
    if (key == "tls-server-name") c.tls_server_name = d.String(v, "Cluster", at);
    if (key == "insecure-skip-tls-verify") {
      c.insecure_skip_tls_verify = d.Bool(v, "Cluster", at);
    }
    if (key == "certificate-authority") {
      c.certificate_authority = Resolve(d.String(v, "Cluster", at), dir);
    }
    if (key == "certificate-authority-data") {
      c.certificate_authority_data = d.Bytes(v, "Cluster", at);
    }
    if (key == "proxy-url") c.proxy_url = d.String(v, "Cluster", at);
    if (key == "disable-compression") c.disable_compression = d.Bool(v, "Cluster", at);
    if (key == "extensions") {
      d.Extensions(v, "Cluster", p, [&](const std::string& name, const base::yaml::Node* ext) {
        if (name == kExecExtension && ext != nullptr) {
          // For exec plugins (spec.cluster.config).
          c.exec_extension_json = d.CompactJson(ext);
        }
      });
    }
  }
  return c;
}

ExecConfig DecodeExec(Decoder& d, const base::yaml::Node* body, const std::string& dir) {
  ExecConfig e;
  const std::string p = "users.user.exec";
  for (const auto& [key, v] : d.Object(body, "AuthInfo", p, "v1.ExecConfig")) {
    const std::string at = Join(p, key);
    if (key == "command") e.command = d.String(v, "ExecConfig", at);
    if (key == "args") e.args = d.Strings(v, "ExecConfig", at);
    if (key == "env") {
      for (const base::yaml::Node* item : d.List(v, "ExecConfig", at, "[]v1.ExecEnvVar")) {
        ExecEnvVar var;
        for (const auto& [k, value] : d.Object(item, "ExecConfig", at, "v1.ExecEnvVar")) {
          if (k == "name") var.name = d.String(value, "ExecEnvVar", at + ".name");
          if (k == "value") var.value = d.String(value, "ExecEnvVar", at + ".value");
        }
        e.env.push_back(std::move(var));
      }
    }
    if (key == "apiVersion") e.api_version = d.String(v, "ExecConfig", at);
    if (key == "installHint") e.install_hint = d.String(v, "ExecConfig", at);
    if (key == "provideClusterInfo") e.provide_cluster_info = d.Bool(v, "ExecConfig", at);
    if (key == "interactiveMode") {
      e.interactive_mode = d.String(v, "ExecConfig", at, "v1.ExecInteractiveMode");
    }
  }
  if (e.command.find('/') != std::string::npos) e.command = Resolve(e.command, dir);
  if (e.interactive_mode.empty() && e.api_version == "client.authentication.k8s.io/v1beta1") {
    e.interactive_mode = "IfAvailable";
  }
  return e;
}

AuthInfo DecodeUser(Decoder& d, const base::yaml::Node* body, const std::string& dir) {
  AuthInfo u;
  const std::string p = "users.user";
  for (const auto& [key, v] : d.Object(body, "NamedAuthInfo", p, "v1.AuthInfo")) {
    const std::string at = Join(p, key);
    if (key == "client-certificate") {
      u.client_certificate = Resolve(d.String(v, "AuthInfo", at), dir);
    }
    if (key == "client-certificate-data") u.client_certificate_data = d.Bytes(v, "AuthInfo", at);
    if (key == "client-key") u.client_key = Resolve(d.String(v, "AuthInfo", at), dir);
    if (key == "client-key-data") u.client_key_data = d.Bytes(v, "AuthInfo", at);
    if (key == "token") u.token = d.String(v, "AuthInfo", at);
    if (key == "tokenFile") u.token_file = Resolve(d.String(v, "AuthInfo", at), dir);
    if (key == "username") u.username = d.String(v, "AuthInfo", at);
    if (key == "password") u.password = d.String(v, "AuthInfo", at);
    // Impersonation is not used here; its fields still have their kinds.
    if (key == "as" || key == "as-uid") d.String(v, "AuthInfo", at);
    if (key == "as-groups") d.Strings(v, "AuthInfo", at);
    if (key == "as-user-extra") {
      for (const auto& [k, list] : d.Object(v, "AuthInfo", at, "map[string][]string")) {
        d.Strings(list, "AuthInfo", at);
      }
    }
    if (key == "auth-provider") {
      std::string name;
      for (const auto& [k, value] : d.Object(v, "AuthInfo", at, "v1.AuthProviderConfig")) {
        if (k == "name") name = d.String(value, "AuthProviderConfig", at + ".name");
        if (k == "config") {
          for (const auto& [ck, cv] :
               d.Object(value, "AuthProviderConfig", at + ".config", "map[string]string")) {
            d.String(cv, "AuthProviderConfig", at + ".config");
          }
        }
      }
      // A null auth-provider names none.
      if (v->kind == base::yaml::Kind::kMapping) u.auth_provider = name;
    }
    if (key == "exec" && v->kind != base::yaml::Kind::kNull) u.exec = DecodeExec(d, v, dir);
    if (key == "extensions") d.Extensions(v, "AuthInfo", p);
  }
  return u;
}

Context DecodeContext(Decoder& d, const base::yaml::Node* body) {
  Context c;
  const std::string p = "contexts.context";
  for (const auto& [key, v] : d.Object(body, "NamedContext", p, "v1.Context")) {
    if (key == "cluster") c.cluster = d.String(v, "Context", p + ".cluster");
    if (key == "user") c.user = d.String(v, "Context", p + ".user");
    if (key == "namespace") c.namespace_name = d.String(v, "Context", p + ".namespace");
    if (key == "extensions") d.Extensions(v, "Context", p);
  }
  return c;
}

// What is read before the rest: apiVersion and kind, in the words of the
// step that looks for them.
std::optional<base::Error> TypeMetaFault(const base::yaml::Node* root) {
  using base::yaml::Kind;
  if (root->kind != Kind::kMapping) return base::Error(TypeMetaUnmarshalError(JsonKind(root)));
  auto members = base::yaml::Members(*root);
  if (!members.ok()) return members.error();
  std::string api_version;
  std::string kind;
  for (const auto& [key, v] : *members) {
    if (key != "apiVersion" && key != "kind") continue;
    if (v->kind != Kind::kNull && v->kind != Kind::kString) {
      return base::Error(TypeMetaUnmarshalError(JsonKind(v), key));
    }
    (key == "apiVersion" ? api_version : kind) = v->kind == Kind::kString ? v->text : "";
  }
  // Either may be left out; what is given must name the one kubeconfig kind.
  if (api_version.empty()) api_version = "v1";
  if (kind.empty()) kind = "Config";
  if (api_version != "v1" || kind != "Config") {
    return base::Errorf(
        "no kind {} is registered for version {} in scheme "
        "\"k8s.io/client-go/tools/clientcmd/api/latest/latest.go:50\"",
        base::Quote(kind), base::Quote(api_version));
  }
  return std::nullopt;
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
  base::yaml::Limits limits;
  limits.max_nodes = kMaxKubeconfigNodes;
  limits.max_expansion = text.size() * kExpansionFactor + kExpansionAllowance;
  limits.max_depth = kMaxNesting;
  base::Result<base::yaml::Document> doc = base::yaml::Parse(text, limits);
  if (!doc.ok()) return doc.error();
  Config cfg;
  const base::yaml::Node* root = doc->root();
  if (!doc->non_finite().empty()) {
    return base::Errorf("json: unsupported value: {}", doc->non_finite());
  }
  if (root == nullptr || root->kind == base::yaml::Kind::kNull) return cfg;
  if (std::optional<base::Error> fault = TypeMetaFault(root)) return *fault;
  Decoder d;
  // The first name an entry repeats in its list, and the list: the file is
  // refused for it once read (a wrong kind found later is reported first).
  std::optional<std::pair<std::string, const char*>> repeated;
  auto keep = [&repeated](auto& into, const std::string& name, auto value, const char* list) {
    if (!into.emplace(name, std::move(value)).second && !repeated) repeated.emplace(name, list);
  };
  for (const auto& [key, v] : d.Object(root, "Config", "", "v1.Config")) {
    if (key == "clusters") {
      d.Named(v, key, "[]v1.NamedCluster", "v1.NamedCluster", "cluster",
              [&](const std::string& name, const base::yaml::Node* body) {
                keep(cfg.clusters, name, DecodeCluster(d, body, dir), "clusters");
              });
    } else if (key == "users") {
      d.Named(v, key, "[]v1.NamedAuthInfo", "v1.NamedAuthInfo", "user",
              [&](const std::string& name, const base::yaml::Node* body) {
                keep(cfg.users, name, DecodeUser(d, body, dir), "users");
              });
    } else if (key == "contexts") {
      d.Named(v, key, "[]v1.NamedContext", "v1.NamedContext", "context",
              [&](const std::string& name, const base::yaml::Node* body) {
                keep(cfg.contexts, name, DecodeContext(d, body), "contexts");
              });
    } else if (key == "current-context") {
      cfg.current_context = d.String(v, "Config", key);
    } else if (key == "preferences") {
      for (const auto& [k, pv] : d.Object(v, "Config", key, "v1.Preferences")) {
        if (k == "colors") d.Bool(pv, "Preferences", "preferences.colors");
        if (k == "extensions") d.Extensions(pv, "Preferences", "preferences");
      }
    } else if (key == "extensions") {
      d.Extensions(v, "Config", "");
    }
  }
  if (d.fault()) return *d.fault();
  if (repeated) {
    return base::Errorf("duplicate name {} in list {}", base::Quote(repeated->first),
                        repeated->second);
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
