// Running the built executable against an emulator for the instance
// commands' end-to-end tests: a clean environment with its own HOME, the
// recorded requests in a comparable form, and the standard usage text.
#ifndef OBJECTSTORE_TESTS_E2E_INSTANCE_CLI_H_
#define OBJECTSTORE_TESTS_E2E_INSTANCE_CLI_H_

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sanitizers.h"
#include "support/emulator.h"
#include "support/help_texts.h"
#include "support/process.h"

namespace instance_e2e {

inline const std::string kBinary = std::string(OBJECTSTORE_BINARY_DIR) + "/objectstore";

/// Runs `objectstore ARGS` with only PATH and HOME set (so no KUBECONFIG,
/// proxy or host variables), `stdin_text` on standard input.
inline testsupport::ProcessResult RunCli(const std::vector<std::string>& args,
                                         const std::string& home,
                                         const std::string& stdin_text = "",
                                         const std::map<std::string, std::string>& env = {}) {
  testsupport::ProcessOptions options;
  options.argv = {kBinary};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> full{{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}};
  for (const auto& [k, v] : env) full[k] = v;
  options.env.full = full;
  options.stdin_text = stdin_text;
  options.timeout = std::chrono::seconds(60);
  return testsupport::RunProcess(options);
}

#if defined(OBJECTSTORE_SANITIZED)
// The sanitizers reserve far more address space than they use.
inline constexpr bool kLimitAddressSpace = false;
#else
inline constexpr bool kLimitAddressSpace = true;
#endif

/// As RunCli, with the executable's address space bounded by `limit` bytes
/// (not under the sanitizers): a run that would hold more fails instead of
/// passing. Standard output goes to `on_out` when it is set.
inline testsupport::ProcessResult RunCliLimited(const std::vector<std::string>& args,
                                                const std::string& home, size_t limit,
                                                std::function<void(std::string_view)> on_out = {},
                                                const testsupport::ProcessEnv* env = nullptr) {
  testsupport::ProcessOptions options;
  options.argv = {kBinary};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  if (env != nullptr) {
    options.env = *env;
  } else {
    options.env.full = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}};
  }
  options.timeout = std::chrono::seconds(60);
  options.address_space_limit = kLimitAddressSpace ? limit : 0;
  options.on_out = std::move(on_out);
  return testsupport::RunProcess(options);
}

inline std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

/// "server METHOD path" per recorded request, oldest first.
inline std::vector<std::string> RequestLines(const nlohmann::json& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) {
    out.push_back(r.value("server", "") + " " + r.value("method", "") + " " + r.value("path", ""));
  }
  return out;
}

/// A recorded request's header (lower-case name), or "<absent>".
inline std::string Header(const nlohmann::json& request, const std::string& name) {
  const auto& headers = request.at("headers");
  return headers.contains(name) ? headers.at(name).get<std::string>() : "<absent>";
}

inline const std::string kServiceInfos = "eas GET /apis/kesa.zorvik.com/v1alpha1/serviceinfos";
inline const std::string kObjectStores = "/apis/kesa.zorvik.com/v1alpha1/objectstores";

/// The usage text of `instance NAME`: use line, optional examples, the local
/// flag listing as given, and the root's persistent flag.
inline std::string Usage(const std::string& use_line, const std::string& example,
                         const std::string& flag_listing) {
  std::string out = "Usage:\n  orn objectstore instance " + use_line + " [flags]\n";
  if (!example.empty()) out += "\nExamples:\n  " + example + "\n";
  out += "\nFlags:\n" + flag_listing;
  out += testsupport::kGlobalFlagsHelp;
  return out;
}

inline std::string ErrorText(const std::string& message, const std::string& usage) {
  return "Error: " + message + "\n" + usage + "\n";
}

/// What every command but a dry run reports when HOME holds no kubeconfig.
inline const std::string kNoKubeconfig =
    "failed to create EAS client: error loading kubeconfig: invalid configuration: no "
    "configuration has been provided, try setting KUBERNETES_MASTER environment variable";

inline const std::string kCredentialUsage =
    Usage("credential [instance name]",
          "  # Auto-discover tenant and user, list credentials for current user\n"
          "  orn objectstore instance credential my-store\n"
          "\n"
          "  # Auto-discover tenant, explicit user ID\n"
          "  orn objectstore instance credential my-store --user alice",
          "  -h, --help                       help for credential\n"
          "      --insecure-skip-tls-verify   Skip TLS certificate verification for the OSE "
          "endpoint\n"
          "      --tenant string              Tenant ID (Ceph RGW account) to list credentials "
          "for (auto-discovered if omitted)\n"
          "      --user string                User ID (Ceph RGW user) to list credentials for "
          "(auto-discovered if omitted)\n");

}  // namespace instance_e2e

#endif  // OBJECTSTORE_TESTS_E2E_INSTANCE_CLI_H_
