#include "compress.h"

#include <zlib.h>

#include <stdexcept>

namespace emulator {
namespace {

// Whether one Accept-Encoding element names gzip with a weight above 0.
bool OffersGzip(std::string_view element) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  size_t semi = element.find(';');
  std::string_view coding = trim(element.substr(0, semi));
  if (coding.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(coding[i])) != "gzip"[i]) return false;
  }
  if (semi == std::string_view::npos) return true;
  std::string_view param = trim(element.substr(semi + 1));
  if (!param.starts_with("q=") && !param.starts_with("Q=")) return true;
  return std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
}

}  // namespace

bool TakeAcceptsGzip(const httplib::Request& req) {
  bool accepts = false;
  const std::string value = req.get_header_value("Accept-Encoding");
  std::string_view header = value;
  while (!header.empty()) {
    size_t comma = header.find(',');
    if (OffersGzip(header.substr(0, comma))) accepts = true;
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
  }
  // The server owns the request object and writes the reply from it after
  // the handler returns; this is the one way to keep its own compression out.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  return accepts;
}

std::string Gzip(std::string_view text) {
  z_stream z{};
  // 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::shared_ptr<const std::string> GzipCache::Of(const std::shared_ptr<const std::string>& text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (source_ != text) {
    compressed_ = std::make_shared<const std::string>(Gzip(*text));
    source_ = text;
  }
  return compressed_;
}

}  // namespace emulator
