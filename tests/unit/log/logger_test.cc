#include "log/logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace logging {
namespace {

struct Entry {
  std::string header;
  std::string text;
  bool enabled;
  int32_t verbosity;
  std::string type;
};

/// Records what a logger hands to its writer.
class RecordingWriter : public Writer {
 public:
  void QuietMode(bool) override {}
  void SetAuditLog(std::string) override {}
  void SetFile(std::string) override {}
  void SetStderr(std::ostream*) override {}
  void SetStdout(std::ostream*) override {}
  void SetVerbosity(int32_t) override {}
  void ShowTimestamp(bool) override {}
  size_t Write(std::string_view header, std::string_view text, bool enabled, int32_t verbosity,
               std::string_view log_type) override {
    entries.push_back(
        {std::string(header), std::string(text), enabled, verbosity, std::string(log_type)});
    return text.size();
  }
  std::vector<Entry> entries;
};

const std::regex kHeader(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) )");

TEST(LogThresholdTest, ReadsAnUnsigned32BitDecimal) {
  const struct {
    const char* value;
    int32_t want;
    std::string err;
  } cases[] = {
      {nullptr, 3, ""},
      {"", 3, ""},
      {"7", 7, ""},
      {"0", 0, ""},
      {"007", 7, ""},
      {"2147483647", 2147483647, ""},
      {"2147483648", std::numeric_limits<int32_t>::min(), ""},
      {"4294967295", -1, ""},
      {"4294967296", 3, "invalid value \"4294967296\" for ORN_CLI_LOG_LEVEL\n"},
      {"abc", 3, "invalid value \"abc\" for ORN_CLI_LOG_LEVEL\n"},
      {"-1", 3, "invalid value \"-1\" for ORN_CLI_LOG_LEVEL\n"},
      {"+7", 3, "invalid value \"+7\" for ORN_CLI_LOG_LEVEL\n"},
      {" 7", 3, "invalid value \" 7\" for ORN_CLI_LOG_LEVEL\n"},
      {"7\n", 3, "invalid value \"7\\n\" for ORN_CLI_LOG_LEVEL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    std::ostringstream err;
    EXPECT_EQ(LogThresholdFrom(c.value, err), c.want);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(LoggerTest, EnabledComparesTheLevelWithTheSharedThreshold) {
  const struct {
    std::optional<int32_t> threshold;
    int32_t level;
    bool want;
  } cases[] = {
      {3, 0, true},   {3, 3, true},   {3, 4, false},
      {-1, 0, false}, {-1, -1, true}, {std::nullopt, 1000, true},
      {0, 0, true},   {0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threshold.value_or(-999) << " " << c.level);
    auto cell = c.threshold ? std::make_shared<int32_t>(*c.threshold) : nullptr;
    RecordingWriter writer;
    auto logger = NewLogger(cell, false, &writer)->V(c.level);
    EXPECT_EQ(logger->Enabled(), c.want);
    logger->Info("m");
    ASSERT_EQ(writer.entries.size(), 1u);
    EXPECT_EQ(writer.entries[0].enabled, c.want);
    EXPECT_EQ(writer.entries[0].verbosity, c.level);
  }
}

TEST(LoggerTest, DerivationsReplaceLevelAndDepthAndLeaveTheSourceAlone) {
  auto cell = std::make_shared<int32_t>(5);
  RecordingWriter writer;
  auto base_logger = NewLogger(cell, true, &writer);

  EXPECT_TRUE(base_logger->V(2)->V(5)->Enabled());  // 5, not 7
  EXPECT_FALSE(base_logger->V(5)->V(6)->Enabled());
  EXPECT_TRUE(base_logger->V(9)->CloneWithLevel(1)->Enabled());

  auto deep = base_logger->WithCallDepth(1)->WithCallDepth(2);
  auto back = deep->WithCallDepth(0);
  deep->Info("deep");
  back->Info("back");
  ASSERT_EQ(writer.entries.size(), 2u);
  EXPECT_TRUE(writer.entries[0].header.ends_with("[???:1] ")) << writer.entries[0].header;
  EXPECT_TRUE(
      std::regex_search(writer.entries[1].header, std::regex(R"(\[logger_test\.cc:\d+\] $)")))
      << writer.entries[1].header;

  auto named = base_logger->WithName("a")->WithName("b");
  auto valued = named->WithValues({"k", "v"});
  writer.entries.clear();
  base_logger->Info("plain");
  named->Info("named");
  valued->Info("valued");
  ASSERT_EQ(writer.entries.size(), 3u);
  EXPECT_EQ(writer.entries[0].text, "[i] plain\n");
  EXPECT_EQ(writer.entries[1].text, "[a/b] [i] named\n");
  EXPECT_EQ(writer.entries[2].text, "[a/b] [i] valued k=\"v\"\n");
}

TEST(LoggerTest, ThresholdCellIsSharedUntilReplaced) {
  auto cell = std::make_shared<int32_t>(3);
  RecordingWriter writer;
  auto a = NewLogger(cell, false, &writer)->V(4);
  auto b = a->Clone();
  EXPECT_FALSE(a->Enabled());
  *cell = 4;
  EXPECT_TRUE(a->Enabled());
  EXPECT_TRUE(b->Enabled());
  b->SetThreshold(std::make_shared<int32_t>(0));
  EXPECT_TRUE(a->Enabled());
  EXPECT_FALSE(b->Enabled());
  b->SetThreshold(nullptr);
  EXPECT_TRUE(b->Enabled());
}

TEST(LoggerTest, EntriesCarryIndicatorMessageErrorAndPairs) {
  const base::Error boom("boom");
  const struct {
    std::string name;
    std::function<void(LoggerImpl&)> log;
    std::string type;
    std::string text;
  } cases[] = {
      {"info example",
       [](LoggerImpl& l) {
         l.WithName("plugin")->WithValues({"cmd", "lint"})->Info("starting", {"n", 3});
       },
       "INFO", "[plugin] [i] starting cmd=\"lint\" n=3\n"},
      {"error without message", [&](LoggerImpl& l) { l.Error(boom, ""); }, "ERROR", "[x] : boom\n"},
      {"error with message", [&](LoggerImpl& l) { l.Error(boom, "failed"); }, "ERROR",
       "[x] failed: boom\n"},
      {"print error type without error",
       [](LoggerImpl& l) { l.Print("failed", nullptr, "ERROR", {}); }, "ERROR", "[x] failed\n"},
      {"errorf", [](LoggerImpl& l) { l.Errorf("%d of %s", 2, "x"); }, "ERROR", "[x] 2 of x\n"},
      {"warning",
       [](LoggerImpl& l) {
         l.Warning("careful", {"ok", false});
       },
       "WARN", "[!] careful ok=false\n"},
      {"warningf", [](LoggerImpl& l) { l.Warningf("%05.1f", 3.14159); }, "WARN", "[!] 003.1\n"},
      {"success", [](LoggerImpl& l) { l.Success("done"); }, "SUCCESS", "[ok] done\n"},
      {"successf", [](LoggerImpl& l) { l.Successf("%s", "done"); }, "SUCCESS", "[ok] done\n"},
      {"infof", [](LoggerImpl& l) { l.Infof("%q", "x"); }, "INFO", "[i] %q\n"},
      {"outputf", [](LoggerImpl& l) { l.Outputf("%s-%d", "a", 3); }, "OUTPUT", "a-3\n"},
      {"outputf empty", [](LoggerImpl& l) { l.Outputf(""); }, "OUTPUT", "\n"},
      {"unknown type", [](LoggerImpl& l) { l.Print("m", nullptr, "DEBUG", {}); }, "DEBUG", "m\n"},
      {"message with line feed", [](LoggerImpl& l) { l.Info("line\n"); }, "INFO", "[i] line\n"},
      {"repeated key keeps first place",
       [](LoggerImpl& l) {
         l.Info("m", {"k", 1, "j", true, "k", 2});
       },
       "INFO", "[i] m k=2 j=true\n"},
      {"later msg replaces",
       [](LoggerImpl& l) {
         l.Info("m", {"msg", "early"});
       },
       "INFO", "[i] m\n"},
      {"pair msg after values",
       [](LoggerImpl& l) {
         l.WithValues({"msg", "from values"})->Info("");
       },
       "INFO", "[i] \n"},
      {"error pair",
       [&](LoggerImpl& l) {
         l.Info("m", {"error", boom});
       },
       "INFO", "[i] m: boom\n"},
      {"json values",
       [](LoggerImpl& l) {
         l.Info("m",
                {"s", "<a&b>", "f", 1.5, "z", nullptr, "r",
                 base::Json::Object({{"b", base::Json::Int(1)}, {"a", base::Json::String("x")}}),
                 "e", base::Error("inner"), "big", 1e21});
       },
       "INFO",
       "[i] m s=\"\\u003ca\\u0026b\\u003e\" f=1.5 z=null r={\"b\":1,\"a\":\"x\"} e={} big=1e+21\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter writer;
    auto logger = NewLogger(nullptr, false, &writer);
    c.log(*logger);
    ASSERT_EQ(writer.entries.size(), 1u);
    EXPECT_EQ(writer.entries[0].type, c.type);
    EXPECT_EQ(writer.entries[0].text, c.text);
    EXPECT_TRUE(std::regex_match(writer.entries[0].header, kHeader)) << writer.entries[0].header;
  }
}

TEST(LoggerTest, FlattenFailuresBecomeAWarningAndAnEmptyEntry) {
  const struct {
    std::string name;
    KeyValues values;
    std::string warning;
  } cases[] = {
      {"odd", {"k"}, "log entry cannot have odd number off keyAndValues"},
      {"int key", {3, "v"}, "WARNING: key is not a string: %!s(int=3)"},
      {"bool key", {true, "v"}, "WARNING: key is not a string: %!s(bool=true)"},
      {"null key", {nullptr, "v"}, "WARNING: key is not a string: %!s(<nil>)"},
      {"error key", {base::Error("e"), "v"}, "WARNING: key is not a string: e"},
      {"msg not text",
       {"msg", 1.5},
       "WARNING: the msg value is not of type string: %!s(float64=1.5)"},
      {"error not error", {"error", "text"}, "WARNING: the error value is not of type error: text"},
      {"error absent",
       {"error", nullptr},
       "WARNING: the error value is not of type error: %!s(<nil>)"},
      {"nan",
       {"x", std::nan("")},
       "Failed to marshal %!s(float64=NaN): json: unsupported value: NaN"},
      {"inf",
       {"x", std::numeric_limits<double>::infinity()},
       "Failed to marshal %!s(float64=+Inf): json: unsupported value: +Inf"},
      {"large float",
       {"msg", 1234567.0},
       "WARNING: the msg value is not of type string: %!s(float64=1.234567e+06)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter writer;
    auto cell = std::make_shared<int32_t>(0);
    auto logger = NewLogger(cell, false, &writer)->V(2);
    logger->Info("m", c.values);
    ASSERT_EQ(writer.entries.size(), 2u);
    EXPECT_EQ(writer.entries[0].header, "");
    EXPECT_EQ(writer.entries[0].text, c.warning);
    EXPECT_EQ(writer.entries[0].type, "WARN");
    EXPECT_EQ(writer.entries[0].verbosity, 0);
    EXPECT_FALSE(writer.entries[0].enabled);  // follows the logger, level 2 over threshold 0
    EXPECT_EQ(writer.entries[1].text, "");
    EXPECT_EQ(writer.entries[1].type, "INFO");
    EXPECT_EQ(writer.entries[1].verbosity, 2);
    EXPECT_TRUE(std::regex_match(writer.entries[1].header, kHeader));
  }
}

TEST(LoggerTest, HeaderIsRfc3339LocalTimeWithZoneAndOptionalCaller) {
  const struct {
    std::string tz;
    std::string zone_pattern;
  } cases[] = {
      {"UTC", "Z"},
      {"<+0530>-5:30", "\\+05:30"},
      {"<-03>3", "-03:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    testsupport::ScopedEnv tz("TZ", c.tz.c_str());
    ::tzset();
    const std::string plain = Header(std::source_location::current(), 0, false);
    EXPECT_TRUE(std::regex_match(
        plain, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)" + c.zone_pattern + " ")))
        << plain;
  }
  ::tzset();  // the process's own zone again

  const auto here = std::source_location::current();
  const std::string with_caller = Header(here, 0, true);
  EXPECT_TRUE(with_caller.ends_with(" [logger_test.cc:" + std::to_string(here.line()) + "] "))
      << with_caller;
  EXPECT_TRUE(Header(here, 3, true).ends_with(" [???:1] "));
}

TEST(LoggerTest, LocatedRecordsTheCallSiteOfTheLoggingOperation) {
  RecordingWriter writer;
  auto logger = NewLogger(nullptr, true, &writer);
  const int line = __LINE__ + 1;
  logger->Infof("%d", 1);
  ASSERT_EQ(writer.entries.size(), 1u);
  EXPECT_TRUE(writer.entries[0].header.ends_with("[logger_test.cc:" + std::to_string(line) + "] "))
      << writer.entries[0].header;
}

TEST(LoggerTest, IndicatorsByType) {
  const struct {
    std::string type;
    std::string want;
  } cases[] = {{"INFO", "[i] "},     {"WARN", "[!] "}, {"ERROR", "[x] "},
               {"SUCCESS", "[ok] "}, {"OUTPUT", ""},   {"info", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GetLogTypeIndicator(c.type), c.want);
  }
}

class FatalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogWriter().SetStderr(&err_);
    LogWriter().SetStdout(&out_);
    SetExitFunc([this](int status) { statuses_.push_back(status); });
  }
  void TearDown() override {
    SetExitFunc(nullptr);
    LogWriter().SetStderr(nullptr);
    LogWriter().SetStdout(nullptr);
  }
  std::ostringstream err_;
  std::ostringstream out_;
  std::vector<int> statuses_;
};

TEST_F(FatalTest, PackageFatalWritesTheErrorLineAndExitsWithOne) {
  Fatal(base::Error("invalid PluginDescriptor specified: plugin name cannot be empty"), "");
  EXPECT_EQ(err_.str(), "[x] : invalid PluginDescriptor specified: plugin name cannot be empty\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(statuses_, std::vector<int>{1});
}

TEST_F(FatalTest, LoggerFatalWritesThroughItsWriterThenExits) {
  RecordingWriter writer;
  auto logger = NewLogger(nullptr, false, &writer);
  logger->Fatal(base::Error("gone"), "stopping", {"code", 7});
  ASSERT_EQ(writer.entries.size(), 1u);
  EXPECT_EQ(writer.entries[0].text, "[x] stopping: gone code=7\n");
  EXPECT_EQ(writer.entries[0].type, "ERROR");
  EXPECT_EQ(statuses_, std::vector<int>{1});
}

TEST_F(FatalTest, DefaultLoggerShowsOutputOnStandardOutputWithoutHeader) {
  Default().Outputf("%s", "result");
  Default().Info("note");
  EXPECT_EQ(out_.str(), "result\n");
  EXPECT_EQ(err_.str(), "[i] note\n");
}

}  // namespace
}  // namespace logging
