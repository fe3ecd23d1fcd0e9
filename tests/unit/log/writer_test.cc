#include "log/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace logging {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("writer_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writer_ = NewWriter();
    writer_->SetStdout(&out_);
    writer_->SetStderr(&err_);
    SetDefaultVerbosity(4);
    SetExitFunc([this](int status) { exit_status_ = status; });
  }
  void TearDown() override {
    SetExitFunc(nullptr);
    SetDefaultVerbosity(4);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::unique_ptr<Writer> writer_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::optional<int> exit_status_;
};

TEST_F(WriterTest, FreshWriterRoutesBareTextByType) {
  const struct {
    std::string type;
    std::string want_out;
    std::string want_err;
  } cases[] = {
      {"INFO", "", "text\n"},    {"WARN", "", "text\n"},  {"ERROR", "", "text\n"},
      {"SUCCESS", "", "text\n"}, {"OTHER", "", "text\n"}, {"OUTPUT", "text\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    out_.str("");
    err_.str("");
    size_t n = writer_->Write("HEADER ", "text\n", true, 0, c.type);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(out_.str(), c.want_out);
    EXPECT_EQ(err_.str(), c.want_err);
  }
}

TEST_F(WriterTest, ShowTimestampAddsHeaderExceptForOutput) {
  writer_->ShowTimestamp(true);
  size_t n = writer_->Write("H ", "info\n", true, 0, "INFO");
  EXPECT_EQ(n, 7u);
  n = writer_->Write("H ", "out\n", true, 0, "OUTPUT");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(err_.str(), "H info\n");
  EXPECT_EQ(out_.str(), "out\n");
}

TEST_F(WriterTest, QuietOrDisabledHidesConsoleButFilesGetFullLine) {
  const struct {
    std::string name;
    bool quiet;
    bool enabled;
  } cases[] = {{"quiet", true, true}, {"disabled", false, false}, {"both", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path audit = dir_ / (c.name + ".audit");
    const fs::path log = dir_ / (c.name + ".log");
    auto writer = NewWriter();
    writer->SetStdout(&out_);
    writer->SetStderr(&err_);
    writer->QuietMode(c.quiet);
    writer->SetAuditLog(audit.string());
    writer->SetFile(log.string());
    size_t n = writer->Write("H ", "hidden\n", c.enabled, 0, "INFO");
    EXPECT_EQ(n, 7u);  // the console line's length, though nothing was shown
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(ReadFile(audit), "H hidden\n");
    EXPECT_EQ(ReadFile(log), "H hidden\n");
  }
}

TEST_F(WriterTest, AuditFileTakesVerbosityBelowNine) {
  const fs::path audit = dir_ / "audit.log";
  writer_->SetAuditLog(audit.string());
  writer_->Write("", "v0\n", true, 0, "INFO");
  writer_->Write("", "v8\n", true, 8, "INFO");
  writer_->Write("", "v9\n", true, 9, "INFO");
  writer_->Write("", "v20\n", true, 20, "OUTPUT");
  EXPECT_EQ(ReadFile(audit), "v0\nv8\n");
}

TEST_F(WriterTest, LogFileFollowsPackageDefaultVerbosityWhichOnlyRises) {
  const fs::path log = dir_ / "app.log";
  writer_->SetFile(log.string());
  writer_->Write("", "four\n", false, 4, "INFO");
  writer_->Write("", "five\n", false, 5, "INFO");
  EXPECT_EQ(ReadFile(log), "four\n");

  writer_->SetVerbosity(2);
  EXPECT_EQ(DefaultVerbosity(), 4);
  writer_->SetVerbosity(6);
  EXPECT_EQ(DefaultVerbosity(), 6);
  writer_->Write("", "five again\n", false, 5, "INFO");
  writer_->Write("", "seven\n", false, 7, "INFO");
  EXPECT_EQ(ReadFile(log), "four\nfive again\n");

  // Shared by every writer, not kept per writer.
  auto other = NewWriter();
  other->SetFile(log.string());
  other->Write("", "six\n", false, 6, "INFO");
  EXPECT_EQ(ReadFile(log), "four\nfive again\nsix\n");
}

// Directories are 0700 (the owner must be able to enter them, root or not),
// files 0600; the umask in force cannot widen either.
TEST_F(WriterTest, FilesAreAppendedAndCreatedWithParentsDirectories0700Files0600) {
  const fs::path log = dir_ / "a" / "b" / "c.log";
  writer_->SetFile(log.string());
  writer_->Write("1 ", "first\n", true, 0, "INFO");
  writer_->Write("2 ", "second\n", true, 0, "INFO");
  EXPECT_EQ(ReadFile(log), "1 first\n2 second\n");
  EXPECT_FALSE(exit_status_.has_value());
  const mode_t old_umask = ::umask(022);
  ::umask(old_umask);
  const mode_t want_dir = 0700 & ~old_umask;
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, want_dir);
  ASSERT_EQ(::stat((dir_ / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, want_dir);
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0600, 0u);
}

TEST_F(WriterTest, DirectoryThatCannotBeCreatedEndsTheProcess) {
  std::ofstream(dir_ / "plain") << "x";
  const std::string log = (dir_ / "plain" / "sub" / "x.log").string();
  writer_->SetFile(log);
  writer_->Write("", "lost\n", true, 0, "INFO");
  EXPECT_EQ(exit_status_, 1);
  EXPECT_EQ(err_.str(),
            "Unable to create log directory: " + (dir_ / "plain" / "sub").string() + "lost\n");
}

TEST_F(WriterTest, FileThatCannotBeOpenedEndsTheProcessWithTheOpenError) {
  fs::create_directories(dir_ / "taken.log");
  const std::string log = (dir_ / "taken.log").string();
  writer_->SetAuditLog(log);
  writer_->QuietMode(true);
  writer_->Write("", "x\n", true, 0, "INFO");
  EXPECT_EQ(exit_status_, 1);
  EXPECT_EQ(err_.str(), "open " + log + ": is a directory");
}

TEST(PathTest, DirAndBaseFollowTheUsualPathRules) {
  const struct {
    std::string path;
    std::string dir;
    std::string base;
  } cases[] = {
      {"app.log", ".", "app.log"},
      {"logs/app.log", "logs", "app.log"},
      {"/var/log/app.log", "/var/log", "app.log"},
      {"/app.log", "/", "app.log"},
      {"a//b/../c/app.log", "a/c", "app.log"},
      {"./x/./app.log", "x", "app.log"},
      {"../app.log", "..", "app.log"},
      {"logs/", "logs", "logs"},
      {"", ".", "."},
      {"///", "/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathDir(c.path), c.dir);
    EXPECT_EQ(PathBase(c.path), c.base);
  }
}

}  // namespace
}  // namespace logging
