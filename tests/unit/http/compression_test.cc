// Compressed replies: asked for only when the request says so, decoded as
// they arrive, every bound on the decoded bytes, and a body that is not
// what its Content-Encoding says is an error naming the URL.
#include <gtest/gtest.h>

#include <string>

#include "emulator/compress.h"
#include "http/http.h"
#include "support/https_server.h"

namespace http {
namespace {

using testsupport::HttpsServer;
using testsupport::Reply;

class CompressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = HttpsServer::StartWithSharedPki(&pki_, &error);
    ASSERT_NE(server_, nullptr) << error;
  }

  Request Gzipped(const std::string& path, size_t bound = kMaxBodyBytes) const {
    Request r;
    r.url = server_->url() + path;
    r.tls.ca_pem = pki_->ca_pem;
    r.accept_gzip = true;
    r.max_body_bytes = bound;
    return r;
  }

  static Reply GzipReply(std::string body, std::string encoding = "gzip") {
    return Reply{.status = 200,
                 .body = std::move(body),
                 .content_type = "application/json",
                 .headers = {{"Content-Encoding", std::move(encoding)}}};
  }

  // The body as the two forms of the exchange give it: collected, and
  // handed over in chunks.
  static base::Result<std::string> Fetch(const Request& r, bool streaming) {
    if (!streaming) {
      base::Result<Response> resp = Send(r);
      if (!resp.ok()) return resp.error();
      return resp->body;
    }
    std::string got;
    base::Result<Response> resp = SendStreaming(r, [&](const Response&, std::string_view chunk) {
      got.append(chunk);
      return true;
    });
    if (!resp.ok()) return resp.error();
    return got;
  }

  const testsupport::TestPki* pki_ = nullptr;
  std::unique_ptr<HttpsServer> server_;
};

TEST_F(CompressionTest, AsksForGzipOnlyWhenToldAndDecodesTheReply) {
  const std::string json = "{\"items\":[" + std::string(300 << 10, ' ') + "]}";
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streamed" : "collected");
    server_->Script({GzipReply(emulator::Gzip(json))});
    base::Result<std::string> body = Fetch(Gzipped("/list"), streaming);
    ASSERT_TRUE(body.ok()) << body.error().message();
    EXPECT_EQ(*body, json);
    EXPECT_EQ(server_->requests().back().Header("Accept-Encoding"), "gzip");

    // A plain reply to a request that offered gzip is taken as it is.
    server_->Script({Reply{.status = 200, .body = json, .content_type = "application/json"}});
    body = Fetch(Gzipped("/list"), streaming);
    ASSERT_TRUE(body.ok()) << body.error().message();
    EXPECT_EQ(*body, json);
  }
  Request plain = Gzipped("/list");
  plain.accept_gzip = false;
  server_->Script({Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
  ASSERT_TRUE(Send(plain).ok());
  EXPECT_FALSE(server_->requests().back().HasHeader("Accept-Encoding"));
}

TEST_F(CompressionTest, BoundsCountDecodedBytes) {
  // 80 MiB of blanks compress to some 80 KiB: past the default bound only
  // once decoded.
  const std::string bomb = emulator::Gzip(std::string(80 << 20, ' '));
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  const std::string url = server_->url() + "/bomb";
  struct Case {
    const char* name;
    size_t bound;
    bool streaming;
    std::string want;
  };
  const Case cases[] = {
      {.name = "collected, default bound",
       .bound = kMaxBodyBytes,
       .streaming = false,
       .want = "Get \"" + url + "\": reply body larger than 64 MiB"},
      {.name = "streamed with a bound",
       .bound = size_t{1} << 20,
       .streaming = true,
       .want = "Get \"" + url + "\": reply body larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script({GzipReply(bomb)});
    size_t streamed = 0;
    base::Result<Response> resp = c.streaming
                                      ? SendStreaming(Gzipped("/bomb", c.bound),
                                                      [&](const Response&, std::string_view chunk) {
                                                        streamed += chunk.size();
                                                        return true;
                                                      })
                                      : Send(Gzipped("/bomb", c.bound));
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), c.want);
    EXPECT_EQ(resp.error().kind(), base::ErrorKind::kBodyTooLarge);
    EXPECT_LE(streamed, c.bound);
  }
}

TEST_F(CompressionTest, BodyNotAsItsEncodingSaysIsAnError) {
  const std::string url = server_->url() + "/bad";
  const std::string valid = emulator::Gzip("{\"kind\":\"Status\"}");
  struct Case {
    const char* name;
    Reply reply;
    std::string want;
  };
  const Case cases[] = {
      {.name = "not gzip at all",
       .reply = GzipReply("{\"kind\":\"Status\"}"),
       .want = "Get \"" + url + "\": reply body is not valid gzip: incorrect header check"},
      {.name = "damaged inside",
       .reply = GzipReply(valid.substr(0, 10) + std::string(valid.size() - 10, '\xff')),
       .want = "Get \"" + url + "\": reply body is not valid gzip: invalid block type"},
      {.name = "an encoding nobody asked for",
       .reply = GzipReply(valid, "snappy"),
       .want = "Get \"" + url +
               "\": reply has a Content-Encoding that cannot be decoded: "
               "\"snappy\""},
  };
  for (const Case& c : cases) {
    for (bool streaming : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (streaming ? ", streamed" : ", collected"));
      server_->Script({c.reply});
      base::Result<std::string> body = Fetch(Gzipped("/bad"), streaming);
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(body.error().message(), c.want);
    }
  }
}

}  // namespace
}  // namespace http
