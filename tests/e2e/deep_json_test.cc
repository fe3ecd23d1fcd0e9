// Replies nested almost as deep as the decoder allows, printed as indented
// JSON by every command that prints JSON. The indented text grows with the
// square of the depth (a 20 KB value gives about 200 MB of text), so each
// run is bounded to far less address space than that text: the output must
// go out as it is made. It is counted and hashed rather than kept, and
// compared with the text the whole-value encoder gives. One level deeper
// than the decoder's bound is refused with the decoder's error.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/sanitizers.h"
#include "e2e/instance_cli.h"
#include "support/emulator.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

using testsupport::HttpsServer;
using testsupport::Reply;

// Far below the indented text of one deep value (about 200 MB), far above
// what the executable needs otherwise (about 60 MB).
constexpr size_t kAddressSpace = size_t{160} << 20;

// The decoder refuses a document nested deeper than this.
constexpr size_t kMaxDepth = 10000;

// How deep the deep values go: just under the decoder's bound. A sanitized
// debug build's stack frames are many times larger, and a value copied
// level by level that deep overflows its stack; it checks the same paths
// at a fifth of the depth (a twenty-fifth of the text).
#if defined(OBJECTSTORE_SANITIZED)
constexpr size_t kDeep = 2000;
#else
constexpr size_t kDeep = 9980;
#endif

/// `depth` arrays, one inside the other.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

/// Standard output as counted and hashed (FNV-1a) while it arrives.
struct Digest {
  size_t bytes = 0;
  uint64_t hash = 1469598103934665603ULL;
  void Add(std::string_view text) {
    bytes += text.size();
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  }
  bool operator==(const Digest&) const = default;
};

Digest DigestOf(std::string_view text) {
  Digest d;
  d.Add(text);
  return d;
}

/// `small` (a command's output for a reply holding "PLACEHOLDER" where the
/// deep value goes) with the placeholder replaced by the indented text of
/// `deep` at the placeholder's indentation level.
std::string WithDeepValue(const std::string& small, const std::string& deep) {
  const std::string placeholder = "\"PLACEHOLDER\"";
  const size_t at = small.find(placeholder);
  EXPECT_NE(at, std::string::npos) << small;
  if (at == std::string::npos) return "";
  const size_t line = small.rfind('\n', at) + 1;
  const size_t indent = small.find_first_not_of(' ', line) - line;
  base::Result<base::Json> value = base::ParseJson(deep);
  EXPECT_TRUE(value.ok());
  std::string out = small.substr(0, at);
  EXPECT_TRUE(base::AppendIndent(out, *value, static_cast<int>(indent / 2)).ok());
  out += small.substr(at + placeholder.size());
  return out;
}

/// An instance whose managed fields hold `fields` (JSON text).
std::string Instance(const std::string& fields) {
  return R"({"metadata":{"name":"x","managedFields":[{"manager":"m","operation":"Update",)"
         R"("fieldsType":"FieldsV1","fieldsV1":)" +
         fields +
         R"(}]},"spec":{"regionName":"r","vpcName":"v","capacity":"1Gi",)"
         R"("performanceClass":"Standard"}})";
}

std::string List(const std::string& fields) {
  return R"({"kind":"ObjectStoreList","items":[)" + Instance(fields) + "]}";
}

/// A local EAS answering every request with the reply in `reply_`.
class DeepReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const testsupport::TestPki* pki = nullptr;
    server_ = HttpsServer::StartWithSharedPki(&pki, &error);
    ASSERT_NE(server_, nullptr) << error;
    const std::string ca = home_.Write("ca.pem", pki->ca_pem);
    home_.Write(".kube/config",
                "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
                "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
                "clusters:\n- name: k\n  cluster: {server: '" +
                    server_->url() + "', certificate-authority: " + ca +
                    "}\n"
                    "users:\n- name: u\n  user: {token: t}\n");
    server_->SetHandler([this](const testsupport::RecordedRequest& r) {
      if (r.path.find("/objectstores") == std::string::npos) {
        return Reply{.status = 404, .body = "", .content_type = "text/plain"};
      }
      std::lock_guard<std::mutex> lock(mu_);
      return Reply{.status = 200, .body = reply_, .content_type = "application/json"};
    });
  }

  void Serve(std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    reply_ = std::move(body);
  }

  testsupport::TempDir home_;
  std::unique_ptr<HttpsServer> server_;
  std::mutex mu_;
  std::string reply_;
};

// get and list print the deep managed fields in place, byte for byte as the
// whole-value encoder would, in bounded memory.
TEST_F(DeepReplyTest, DeepManagedFieldsArePrintedInBoundedMemory) {
  // Levels above the field set: get's object, metadata, the managed fields
  // and their entry; list's object and items array above those.
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string (*reply)(const std::string&);
    size_t above;
  } cases[] = {
      {"get", {"instance", "get", "x", "-o", "json"}, Instance, 4},
      {"list", {"instance", "list", "-o", "json"}, List, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.reply("\"PLACEHOLDER\""));
    testsupport::ProcessResult small = RunCliLimited(c.args, home_.path(), kAddressSpace);
    ASSERT_EQ(small.exit_code, 0) << small.err;

    const std::string deep = Nested(kDeep);
    ASSERT_LE(c.above + kDeep, kMaxDepth);
    Serve(c.reply(deep));
    const Digest want = DigestOf(WithDeepValue(small.out, deep));
    ASSERT_GT(want.bytes, 2 * kDeep * kDeep);  // about 200 MB at full depth
    Digest got_out;
    testsupport::ProcessResult got = RunCliLimited(c.args, home_.path(), kAddressSpace,
                                                   [&](std::string_view t) { got_out.Add(t); });
    ASSERT_EQ(got.error, "");
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got_out.bytes, want.bytes);
    EXPECT_TRUE(got_out == want);
  }
}

// A reply one level deeper than the decoder allows fails to decode.
TEST_F(DeepReplyTest, NestingPastTheDecodersBoundIsRefused) {
  Serve(Instance(Nested(kMaxDepth - 4 + 1)));
  testsupport::ProcessResult got =
      RunCliLimited({"instance", "get", "x", "-o", "json"}, home_.path(), kAddressSpace);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
            "Error: failed to get objectstore \"x\": failed to get objectstore \"x\": invalid "
            "character '[' exceeded max depth");

  Serve(List(Nested(kMaxDepth - 6 + 1)));
  got = RunCliLimited({"instance", "list", "-o", "json"}, home_.path(), kAddressSpace);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
            "Error: failed to list objectstores: failed to list objectstores: invalid character "
            "'[' exceeded max depth");
}

// The cloud API's replies are re-indented the same way.
TEST(DeepCloudReplyTest, DeepRepliesAreReindentedInBoundedMemory) {
  testsupport::Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::string body = "{\"deep\":" + Nested(kDeep) + "}";
  base::Result<base::Json> parsed = base::ParseJson(body);
  ASSERT_TRUE(parsed.ok());
  const Digest want = DigestOf(base::EncodeIndent(*parsed) + "\n");
  const testsupport::ProcessEnv env = emu.ClientEnv();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"service", "version", "-o", "json"},
        std::vector<std::string>{"internal", "get"}}) {
    SCOPED_TRACE(Join(args));
    ASSERT_EQ(emu.ClearFaults(), "");
    ASSERT_EQ(emu.AddFault({{"server", "cloud"},
                            {"method", "GET"},
                            {"status", 200},
                            {"body", body},
                            {"content_type", "application/json"}}),
              "");
    Digest got_out;
    testsupport::ProcessResult got = RunCliLimited(
        args, emu.home(), kAddressSpace, [&](std::string_view t) { got_out.Add(t); }, &env);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got_out.bytes, want.bytes);
    EXPECT_TRUE(got_out == want);
  }
}

}  // namespace
}  // namespace instance_e2e
