// `instance list` reads its reply as it arrives. These tests serve
// precomputed replies from a local TLS server, whole and cut into small
// chunks, and check that the printed list is the whole-array form of the
// reply's items, that a reply failing part-way is reported as the whole
// reply would be, and that a large seeded emulator is listed in flat memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/sanitizers.h"
#include "base/tabwriter.h"
#include "e2e/instance_cli.h"
#include "emulator/compress.h"
#include "support/emulator.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

using testsupport::HttpsServer;
using testsupport::Reply;

const std::string kListUsage = Usage("list", "",
                                     "      --dry-run         Print the request without executing\n"
                                     "  -h, --help            help for list\n"
                                     "  -o, --output string   Output format: table or json "
                                     "(default \"table\")\n");

/// One instance in the order and form the JSON output gives it, so that
/// the whole-array form of a reply is its items indented as one array.
std::string Item(int i) {
  const std::string n = std::to_string(i);
  return R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"name":"store-)" +
         n + R"(","uid":"u-)" + n + R"(","resourceVersion":")" + n +
         R"("},"spec":{"regionName":"region-1","vpcName":"vpc-)" + n +
         R"(","capacity":"100Gi","enableTLS":false,"performanceClass":"Standard"},)"
         R"("status":{"conditions":[{"type":"Ready","status":"True","reason":"Provisioned",)"
         R"("message":"ready \u003c\u0026\u003e \"q\""}],"certStatus":"Valid","oseEndpoint":"https://ose/)" +
         n + R"("}})";
}

std::string Items(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += (out.empty() ? "" : ",") + Item(i);
  return out;
}

std::string ListBody(const std::string& items_member) {
  return R"({"kind":"ObjectStoreList","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"resourceVersion":"7"},)" +
         items_member + "}";
}

/// The table of instances Item(from) to Item(to - 1).
std::string Table(int from, int to) {
  std::string table = "NAME\tREGION\tVPC\tCAPACITY\tCLASS\tSTATUS\n";
  for (int i = from; i < to; ++i) {
    const std::string n = std::to_string(i);
    table.append("store-")
        .append(n)
        .append("\tregion-1\tvpc-")
        .append(n)
        .append("\t100Gi\tStandard\tReady\n");
  }
  return base::AlignColumns(table);
}

/// The JSON output of a whole reply: its items array, indented at once.
std::string WholeArrayForm(const std::string& body) {
  base::Result<base::Json> json = base::ParseJson(body);
  EXPECT_TRUE(json.ok());
  if (!json.ok()) return "";
  const base::Json* items = json->Find("items");
  return base::EncodeIndent(items == nullptr ? base::Json() : *items) + "\n";
}

/// The body in chunks of `size` bytes.
std::vector<std::string> Chunks(const std::string& body, size_t size) {
  std::vector<std::string> out;
  for (size_t at = 0; at < body.size(); at += size) out.push_back(body.substr(at, size));
  return out;
}

/// A local EAS: serviceinfos is not found (the gate then lets every command
/// through), objectstores answers the scripted replies in turn.
class ListStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const testsupport::TestPki* pki = nullptr;
    server_ = HttpsServer::StartWithSharedPki(&pki, &error);
    ASSERT_NE(server_, nullptr) << error;
    const std::string ca = home_.Write("ca.pem", pki->ca_pem);
    home_.Write(".kube/config",
                "apiVersion: v1\n"
                "kind: Config\n"
                "clusters:\n"
                "- name: eas\n"
                "  cluster:\n"
                "    server: " +
                    server_->url() +
                    "\n"
                    "    certificate-authority: " +
                    ca +
                    "\n"
                    "users:\n"
                    "- name: alice\n"
                    "  user:\n"
                    "    token: list-token\n"
                    "contexts:\n"
                    "- name: main\n"
                    "  context:\n"
                    "    cluster: eas\n"
                    "    user: alice\n"
                    "current-context: main\n");
    server_->SetHandler([this](const testsupport::RecordedRequest& r) {
      if (r.path != kObjectStores)
        return Reply{.status = 404, .body = "", .content_type = "text/plain"};
      std::lock_guard<std::mutex> lock(mu_);
      Reply reply = replies_.at(std::min(next_, replies_.size() - 1));
      ++next_;
      return reply;
    });
  }

  void Serve(std::vector<Reply> replies) {
    std::lock_guard<std::mutex> lock(mu_);
    replies_ = std::move(replies);
    next_ = 0;
  }

  /// List requests since the last Serve.
  size_t ListRequests() {
    std::lock_guard<std::mutex> lock(mu_);
    return next_;
  }

  testsupport::ProcessResult List(bool json) {
    return RunCli(json ? std::vector<std::string>{"instance", "list", "-o", "json"}
                       : std::vector<std::string>{"instance", "list"},
                  home_.path());
  }

  std::string ListUrl() const { return server_->url() + kObjectStores; }

  testsupport::TempDir home_;
  std::unique_ptr<HttpsServer> server_;
  std::mutex mu_;
  std::vector<Reply> replies_;
  size_t next_ = 0;
};

Reply Whole(const std::string& body) {
  return Reply{.status = 200, .body = body, .content_type = "application/json"};
}
Reply Chunked(const std::string& body, size_t size, bool cut = false) {
  return Reply{200, "", "application/json", {}, Chunks(body, size), cut};
}

// Whatever the chunking, the JSON output is the whole-array form of the
// reply, and the table holds one row per item.
TEST_F(ListStreamTest, StreamedOutputEqualsTheWholeArrayForm) {
  const struct {
    std::string name;
    std::string body;
    int from, to;  // the items it holds
  } cases[] = {
      {"empty", ListBody(R"("items":[])"), 0, 0},
      {"one", ListBody("\"items\":[" + Item(1) + "]"), 1, 2},
      {"many", ListBody("\"items\":[" + Items(0, 400) + "]"), 0, 400},
      {"null items", ListBody(R"("items":null)"), 0, 0},
      {"no items", ListBody(R"("x":1)"), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = WholeArrayForm(c.body);
    ASSERT_FALSE(want.empty());
    const std::string want_table =
        c.from == c.to ? "No objectstore instances found.\n" : Table(c.from, c.to);
    std::vector<Reply> replies = {Whole(c.body), Chunked(c.body, 7), Chunked(c.body, 4096)};
    if (c.body.size() < 2000) replies.push_back(Chunked(c.body, 1));
    for (const Reply& reply : replies) {
      SCOPED_TRACE("chunks: " + std::to_string(reply.chunks.size()));
      Serve({reply});
      testsupport::ProcessResult got = List(true);
      ASSERT_EQ(got.error, "");
      EXPECT_EQ(got.exit_code, 0) << got.err;
      EXPECT_EQ(got.out, want);
      EXPECT_EQ(got.err, "");
      Serve({reply});
      got = List(false);
      EXPECT_EQ(got.exit_code, 0) << got.err;
      EXPECT_EQ(got.out, want_table);
    }
  }
}

// The JSON form shows a private key as "(redacted)", and a key only on the
// instances that have one.
TEST_F(ListStreamTest, JsonFormHidesEachPrivateKey) {
  auto with_key = [](int i, const std::string& key) {
    std::string item = Item(i);
    const std::string plain = R"("enableTLS":false)";
    return item.replace(item.find(plain), plain.size(),
                        R"("enableTLS":true,"cert":"CERT","key":")" + key + "\"");
  };
  const std::string body = ListBody("\"items\":[" + with_key(1, "SECRET-1") + "," + Item(2) + "," +
                                    with_key(3, "SECRET-3") + "]");
  const std::string want =
      WholeArrayForm(ListBody("\"items\":[" + with_key(1, "(redacted)") + "," + Item(2) + "," +
                              with_key(3, "(redacted)") + "]"));
  Serve({Whole(body)});
  testsupport::ProcessResult got = List(true);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_EQ(got.out, want);
  EXPECT_EQ(got.out.find("SECRET"), std::string::npos);
}

// A reply that fails part-way fails with the error the whole reply gives.
// The JSON form has printed the items that came before the failure, with a
// line break and no closing bracket; the table prints nothing. Nothing is
// asked again once items were printed.
TEST_F(ListStreamTest, FailingRepliesReportTheWholeReplysErrorAfterTheItemsPrinted) {
  // A few items, and more than are printed on the calling thread.
  for (int count : {2, 300}) {
    SCOPED_TRACE(count);
    const std::string items = Items(0, count);
    // The whole-array form of the items without its closing "\n]\n".
    const std::string whole_items = WholeArrayForm("{\"items\":[" + items + "]}");
    const std::string printed = whole_items.substr(0, whole_items.size() - 3) + "\n";
    const std::string status_body =
        R"({"kind":"Status","apiVersion":"v1","items":[)" + items +
        R"(],"status":"Failure","message":"the list was cut short","code":500})";
    const std::string malformed = "{\"items\":[" + items + ",{\"metadata\":{\"name\" \"x\"}}]}";
    base::Result<base::Json> whole = base::ParseJson(malformed);
    ASSERT_FALSE(whole.ok());
    const struct {
      std::string name;
      Reply reply;
      std::string error;
    } cases[] = {
        {"malformed item", Chunked(malformed, 50), whole.error().message()},
        {"failure Status", Chunked(status_body, 50), "the list was cut short"},
        {"cut connection", Chunked("{\"items\":[" + items + ",{\"metadata\":", 50, /*cut=*/true),
         "Get \"" + ListUrl() +
             "\": Transferred a partial file: transfer closed with outstanding read data "
             "remaining"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string error = ErrorText(
          "failed to list objectstores: failed to list objectstores: " + c.error, kListUsage);
      Serve({c.reply});
      testsupport::ProcessResult got = List(true);
      ASSERT_EQ(got.error, "");
      EXPECT_EQ(got.exit_code, 1);
      EXPECT_EQ(got.out, printed);
      EXPECT_EQ(got.err, error);
      EXPECT_EQ(ListRequests(), 1u);

      Serve({c.reply});
      got = List(false);
      EXPECT_EQ(got.exit_code, 1);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, error);
    }
  }
}

// A reply that breaks off before anything was printed is asked again, as
// before; the second, whole reply is printed once. The JSON form prints
// each item as it comes, the table only at the end, so a table whose
// reply broke off after some rows drops them and shows the second reply's.
TEST_F(ListStreamTest, ReplyCutBeforeAnythingPrintedIsRetried) {
  const std::string body = ListBody("\"items\":[" + Items(0, 3) + "]");
  const size_t two_items = body.find(Item(2));
  ASSERT_NE(two_items, std::string::npos);
  const struct {
    std::string name;
    bool json;
    size_t cut_at;
    std::string want;
  } cases[] = {
      {"json, cut before the first item", true, 120, WholeArrayForm(body)},
      {"table, cut after two items", false, two_items, Table(0, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({Chunked(body.substr(0, c.cut_at), 40, /*cut=*/true), Whole(body)});
    testsupport::ProcessResult got = List(c.json);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, c.want);
    EXPECT_EQ(ListRequests(), 2u);
  }
}

// Bounded well below what an endless reply would make the process hold,
// above what a bounded one needs: the table's own bound (256 MiB) and the
// executable's needs (about 60 MB).
constexpr size_t kAddressSpace = size_t{512} << 20;

/// An item whose region name is `size` bytes long.
std::string LongItem(int i, size_t size) {
  std::string item = Item(i);
  const std::string region = "region-1";
  return item.replace(item.find(region), region.size(), std::string(size, 'r'));
}

// A server that sends instances without end: the table holds them up to
// its bound and then fails, saying how to list them all; the JSON form is
// not bounded so (it streams).
TEST_F(ListStreamTest, EndlessListFailsTheTableAtItsBound) {
  Reply endless{200, "", "application/json", {}, {R"({"kind":"ObjectStoreList","items":[)"}};
  endless.endless = [](size_t i) { return LongItem(static_cast<int>(i), 60000) + ","; };
  Serve({endless});
  const auto start = std::chrono::steady_clock::now();
  testsupport::ProcessResult got = RunCliLimited({"instance", "list"}, home_.path(), kAddressSpace);
  ASSERT_EQ(got.error, "");
  EXPECT_FALSE(got.timed_out);
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, ErrorText("failed to list objectstores: failed to list objectstores: the list "
                               "is too large for the table (over 256 MiB of cells); -o json "
                               "streams it",
                               kListUsage));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Replies that never end fail once they pass the bound on what may come
// without a complete value, as a whole reply fails past the bound on its
// body; a reply that is already malformed is not read further. The JSON
// form has printed the items that came first.
TEST_F(ListStreamTest, RepliesWithoutEndStopAtTheirBound) {
  const std::string two = Items(0, 2);
  const std::string whole_two = WholeArrayForm("{\"items\":[" + two + "]}");
  const std::string printed_two = whole_two.substr(0, whole_two.size() - 3) + "\n";
  auto repeat = [](char c) {
    return [block = std::string(size_t{1} << 16, c)](size_t) { return block; };
  };
  const struct {
    std::string name;
    int status;
    std::string start;
    char filler;
    std::string out;
    std::string error;
  } cases[] = {
      {"refusal", 500, "", 'x', "", "Get \"" + ListUrl() + "\": reply body larger than 64 MiB"},
      {"blanks between items", 200, "{\"items\":[" + two + ",", ' ', printed_two,
       "the list reply has more than 64 MiB of white space in a row"},
      {"blanks after the list", 200, "{\"items\":[" + two + "]}", '\n', printed_two + "",
       "the list reply has more than 64 MiB of white space in a row"},
      {"a number", 200, "{\"items\":[" + two + "],\"n\":1", '1', printed_two,
       "a value in the list reply is larger than 64 MiB"},
      {"malformed", 200, "{\"items\":[" + two + "]x", 'x', printed_two,
       "invalid character 'x' after object key:value pair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply{c.status, "", c.status == 200 ? "application/json" : "text/plain", {}, {c.start}};
    if (c.start.empty()) reply.chunks.clear();
    reply.endless = repeat(c.filler);
    for (bool json : {true, false}) {
      SCOPED_TRACE(json ? "json" : "table");
      Serve({reply});
      const auto start = std::chrono::steady_clock::now();
      testsupport::ProcessResult got =
          RunCliLimited(json ? std::vector<std::string>{"instance", "list", "-o", "json"}
                             : std::vector<std::string>{"instance", "list"},
                        home_.path(), kAddressSpace);
      ASSERT_EQ(got.error, "");
      EXPECT_FALSE(got.timed_out);
      EXPECT_EQ(got.signal, 0);
      EXPECT_EQ(got.exit_code, 1);
      EXPECT_EQ(got.out, json ? c.out : "");
      EXPECT_EQ(got.err,
                ErrorText("failed to list objectstores: failed to list objectstores: " + c.error,
                          kListUsage));
      EXPECT_EQ(ListRequests(), 1u);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
  }
}

// A compressed reply is read as it decodes: its items print as a plain
// reply's do, a small reply that expands without end stops at the bound on
// decoded blanks, and a body that is not gzip fails naming the URL.
TEST_F(ListStreamTest, CompressedRepliesAreReadAsTheyDecode) {
  const std::string body = ListBody("\"items\":[" + Items(0, 500) + "]");
  const std::string two = Items(0, 2);
  const std::string whole_two = WholeArrayForm("{\"items\":[" + two + "]}");
  const std::string printed_two = whole_two.substr(0, whole_two.size() - 3) + "\n";
  auto gzipped = [](const std::string& text, std::vector<std::string> chunks = {}) {
    return Reply{.status = 200,
                 .body = chunks.empty() ? text : "",
                 .content_type = "application/json",
                 .headers = {{"Content-Encoding", "gzip"}},
                 .chunks = std::move(chunks)};
  };
  const std::string bomb =
      emulator::Gzip("{\"items\":[" + two + "," + std::string((size_t{64} << 20) + (1 << 20), ' '));
  const struct {
    std::string name;
    Reply reply;
    std::string out{};
    std::string error{};  // "" = success
  } cases[] = {
      {.name = "whole", .reply = gzipped(emulator::Gzip(body)), .out = WholeArrayForm(body)},
      {.name = "in small chunks",
       .reply = gzipped("", Chunks(emulator::Gzip(body), 100)),
       .out = WholeArrayForm(body)},
      {.name = "blanks without end once decoded",
       .reply = gzipped(bomb),
       .out = printed_two,
       .error = "the list reply has more than 64 MiB of white space in a row"},
      {.name = "not gzip",
       .reply = gzipped(body),
       .error = "Get \"" + ListUrl() + "\": reply body is not valid gzip: incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool json : {true, false}) {
      SCOPED_TRACE(json ? "json" : "table");
      Serve({c.reply});
      testsupport::ProcessResult got =
          RunCliLimited(json ? std::vector<std::string>{"instance", "list", "-o", "json"}
                             : std::vector<std::string>{"instance", "list"},
                        home_.path(), kAddressSpace);
      ASSERT_EQ(got.error, "");
      EXPECT_EQ(got.signal, 0);
      if (c.error.empty()) {
        EXPECT_EQ(got.exit_code, 0) << got.err;
        if (json) {
          EXPECT_EQ(got.out, c.out);
        } else {
          EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 501);
        }
      } else {
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.out, json ? c.out : "");
        EXPECT_EQ(got.err,
                  ErrorText("failed to list objectstores: failed to list objectstores: " + c.error,
                            kListUsage));
      }
      ASSERT_FALSE(server_->requests().empty());
      EXPECT_EQ(server_->requests().back().Header("Accept-Encoding"), "gzip");
    }
  }
}

/// Runs the executable with its output counted (not kept) and returns its
/// peak resident set in KiB from wait4, -1 on failure.
[[maybe_unused]] long PeakRssKib(const std::vector<std::string>& args, const std::string& home,
                                 int* exit_code, size_t* out_bytes, std::string* out_tail) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(out[0]);
    close(out[1]);
    const std::string home_var = "HOME=" + home;
    std::vector<char*> argv;
    std::string binary = kBinary;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    std::string home_copy = home_var;
    char* envp[] = {path, home_copy.data(), nullptr};
    execve(binary.c_str(), argv.data(), envp);
    _exit(127);
  }
  close(out[1]);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) {
    *out_bytes += static_cast<size_t>(n);
    out_tail->append(buf, static_cast<size_t>(n));
    if (out_tail->size() > 64) out_tail->erase(0, out_tail->size() - 64);
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return usage.ru_maxrss;
}

// Listing a hundred thousand instances (a reply of about 57 MiB, sent
// gzip-compressed as real servers send it, JSON output of about 100 MiB)
// stays within a memory bound that holds for any count: only the item being
// read is held.
TEST(ListMemoryE2ETest, LargeListInFlatMemory) {
#if defined(OBJECTSTORE_SANITIZED)
  GTEST_SKIP() << "peak memory is not meaningful under the sanitizers";
#elif defined(OBJECTSTORE_TESTS_EMULATED)
  GTEST_SKIP() << "under qemu-user the resident set is the emulator's, its translated code "
                  "included, not the program's";
#else
  constexpr int kInstances = 100000;
  constexpr long kBoundKib = 32L * 1024;
  testsupport::EmulatorOptions options;
  options.seed = kInstances;
  testsupport::Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();
  for (bool json : {true, false}) {
    SCOPED_TRACE(json ? "json" : "table");
    int exit_code = -1;
    size_t out_bytes = 0;
    std::string tail;
    const long peak = PeakRssKib(json ? std::vector<std::string>{"instance", "list", "-o", "json"}
                                      : std::vector<std::string>{"instance", "list"},
                                 emu.home(), &exit_code, &out_bytes, &tail);
    ASSERT_GT(peak, 0);
    EXPECT_EQ(exit_code, 0);
    if (json) {
      EXPECT_GT(out_bytes, static_cast<size_t>(kInstances) * 800);
      EXPECT_TRUE(tail.ends_with("  }\n]\n")) << tail;
      EXPECT_LT(peak, kBoundKib) << "peak resident set " << peak << " KiB";
    } else {
      // The table holds its cells: about 90 bytes a row here.
      EXPECT_GT(out_bytes, static_cast<size_t>(kInstances) * 60);
      EXPECT_LT(peak, kBoundKib + 30L * 1024) << "peak resident set " << peak << " KiB";
    }
  }
  // Both lists were asked for compressed, so both were read as they decoded.
  int compressed_lists = 0;
  for (const nlohmann::json& r : emu.Requests()) {
    if (r.value("path", "") == kObjectStores && r["headers"].value("accept-encoding", "") == "gzip")
      ++compressed_lists;
  }
  EXPECT_EQ(compressed_lists, 2);
#endif
}

}  // namespace
}  // namespace instance_e2e
