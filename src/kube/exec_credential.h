#ifndef OBJECTSTORE_KUBE_EXEC_CREDENTIAL_H_
#define OBJECTSTORE_KUBE_EXEC_CREDENTIAL_H_

// Credential plugins (client.authentication.k8s.io v1 and v1beta1): the
// command runs with the parent's environment, the configured entries and
// KUBERNETES_EXEC_INFO, never interactively; its standard output is an
// ExecCredential whose status holds a token and/or a certificate and key.

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kube/rest_config.h"

namespace kube {

struct ExecCredential {
  std::string token;
  std::string cert_pem;
  std::string key_pem;
};

/// Runs the plugin, once per process for the same configuration: later calls
/// get the first answer, an error included. Its output is read until the
/// plugin has exited (a child it leaves behind is not waited for). `bound`,
/// when not zero, limits the run; a plugin running longer is killed. Errors
/// start with "getting credentials: ", except an apiVersion that is not
/// supported: "exec plugin: invalid apiVersion \"<v>\"", before anything is
/// run.
base::Result<ExecCredential> RunExecProvider(const ExecProvider& provider,
                                             std::chrono::milliseconds bound = {});

/// The credential in a plugin's standard output: an ExecCredential of the
/// configured apiVersion with a token, a certificate and key, or both.
/// Errors read as RunExecProvider's.
base::Result<ExecCredential> DecodeExecCredential(std::string_view stdout_text,
                                                  const ExecConfig& cfg);

/// The KUBERNETES_EXEC_INFO value: compact JSON followed by "\n".
std::string ExecInfoJson(const ExecProvider& provider);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_EXEC_CREDENTIAL_H_
