// URL text from a kubeconfig, a proxy setting or a server's redirect:
// parsing never fails hard, and the redacted form that error messages show
// keeps no password, for any text: the password libcurl would send is gone
// from it, and the written one occurs in it fewer times than in the text.
// The query and path escapes decode back to their input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "http/http.h"
#include "http/url.h"

namespace {

size_t Occurrences(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the escapes write upper-case hex only
}

// Percent-decoding of an escape's output; `kept` are the bytes it may
// leave as they are besides the unreserved ones, and `plus_is_space` reads
// '+' as a blank. Fails the property on anything else.
std::string Unescape(std::string_view escaped, std::string_view kept, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(escaped[i]);
    if (c == '%') {
      fuzz::Require(i + 2 < escaped.size() && Hex(escaped[i + 1]) >= 0 && Hex(escaped[i + 2]) >= 0,
                    "an escape is % and two upper-case hex digits");
      out.push_back(static_cast<char>(Hex(escaped[i + 1]) * 16 + Hex(escaped[i + 2])));
      i += 2;
    } else if (plus_is_space && c == '+') {
      out.push_back(' ');
    } else {
      fuzz::Require(Unreserved(c) || kept.find(static_cast<char>(c)) != std::string_view::npos,
                    "only unreserved bytes are left as they are");
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string redacted = http::RedactUrl(text);
  const std::string written = http::UrlPassword(text);
  // The mask is x's: a password with one could be found again across it.
  if (!written.empty() && written.find('x') == std::string::npos) {
    fuzz::Require(Occurrences(redacted, written) < Occurrences(text, written),
                  "the written password is taken out");
  }
  base::Result<http::Url> url = http::ParseUrl(text);
  if (url.ok()) {
    fuzz::Require(!url->scheme.empty() && !url->path.empty(), "a parsed URL has scheme and path");
    if (!url->password.empty()) {
      fuzz::Require(!written.empty(), "the password libcurl sees is the one redaction finds");
      base::Result<http::Url> shown = http::ParseUrl(redacted);
      fuzz::Require(!shown.ok() || shown->password != url->password || url->password == "xxxxx",
                    "the redacted URL carries no password");
    }
  }
  fuzz::Require(Unescape(http::PercentEncode(text, http::EncodeRule::kQuery), "", true) == text,
                "query escape decodes back");
  fuzz::Require(Unescape(http::PercentEncode(text, http::EncodeRule::kPathSegment), "$&+,:;=@",
                         false) == text,
                "path segment escape decodes back");
  return 0;
}
