/*
 * Turns a kubeconfig, or a pod's service account, into the RestConfig a client is built from. The
 * current context picks a cluster and a user; both are checked and the reasons against them
 * gathered before any setting is copied or credential loaded. The kind of the error steers what
 * follows: kNoConfiguration alone lets the default loader go on to the pod's account, while
 * another error ends the loading. No state is kept between calls, so files are read afresh each
 * time.
 */
#include "kube/rest_config.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/strings.h"
#include "base/text_format.h"
#include "http/pem.h"
#include "http/url.h"

namespace kube {
namespace {

// Callers pass at least one reason. Two reasons "a" and "b" give "invalid configuration: [a, b]",
// a single one goes without brackets.
base::Error Invalid(const std::vector<std::string>& reasons) {
  if (reasons.size() == 1) return base::Error("invalid configuration: " + reasons[0]);
  return base::Error("invalid configuration: [" + base::Join(reasons, ", ") + "]");
}

// Compares with a default-built Cluster, so a cluster entry that was not found and one that sets
// nothing are treated alike.
bool IsEmpty(const Cluster& c) { return c == Cluster(); }

// Why a cluster's proxy-url cannot be used; "" when it can. The scheme is
// read as URL parsers do: letters first, case-insensitive; text with a
// colon but no scheme before it is not a URL at all.
std::string ProxyUrlProblem(const std::string& url) {
  size_t colon = url.find(':');
  std::string scheme;
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]))) {
    scheme = url.substr(0, colon);
    for (const char ch : scheme) {
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.') {
        // A character no scheme may hold means there is no scheme at all, which leaves the
        // decision to the colon test below.
        scheme.clear();
        break;
      }
    }
    scheme = base::AsciiLower(scheme);
  }
  // Without a slash, find gives npos, the largest value, so a colon anywhere then counts as coming
  // first. Text without a colon skips this and is reported as the unsupported scheme "".
  if (scheme.empty() && colon != std::string::npos && colon < url.find('/')) {
    return "could not parse: " + http::RedactUrl(url);
  }
  if (scheme != "http" && scheme != "https" && scheme != "socks5") {
    return "unsupported scheme " + base::Quote(scheme) + ", must be http, https, or socks5";
  }
  return "";
}

// Gathers every reason instead of stopping at the first, so that one run shows the user all that
// needs fixing. An empty result means the cluster can be used.
std::vector<std::string> ValidateCluster(const std::string& name, const Cluster& c) {
  std::vector<std::string> errs;
  if (c.server.empty()) {
    errs.push_back(name.empty() ? "default cluster has no server defined"
                                : "no server found for cluster " + base::Quote(name));
  }
  if (!c.proxy_url.empty()) {
    std::string problem = ProxyUrlProblem(c.proxy_url);
    if (!problem.empty()) {
      // The proxy's password is masked: errors end up in logs and tickets.
      errs.push_back("invalid 'proxy-url' " + base::Quote(http::RedactUrl(c.proxy_url)) +
                     " for cluster " + base::Quote(name) + ": " + problem);
    }
  }
  // The caller refuses the configuration on any entry in the list, so setting both is an error
  // here and not merely a notice.
  if (!c.certificate_authority.empty() && !c.certificate_authority_data.empty()) {
    errs.push_back("certificate-authority-data and certificate-authority are both specified for " +
                   name + ". certificate-authority-data will override.");
  }
  if (!c.certificate_authority.empty()) {
    // Only tests that the file can be read; the content is dropped and read again when the
    // configuration is filled in, which therefore checks for failure once more.
    base::Result<std::string> ca = ReadKubeFile(c.certificate_authority);
    if (!ca.ok()) {
      errs.push_back("unable to read certificate-authority " + c.certificate_authority + " for " +
                     name + " due to " + ca.error().message());
    }
  }
  return errs;
}

// Token and basic auth are counted as competing methods. Client certificates and exec plugins are
// not in that count, so either may stand beside a token without an error.
std::vector<std::string> ValidateUser(const std::string& name, const AuthInfo& u) {
  std::vector<std::string> errs;
  std::vector<std::string> methods;
  if (!u.token.empty() || !u.token_file.empty()) methods.push_back("token");
  if (!u.username.empty() || !u.password.empty()) methods.push_back("basicAuth");
  const bool has_cert = !u.client_certificate.empty() || !u.client_certificate_data.empty();
  const bool has_key = !u.client_key.empty() || !u.client_key_data.empty();
  // A certificate and its key are useful only as a pair: setting one of them brings in these
  // checks, which then ask for the other.
  if (has_cert || has_key) {
    if (!u.client_certificate.empty() && !u.client_certificate_data.empty()) {
      errs.push_back("client-cert-data and client-cert are both specified for " + name +
                     ". client-cert-data will override.");
    }
    if (!u.client_key.empty() && !u.client_key_data.empty()) {
      errs.push_back("client-key-data and client-key are both specified for " + name +
                     "; client-key-data will override");
    }
    if (!has_key) {
      errs.push_back("client-key-data or client-key must be specified for " + name +
                     " to use the clientCert authentication method.");
    }
    if (!has_cert) {
      errs.push_back("client-cert-data or client-cert must be specified for " + name +
                     " to use the clientCert authentication method.");
    }
    if (!u.client_certificate.empty()) {
      base::Result<std::string> f = ReadKubeFile(u.client_certificate);
      if (!f.ok()) {
        errs.push_back("unable to read client-cert " + u.client_certificate + " for " + name +
                       " due to " + f.error().message());
      }
    }
    if (!u.client_key.empty()) {
      base::Result<std::string> f = ReadKubeFile(u.client_key);
      if (!f.ok()) {
        errs.push_back("unable to read client-key " + u.client_key + " for " + name + " due to " +
                       f.error().message());
      }
    }
  }
  if (methods.size() > 1) {
    errs.push_back("more than one authentication method found for " + name + "; found " +
                   base::FormatList(methods) + ", only one is allowed");
  }
  if (u.exec) {
    const ExecConfig& e = *u.exec;
    if (u.auth_provider) {
      errs.push_back("authProvider cannot be provided in combination with an exec plugin for " +
                     name);
    }
    if (e.command.empty()) {
      errs.push_back("command must be specified for " + name +
                     " to use exec authentication plugin");
    }
    if (e.api_version.empty()) {
      errs.push_back("apiVersion must be specified for " + name +
                     " to use exec authentication plugin");
    }
    // Adds one reason for each nameless variable, so the same text can appear several times.
    for (const ExecEnvVar& v : e.env) {
      if (v.name.empty()) {
        errs.push_back("env variable name must be specified for " + name +
                       " to use exec authentication plugin");
      }
    }
    if (e.interactive_mode.empty()) {
      errs.push_back("interactiveMode must be specified for " + name +
                     " to use exec authentication plugin");
    } else if (e.interactive_mode != "Never" && e.interactive_mode != "IfAvailable" &&
               e.interactive_mode != "Always") {
      errs.push_back("invalid interactiveMode for " + name + ": " +
                     base::Quote(e.interactive_mode));
    }
  }
  return errs;
}

}  // namespace

// User reasons come before cluster reasons in the message. Once the checks pass, a non-https
// server gets only host, proxy and compression settings; credential files are loaded after that
// point, and a failed read ends the call with its own error.
base::Result<RestConfig> RestConfigFromKubeconfig(const Config& config) {
  // Names are looked up as they are, the empty one included: entries
  // written without a name serve a file without a current context.
  const std::string& context_name = config.current_context;
  // Stays default when no current context is set and no nameless entry exists; the cluster and
  // user are then looked up under the empty name.
  Context context;
  if (auto it = config.contexts.find(context_name); it != config.contexts.end()) {
    context = it->second;
  } else if (!context_name.empty()) {
    return Invalid({"context was not found for specified context: " + context_name});
  }
  Cluster cluster;
  // A cluster name without an entry is not reported here: the cluster stays empty and is handled
  // by the IsEmpty branch below.
  if (auto it = config.clusters.find(context.cluster); it != config.clusters.end()) {
    cluster = it->second;
  }
  AuthInfo user;  // a missing user entry means anonymous requests
  if (auto it = config.users.find(context.user); it != config.users.end()) user = it->second;

  std::vector<std::string> errs = ValidateUser(context.user, user);
  if (IsEmpty(cluster)) {
    // kNoConfiguration is given only when the user has no faults either. A broken user entry
    // yields a plain error, which keeps LoadDefaultRestConfig from falling back to the pod's
    // account.
    if (errs.empty()) {
      return base::Error(base::ErrorKind::kNoConfiguration,
                         std::string("invalid configuration: ") + kEmptyConfigMessage);
    }
    errs.push_back("cluster has no server defined");
  } else {
    std::vector<std::string> cluster_errs = ValidateCluster(context.cluster, cluster);
    errs.insert(errs.end(), cluster_errs.begin(), cluster_errs.end());
  }
  if (!errs.empty()) return Invalid(errs);

  RestConfig rc;
  rc.host = cluster.server;
  rc.proxy_url = cluster.proxy_url;
  rc.disable_compression = cluster.disable_compression;
  // Credentials and TLS settings only travel over https.
  if (cluster.server.rfind("https://", 0) != 0) return rc;

  rc.tls.insecure = cluster.insecure_skip_tls_verify;
  rc.tls.server_name = cluster.tls_server_name;
  if (!cluster.certificate_authority_data.empty()) {
    rc.tls.ca_pem = cluster.certificate_authority_data;
  } else if (!cluster.certificate_authority.empty()) {
    base::Result<std::string> ca = ReadKubeFile(cluster.certificate_authority);
    if (!ca.ok()) return ca.error();
    rc.tls.ca_pem = *ca;
  }

  // Comes after the https test, so a user with an auth provider is refused here only for an https
  // server.
  if (user.auth_provider) {
    return base::Errorf("no Auth Provider found for name {}", base::Quote(*user.auth_provider));
  }
  rc.bearer_token = user.token;
  // The file wins over an inline token, and its path is kept beside the value.
  if (!user.token_file.empty()) {
    base::Result<std::string> token = ReadKubeFile(user.token_file);
    if (!token.ok()) return token.error();
    // A trailing newline in the file has to go, as Transport::New refuses a token that contains CR
    // or LF.
    std::string trimmed(base::TrimAsciiSpace(*token));
    if (trimmed.empty())
      return base::Errorf("read empty token from file {}", base::Quote(user.token_file));
    rc.bearer_token = trimmed;
    rc.bearer_token_file = user.token_file;
  }
  rc.username = user.username;
  rc.password = user.password;
  if (!user.client_certificate_data.empty()) {
    rc.tls.cert_pem = user.client_certificate_data;
  } else if (!user.client_certificate.empty()) {
    base::Result<std::string> f = ReadKubeFile(user.client_certificate);
    if (!f.ok()) return f.error();
    rc.tls.cert_pem = *f;
  }
  if (!user.client_key_data.empty()) {
    rc.tls.key_pem = user.client_key_data;
  } else if (!user.client_key.empty()) {
    base::Result<std::string> f = ReadKubeFile(user.client_key);
    if (!f.ok()) return f.error();
    rc.tls.key_pem = *f;
  }
  // A plugin is recorded only when nothing static is set, so a token beside an exec entry means
  // the plugin does not run. The key needs no test of its own, since validation refuses a key
  // without a certificate.
  const bool has_static_credentials = !rc.bearer_token.empty() || !rc.username.empty() ||
                                      !rc.password.empty() || !rc.tls.cert_pem.empty();
  if (user.exec && !has_static_credentials) {
    rc.exec = ExecProvider{*user.exec, context.user, cluster};
  }
  return rc;
}

// The token must be readable, otherwise its read error is returned; the CA is optional.
base::Result<RestConfig> InClusterRestConfig(const LoadEnvironment& where) {
  std::string host = where.env("KUBERNETES_SERVICE_HOST");
  std::string port = where.env("KUBERNETES_SERVICE_PORT");
  if (host.empty() || port.empty()) {
    return base::Error(
        "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and "
        "KUBERNETES_SERVICE_PORT must be defined");
  }
  const std::string token_path = where.service_account_dir + "/token";
  base::Result<std::string> token = ReadKubeFile(token_path);
  if (!token.ok()) return token.error();
  RestConfig rc;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  rc.host = "https://" + host + ":" + port;
  rc.bearer_token = *token;
  rc.bearer_token_file = token_path;
  // A CA that does not parse is left out: the system roots apply.
  base::Result<std::string> ca = ReadKubeFile(where.service_account_dir + "/ca.crt");
  // An unreadable file is passed over in the same way. Transport::New would refuse a non-empty CA
  // text without a certificate, so such text must not be stored.
  if (ca.ok() && http::CountPemCertificates(*ca) > 0) rc.tls.ca_pem = *ca;
  return rc;
}

// Kubeconfig files come first, and a failure to load them is returned at once, even inside a pod.
base::Result<RestConfig> LoadDefaultRestConfig(const LoadEnvironment& where) {
  base::Result<Config> merged = LoadKubeconfigFiles(DefaultKubeconfigPaths(where.env));
  if (!merged.ok()) return merged.error();
  base::Result<RestConfig> rc = RestConfigFromKubeconfig(*merged);
  if (rc.ok()) return rc;
  if (rc.error().kind() != base::ErrorKind::kNoConfiguration) return rc;
  // In a pod: both service variables set and the token file present.
  struct stat st {};
  if (!where.env("KUBERNETES_SERVICE_HOST").empty() &&
      !where.env("KUBERNETES_SERVICE_PORT").empty() &&
      ::stat((where.service_account_dir + "/token").c_str(), &st) == 0) {
    return InClusterRestConfig(where);
  }
  // Outside a pod the caller gets the empty-configuration error, not one about the service
  // variables.
  return rc;
}

base::Result<RestConfig> LoadRestConfigFromFile(const std::string& path) {
  base::Result<Config> cfg = LoadKubeconfigFile(path);
  if (!cfg.ok()) return cfg.error();
  return RestConfigFromKubeconfig(*cfg);
}

}  // namespace kube
