// Loads libyaml on first use instead of at process start, as the HTTPS
// libraries are (src/http/lazy/lazy_libs.cc): `info`, `version` and `--help`
// read no YAML, and mapping one more shared library at every start costs
// them time. Only the commands that read a kubeconfig, lint's word list or
// write YAML open it. Linking libyaml into the executable instead would keep
// its security fixes from reaching the program (Debian ships it as
// libyaml-0-2, which the package depends on).
//
// This file is linked only into the executable: it defines the libyaml entry
// points the program calls, each forwarding to the function resolved from
// the library loaded on demand. Test binaries link the real library.
//
// When the library cannot be loaded, initialising a parser or an emitter
// fails with a problem text naming the library and its package; every other
// call then does nothing and reports failure, so the caller's usual error
// path carries that text ("yaml: cannot load ...").
//
// Switch: OBJECTSTORE_LAZY_LIBS (CMakeLists.txt), with the HTTPS libraries.

#include <dlfcn.h>
#include <yaml.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr char kSoname[] = "libyaml-0.so.2";

struct Lib {
  void* handle = nullptr;
  /// Why the library is not usable; empty when it loaded.
  std::string failure;
};

const Lib& Loaded() {
  static Lib lib;
  static std::once_flag once;
  std::call_once(once, [] {
    lib.handle = dlopen(kSoname, RTLD_LAZY | RTLD_LOCAL);
    if (lib.handle == nullptr) {
      const char* why = dlerror();
      lib.failure = std::string("cannot load the YAML library ") + kSoname;
      if (why != nullptr && *why != '\0') lib.failure += std::string(": ") + why;
      lib.failure += " (on Debian or Ubuntu install it with: apt-get install libyaml-0-2)";
    }
  });
  return lib;
}

template <typename Fn>
Fn Resolve(const char* name) {
  const Lib& lib = Loaded();
  if (lib.handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(dlsym(lib.handle, name));
}

}  // namespace

extern "C" {

// Each forwarder resolves its function once, with the type of the
// library's own declaration, and gives `fallback` when it cannot.
#define LAZY_YAML(ret, name, params, args, fallback)                           \
  ret name params { /* NOLINT(bugprone-macro-parentheses): a parameter list */ \
    static const auto fn = Resolve<decltype(&::name)>(#name);                  \
    if (fn != nullptr) return fn args;                                         \
    fallback;                                                                  \
  }

LAZY_YAML(int, yaml_parser_initialize, (yaml_parser_t * parser), (parser), {
  std::memset(parser, 0, sizeof(*parser));
  parser->error = YAML_MEMORY_ERROR;
  parser->problem = Loaded().failure.c_str();
  return 0;
})
LAZY_YAML(void, yaml_parser_delete, (yaml_parser_t * parser), (parser), return )
LAZY_YAML(void, yaml_parser_set_input_string,
          (yaml_parser_t * parser, const unsigned char* input, size_t size), (parser, input, size),
          return )
LAZY_YAML(int, yaml_parser_parse, (yaml_parser_t * parser, yaml_event_t* event), (parser, event), {
  std::memset(event, 0, sizeof(*event));
  parser->error = YAML_MEMORY_ERROR;
  parser->problem = Loaded().failure.c_str();
  return 0;
})
LAZY_YAML(void, yaml_event_delete, (yaml_event_t * event), (event), return )

LAZY_YAML(int, yaml_emitter_initialize, (yaml_emitter_t * emitter), (emitter), {
  std::memset(emitter, 0, sizeof(*emitter));
  emitter->error = YAML_MEMORY_ERROR;
  emitter->problem = Loaded().failure.c_str();
  return 0;
})
LAZY_YAML(void, yaml_emitter_delete, (yaml_emitter_t * emitter), (emitter), return )
LAZY_YAML(void, yaml_emitter_set_output,
          (yaml_emitter_t * emitter, yaml_write_handler_t* handler, void* data),
          (emitter, handler, data), return )
LAZY_YAML(void, yaml_emitter_set_unicode, (yaml_emitter_t * emitter, int unicode),
          (emitter, unicode), return )
LAZY_YAML(void, yaml_emitter_set_width, (yaml_emitter_t * emitter, int width), (emitter, width),
          return )
LAZY_YAML(int, yaml_emitter_emit, (yaml_emitter_t * emitter, yaml_event_t* event), (emitter, event),
          {
            emitter->error = YAML_MEMORY_ERROR;
            emitter->problem = Loaded().failure.c_str();
            return 0;
          })

// Events made while the library is missing hold nothing to free.
#define LAZY_YAML_EVENT(name, params, args) \
  LAZY_YAML(int, name, params, args, {      \
    std::memset(event, 0, sizeof(*event));  \
    return 0;                               \
  })

LAZY_YAML_EVENT(yaml_stream_start_event_initialize,
                (yaml_event_t * event, yaml_encoding_t encoding), (event, encoding))
LAZY_YAML_EVENT(yaml_stream_end_event_initialize, (yaml_event_t * event), (event))
LAZY_YAML_EVENT(yaml_document_start_event_initialize,
                (yaml_event_t * event, yaml_version_directive_t* version_directive,
                 yaml_tag_directive_t* tag_directives_start,
                 yaml_tag_directive_t* tag_directives_end, int implicit),
                (event, version_directive, tag_directives_start, tag_directives_end, implicit))
LAZY_YAML_EVENT(yaml_document_end_event_initialize, (yaml_event_t * event, int implicit),
                (event, implicit))
LAZY_YAML_EVENT(yaml_scalar_event_initialize,
                (yaml_event_t * event, const yaml_char_t* anchor, const yaml_char_t* tag,
                 const yaml_char_t* value, int length, int plain_implicit, int quoted_implicit,
                 yaml_scalar_style_t style),
                (event, anchor, tag, value, length, plain_implicit, quoted_implicit, style))

}  // extern "C"
