#ifndef OBJECTSTORE_TOOLS_EMULATOR_COMPRESS_H_
#define OBJECTSTORE_TOOLS_EMULATOR_COMPRESS_H_

// Reply compression as Kubernetes-convention API servers do it: a JSON reply
// larger than 128 KiB is sent gzip-compressed, at gzip's fastest level, to a
// client whose Accept-Encoding offers gzip; smaller replies and other
// clients get it plain. The HTTP library would compress every reply (and
// prefer brotli), so the emulator decides alone.

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace emulator {

/// Replies up to this size are sent plain, as real servers send them.
inline constexpr size_t kCompressAbove = size_t{128} << 10;

/// Whether the request's Accept-Encoding offers gzip (q=0 refuses it). The
/// header is then removed from the request, so that the HTTP library does
/// not compress the reply a second time (or at all when the emulator
/// sends it plain).
bool TakeAcceptsGzip(const httplib::Request& req);

/// `text` as one gzip member, at the fastest level.
std::string Gzip(std::string_view text);

/// Holds the compressed form of the last shared reply text (the seeded
/// list, serialised once), so that it is compressed once, not per request.
class GzipCache {
 public:
  std::shared_ptr<const std::string> Of(const std::shared_ptr<const std::string>& text);

 private:
  std::mutex mu_;
  std::shared_ptr<const std::string> source_;
  std::shared_ptr<const std::string> compressed_;
};

}  // namespace emulator

#endif  // OBJECTSTORE_TOOLS_EMULATOR_COMPRESS_H_
