// Reading a user's file whole, within a bound: regular files, devices that
// never end, and FIFOs, whose size the system gives as 0.
#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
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
