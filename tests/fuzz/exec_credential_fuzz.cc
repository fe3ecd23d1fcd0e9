// A credential plugin's standard output: what is taken holds a usable
// credential (a token fit for a header, or a certificate with its key), and
// what is refused is refused with the plugin errors' prefix and without the
// token the output carried.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz/fuzz_check.h"
#include "kube/exec_credential.h"

namespace {

std::string StringAt(const base::Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return "";
  const base::Json* v = object->Find(key);
  return v != nullptr && v->is_string() ? v->text() : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kube::ExecConfig cfg;
  cfg.command = "plugin";
  cfg.api_version = "client.authentication.k8s.io/v1";
  base::Result<kube::ExecCredential> cred = kube::DecodeExecCredential(text, cfg);
  if (cred.ok()) {
    fuzz::Require(cred->token.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                  "a token fits in a header");
    fuzz::Require(cred->cert_pem.empty() == cred->key_pem.empty(),
                  "a certificate comes with its key");
    fuzz::Require(!cred->token.empty() || !cred->cert_pem.empty(), "there is a credential");
    return 0;
  }
  const std::string& message = cred.error().message();
  fuzz::Require(message.rfind("getting credentials: ", 0) == 0, "errors carry the prefix");
  // The same output with another token: a token the message still shows
  // is a word of the message itself or of a version it names.
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok() || !json->is_object()) return 0;
  const std::string token = StringAt(json->Find("status"), "token");
  if (token.empty() || message.find(token) == std::string::npos) return 0;
  for (auto& [key, status] : json->members()) {
    if (key != "status" || !status.is_object()) continue;
    for (auto& [name, value] : status.members()) {
      if (name == "token") value = base::Json::String("T");
    }
  }
  base::Result<kube::ExecCredential> other =
      kube::DecodeExecCredential(base::EncodeCompact(*json), cfg);
  fuzz::Require(!other.ok() && other.error().message().find(token) != std::string::npos,
                "no error shows the token");
  return 0;
}
