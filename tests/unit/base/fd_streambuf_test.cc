#include "base/fd_streambuf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace base {
namespace {

/// Everything readable from `fd` until end of file.
std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

// Text of every size around the buffer's, written in pieces and whole,
// arrives complete and in order.
TEST(FdStreamBufTest, WritesEverythingInOrder) {
  for (size_t buffer : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
    SCOPED_TRACE(buffer);
    char tmpl[] = "/tmp/fdbuf_XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::unlink(tmpl);
    std::string want;
    {
      FdStreamBuf buf(fd, buffer);
      std::ostream out(&buf);
      for (size_t size : {0, 1, 6, 7, 8, 63, 64, 65, 200}) {
        std::string piece(size, static_cast<char>('a' + size % 26));
        out << piece;
        want += piece;
        out.put('|');
        want += '|';
      }
      out.flush();
      EXPECT_TRUE(out.good());
      EXPECT_EQ(buf.error(), 0);
      out << "tail";  // written when the buffer goes away
      want += "tail";
    }
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(Drain(fd), want);
    ::close(fd);
  }
}

// A failed write is kept with its reason; the stream goes bad and nothing
// more is attempted.
TEST(FdStreamBufTest, FirstFailureIsKept) {
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FdStreamBuf to_full(full, 16);
  std::ostream out(&to_full);
  out << "fits";
  EXPECT_EQ(to_full.error(), 0);  // still buffered
  out.flush();
  EXPECT_EQ(to_full.error(), ENOSPC);
  EXPECT_TRUE(out.bad());
  ::close(full);

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[1]);
  FdStreamBuf to_closed(p[1], 0);  // a closed descriptor
  std::ostream closed(&to_closed);
  closed << "x";
  EXPECT_EQ(to_closed.error(), EBADF);
  EXPECT_TRUE(closed.bad());
  ::close(p[0]);

  int ro = ::open("/dev/null", O_RDONLY);  // open, but not for writing
  ASSERT_GE(ro, 0);
  FdStreamBuf to_ro(ro, 4);
  std::ostream read_only(&to_ro);
  read_only << "longer than the buffer";
  EXPECT_EQ(to_ro.error(), EBADF);
  ::close(ro);
}

}  // namespace
}  // namespace base
