// Reading a user's file whole, within a bound: regular files, devices that
// never end, and FIFOs, whose size the system gives as 0.
#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/kubeconfig_files.h"
#include "support/process.h"

namespace base {
namespace {

using testsupport::TempDir;

TEST(ReadFileTest, BoundedTable) {
  TempDir dir;
  const std::string big(200000, 'x');  // more than one read's worth
  struct Case {
    std::string name;
    std::string path;
    size_t max_bytes;
    std::string want;        // when it succeeds
    std::string want_error;  // empty: it succeeds
  };
  const std::vector<Case> cases = {
      {"empty", dir.Write("empty", ""), 16, "", ""},
      {"exactly at the bound", dir.Write("at", big), big.size(), big, ""},
      {"one byte past the bound", dir.Write("past", big + "y"), big.size(), "",
       "read " + dir.path() + "/past: file is larger than 200000 bytes"},
      {"a zero bound takes an empty file only", dir.path() + "/at", 0, "",
       "read " + dir.path() + "/at: file is larger than 0 bytes"},
      {"a device without end", "/dev/zero", size_t{16} << 20, "",
       "read /dev/zero: file is larger than 16 MiB"},
      {"a device that is empty", "/dev/null", 4096, "", ""},
      {"missing", dir.path() + "/missing", 16, "",
       "open " + dir.path() + "/missing: no such file or directory"},
      {"a folder", dir.path(), 16, "", "read " + dir.path() + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> got = ReadFile(c.path, c.max_bytes);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.want_error);
    }
  }
}

// A FIFO reports size 0, so only reading tells how much it holds: a writer
// that stops is read whole, one that never stops is cut off at the bound.
TEST(ReadFileTest, FifoWrittenByAnotherProcess) {
  TempDir dir;
  const std::string content = dir.Write("content", std::string(300000, 'k') + "\nend\n");
  struct Case {
    std::string name;
    std::string writer;      // shell command writing to "$1"
    std::string want_error;  // empty: the content is read whole
  };
  const std::vector<Case> cases = {
      {"a writer that ends", "cat '" + content + "' > \"$1\"", ""},
      {"a writer that never ends", "exec yes > \"$1\"", "file is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir.path() + "/fifo-" + std::to_string(&c - cases.data());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::ProcessOptions options;
    options.argv = {"/bin/sh", "-c", c.writer, "sh", fifo};
    std::string error;
    std::unique_ptr<testsupport::RunningProcess> writer =
        testsupport::StartProcess(options, &error);
    ASSERT_NE(writer, nullptr) << error;
    Result<std::string> got = ReadFile(fifo, size_t{1} << 20);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, std::string(300000, 'k') + "\nend\n");
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), "read " + fifo + ": " + c.want_error);
    }
    writer->Stop(std::chrono::seconds(5));
  }
}

// With a deadline nothing waits past it: a FIFO is opened without waiting
// for a writer, and a writer that never writes is given up at the deadline;
// one that writes in time is read whole, as are files and devices.
TEST(ReadFileTest, DeadlineTable) {
  TempDir dir;
  const std::string content = dir.Write("content", std::string(100000, 'k') + "\nend\n");
  // Cases that time out are given a short wait; the others a long one, so
  // a busy machine's slow writer still comes in time.
  constexpr auto kShort = std::chrono::milliseconds(300);
  constexpr auto kLong = std::chrono::seconds(20);
  struct Case {
    std::string name;
    std::string path;        // empty: a new FIFO
    std::string writer;      // for a FIFO: shell command writing to "$1"; empty: no writer
    std::string want;        // when it succeeds
    std::string want_error;  // empty: it succeeds; a FIFO's path is prepended
  };
  const std::vector<Case> cases = {
      {"a regular file", content, "", std::string(100000, 'k') + "\nend\n", ""},
      {"a device without end", "/dev/zero", "", "", "read /dev/zero: file is larger than 1 MiB"},
      {"a folder", dir.path(), "", "", "read " + dir.path() + ": is a directory"},
      {"missing", dir.path() + "/missing", "", "",
       "open " + dir.path() + "/missing: no such file or directory"},
      {"a FIFO nobody opens", "", "", "", "timed out"},
      {"a FIFO held open by a writer that never writes", "", "exec sleep 30 > \"$1\"", "",
       "timed out"},
      {"a FIFO written after a while", "", "sleep 0.1; cat '" + content + "' > \"$1\"",
       std::string(100000, 'k') + "\nend\n", ""},
      {"a FIFO whose writer closes without writing", "", ": > \"$1\"", "", ""},
      {"a FIFO whose writer never stops", "", "exec yes > \"$1\"", "", "file is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    std::unique_ptr<testsupport::RunningProcess> writer;
    std::string want_error = c.want_error;
    if (path.empty()) {
      path = dir.path() + "/fifo-" + std::to_string(&c - cases.data());
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      if (!want_error.empty()) want_error = "read " + path + ": " + want_error;
      if (!c.writer.empty()) {
        testsupport::ProcessOptions options;
        options.argv = {"/bin/sh", "-c", c.writer, "sh", path};
        std::string error;
        writer = testsupport::StartProcess(options, &error);
        ASSERT_NE(writer, nullptr) << error;
      }
    }
    const bool times_out = c.want_error == "timed out";
    const auto start = std::chrono::steady_clock::now();
    Result<std::string> got = [&] {
      ReadDeadlineScope bound(start + (times_out ? kShort : kLong));
      return ReadFile(path, size_t{1} << 20);
    }();
    const auto took = std::chrono::steady_clock::now() - start;
    if (want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), want_error);
      EXPECT_EQ(got.error().kind() == ErrorKind::kTimeout, times_out);
    }
    if (times_out) {
      EXPECT_GE(took, kShort);
      EXPECT_LT(took, kShort + std::chrono::seconds(2));
    }
    if (writer) writer->Stop(std::chrono::seconds(5));
  }
}

// Opens `fifo` for writing after `delay` (which waits for a reader), writes
// `text` and closes it.
std::thread WriteLater(const std::string& fifo, std::string text, std::chrono::milliseconds delay) {
  return std::thread([fifo, text = std::move(text), delay] {
    std::this_thread::sleep_for(delay);
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
}

// A scope bounds the reads that name no deadline, on its own thread only,
// until it ends; nested scopes keep the earlier deadline.
TEST(ReadFileTest, DeadlineScope) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto now = std::chrono::steady_clock::now;
  {
    const ReadDeadlineScope outer(now() + std::chrono::milliseconds(100));
    {
      const ReadDeadlineScope inner(now() + std::chrono::hours(1));
      const auto start = now();
      Result<std::string> got = ReadFile(fifo, 16);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), "read " + fifo + ": timed out");
      EXPECT_LT(now() - start, std::chrono::seconds(2));
    }
    // Another thread is not bound: its read waits for the late writer.
    std::string other;
    std::thread reader([&] {
      Result<std::string> got = ReadFile(fifo, 16);
      other = got.ok() ? *got : got.error().message();
    });
    std::thread writer = WriteLater(fifo, "late", std::chrono::milliseconds(300));
    reader.join();
    writer.join();
    EXPECT_EQ(other, "late");
  }
  // Past the scope the read waits again, for a writer that comes after the
  // old deadline.
  std::thread writer = WriteLater(fifo, "later", std::chrono::milliseconds(300));
  Result<std::string> got = ReadFile(fifo, 16);
  writer.join();
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, "later");
}

TEST(FormatSizeTest, Table) {
  const struct {
    size_t bytes;
    const char* want;
  } cases[] = {
      {0, "0 bytes"},
      {1000, "1000 bytes"},
      {1024, "1 KiB"},
      {4096, "4 KiB"},
      {1536, "1536 bytes"},
      {size_t{1} << 20, "1 MiB"},
      {size_t{16} << 20, "16 MiB"},
      {(size_t{1} << 20) + 1024, "1025 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatSize(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace base
