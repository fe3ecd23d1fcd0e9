/*
 * Gathers stream output in a buffer and passes it on when the buffer fills, on a flush and on
 * destruction. All writing goes through WriteAll, which keeps the first errno in error_ and
 * refuses further writes after it.
 */
#include "base/fd_streambuf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

FdStreamBuf::FdStreamBuf(int fd, size_t buffer_size)
    : fd_(fd),
      buffer_(buffer_size > 0 ? std::make_unique_for_overwrite<char[]>(buffer_size) : nullptr),
      size_(buffer_size) {
  // With size 0 the put area stays null, so each single character reaches overflow.
  if (size_ > 0) setp(buffer_.get(), buffer_.get() + size_);
}

FdStreamBuf::~FdStreamBuf() { Drain(); }

bool FdStreamBuf::WriteAll(const char* data, size_t size) {
  if (error_ != 0) return false;
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    // write may take only part of the data; the loop goes on behind the accepted bytes.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FdStreamBuf::Drain() {
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  if (pending == 0) return error_ == 0;
  const bool ok = WriteAll(pbase(), pending);
  // Emptied after a failure too: the pending bytes are dropped, not retried.
  setp(buffer_.get(), buffer_.get() + size_);
  return ok;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  // eof as argument means flush only, and not_eof turns it into a value that signals success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  if (size_ == 0) {
    const char c = traits_type::to_char_type(ch);
    return WriteAll(&c, 1) ? ch : traits_type::eof();
  }
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize FdStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  if (n <= 0) return 0;
  const size_t size = static_cast<size_t>(n);
  const size_t room = static_cast<size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  // Larger than what is left: what is buffered goes first, then the text
  // itself when it would not fit an empty buffer either.
  if (!Drain()) return 0;
  if (size >= size_) return WriteAll(s, size) ? n : 0;
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int FdStreamBuf::sync() { return Drain() ? 0 : -1; }

}  // namespace base
