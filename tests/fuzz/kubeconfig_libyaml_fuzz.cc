// The kubeconfig loader against libyaml, a strict YAML reader: what the
// loader takes, libyaml must take too (a text one reads otherwise than the
// other may hand a credential to the wrong entry). As kubectl does, the
// loader reads the first document only, so what follows its end is not
// compared. The loader's bounds on time and memory are held by libFuzzer's
// -timeout and -rss_limit_mb.
#include <yaml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "kube/kubeconfig.h"

namespace {

// Whether libyaml reads the first document (or an empty stream) whole.
bool LibyamlTakes(const std::string& text) {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return false;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  bool ok = true;
  while (true) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser, &event) == 0) {
      ok = false;
      break;
    }
    const bool end = event.type == YAML_STREAM_END_EVENT || event.type == YAML_DOCUMENT_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  base::Result<kube::Config> config = kube::ParseKubeconfig(text, "/kube");
  if (!config.ok()) return 0;
  fuzz::Require(LibyamlTakes(text), "what the loader takes, libyaml takes");
  return 0;
}
