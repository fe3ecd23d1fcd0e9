#ifndef OBJECTSTORE_BASE_FD_STREAMBUF_H_
#define OBJECTSTORE_BASE_FD_STREAMBUF_H_

// An output stream buffer on a file descriptor that remembers why a write
// failed. The standard streams behind std::cout and std::cerr keep no
// reason and report nothing once the process exits, so output lost to a
// full disk or a closed descriptor would pass for success.

#include <cstddef>
#include <memory>
#include <streambuf>

namespace base {

class FdStreamBuf : public std::streambuf {
 public:
  /// Writes to `fd` in pieces of `buffer_size` bytes (0: every write goes
  /// straight through). The descriptor stays open.
  explicit FdStreamBuf(int fd, size_t buffer_size = size_t{64} * 1024);
  ~FdStreamBuf() override;
  FdStreamBuf(const FdStreamBuf&) = delete;
  FdStreamBuf& operator=(const FdStreamBuf&) = delete;

  /// The errno of the first failed write, 0 while none failed. After a
  /// failure nothing more is written and the stream using the buffer goes
  /// bad.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteAll(const char* data, size_t size);

  int fd_;
  // Left uninitialised: zeroing 64 KiB would touch sixteen pages that a
  // short output never reaches.
  std::unique_ptr<char[]> buffer_;
  size_t size_;
  int error_ = 0;
};

}  // namespace base

#endif  // OBJECTSTORE_BASE_FD_STREAMBUF_H_
