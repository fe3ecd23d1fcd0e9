// A streamed reply transferred on a second thread gives what the plain
// streamed exchange gives: the same bytes in the same order, the same head,
// the same result or error, also when the reader stops early or the server
// stalls after it did.
#include "http/overlap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "emulator/compress.h"
#include "http/http.h"
#include "support/https_server.h"
#include "support/refused_port.h"

namespace http {
namespace {

using testsupport::HttpsServer;
using testsupport::Reply;

// What one exchange showed its handler and returned.
struct Seen {
  std::string bytes;
  std::string handler_heads;  // status and a header, once per distinct head
  bool ok = false;
  std::string outcome;  // the error's message, or the returned head
  std::optional<base::ErrorKind> kind;
};

std::string HeadText(const Response& r) {
  return std::to_string(r.status) + " " + r.reason + " x-tag=" + r.headers.Get("X-Tag") +
         " body=" + std::to_string(r.body.size());
}

// Numbered lines, so that a piece lost, repeated or out of order shows.
std::string Lines(size_t from, size_t count) {
  std::string s;
  for (size_t i = from; i < from + count; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

class OverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = HttpsServer::StartWithSharedPki(&pki_, &error);
    ASSERT_NE(server_, nullptr) << error;
  }

  Request To(const std::string& url) const {
    Request r;
    r.url = url;
    r.tls.ca_pem = pki_->ca_pem;
    r.accept_gzip = true;
    return r;
  }

  // `stop_after`: the handler returns false once it has seen that many
  // bytes (0: never), after `pause`.
  static Seen Run(bool overlapped, const Request& r, size_t stop_after,
                  std::chrono::milliseconds pause = {}) {
    Seen seen;
    std::string last_head;
    auto handler = [&](const Response& head, std::string_view chunk) {
      const std::string h = HeadText(head);
      if (h != last_head) seen.handler_heads += h + ";";
      last_head = h;
      seen.bytes.append(chunk);
      if (stop_after == 0 || seen.bytes.size() < stop_after) return true;
      std::this_thread::sleep_for(pause);
      return false;
    };
    base::Result<Response> resp =
        overlapped ? SendStreamingOverlapped(r, handler) : SendStreaming(r, handler);
    seen.ok = resp.ok();
    if (resp.ok()) {
      seen.outcome = HeadText(*resp);
    } else {
      seen.outcome = resp.error().message();
      seen.kind = resp.error().kind();
    }
    return seen;
  }

  const testsupport::TestPki* pki_ = nullptr;
  std::unique_ptr<HttpsServer> server_;
};

TEST_F(OverlapTest, GivesWhatThePlainStreamedExchangeGives) {
  // Some megabytes: many times the queue between the threads, so that the
  // transfer waits for the reader again and again.
  std::vector<std::string> chunks;
  for (size_t i = 0; i < 400; ++i) chunks.push_back(Lines(i * 1000, 1000));
  std::string whole;
  for (const std::string& c : chunks) whole += c;
  ASSERT_GT(whole.size(), 4 * kOverlapQueueBytes);
  const std::vector<std::pair<std::string, std::string>> tag = {{"X-Tag", "t1"}};
  const std::vector<std::pair<std::string, std::string>> gzip = {{"Content-Encoding", "gzip"},
                                                                 {"X-Tag", "gz"}};
  struct Case {
    const char* name;
    Reply reply;
    size_t bound = 0;  // max_body_bytes
    bool want_ok = true;
  };
  const Case cases[] = {
      {.name = "long chunked body", .reply = {.status = 200, .headers = tag, .chunks = chunks}},
      {.name = "short body, less than one piece",
       .reply = {.status = 200, .body = "{\"items\":[]}", .headers = tag}},
      {.name = "no body", .reply = {.status = 200, .body = "", .headers = tag}},
      {.name = "gzip-compressed",
       .reply = {.status = 200, .body = emulator::Gzip(whole), .headers = gzip}},
      {.name = "a refusal's body", .reply = {.status = 503, .body = Lines(0, 50), .headers = tag}},
      {.name = "cut off part-way: the error after every byte that came",
       .reply = {.status = 200, .headers = tag, .chunks = chunks, .cut = true},
       .want_ok = false},
      {.name = "past the bound",
       .reply = {.status = 200, .headers = tag, .chunks = chunks},
       .bound = size_t{3} << 20,
       .want_ok = false},
      {.name = "not what its encoding says",
       .reply = {.status = 200, .body = whole.substr(0, 5000), .headers = gzip},
       .want_ok = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = To(server_->url() + "/list");
    r.max_body_bytes = c.bound;
    server_->Script({c.reply});
    const Seen plain = Run(false, r, 0);
    server_->Script({c.reply});
    const Seen overlapped = Run(true, r, 0);
    EXPECT_EQ(plain.ok, c.want_ok) << plain.outcome;
    EXPECT_EQ(overlapped.ok, plain.ok);
    EXPECT_EQ(overlapped.outcome, plain.outcome);
    EXPECT_EQ(overlapped.kind, plain.kind);
    EXPECT_EQ(overlapped.handler_heads, plain.handler_heads);
    EXPECT_EQ(overlapped.bytes.size(), plain.bytes.size());
    EXPECT_TRUE(overlapped.bytes == plain.bytes);
  }

  // A server that is not there.
  testsupport::RefusedPort refused;
  const Request nowhere = To("https://127.0.0.1:" + std::to_string(refused.port()) + "/list");
  const Seen plain = Run(false, nowhere, 0);
  const Seen overlapped = Run(true, nowhere, 0);
  ASSERT_FALSE(plain.ok);
  EXPECT_EQ(overlapped.outcome, plain.outcome);
  EXPECT_EQ(overlapped.kind, plain.kind);
}

TEST_F(OverlapTest, AReaderThatStopsEndsTheExchangeWithItsHead) {
  // The server then stalls, and the reader takes its time to stop, so
  // that the transfer has read all there is: it is told to stop, and the
  // call returns without waiting for the server.
  auto release = std::make_shared<std::atomic<bool>>(false);
  Reply stalling{.status = 200,
                 .headers = {{"X-Tag", "stall"}},
                 .chunks = {Lines(0, 20000)},
                 .endless = [release](size_t) {
                   // 15 s at most: long enough to tell a transfer that was
                   // not told to stop.
                   for (int i = 0; i < 1500 && !release->load(); ++i) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                   }
                   return std::string("late\n");
                 }};
  Request r = To(server_->url() + "/list");
  r.accept_gzip = false;
  server_->Script({stalling});
  const Seen plain = Run(false, r, 1000);
  server_->Script({stalling});
  const auto start = std::chrono::steady_clock::now();
  const Seen overlapped = Run(true, r, 1000, std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - start;
  release->store(true);
  ASSERT_TRUE(plain.ok) << plain.outcome;
  EXPECT_TRUE(overlapped.ok) << overlapped.outcome;
  EXPECT_EQ(overlapped.outcome, plain.outcome);
  EXPECT_EQ(overlapped.handler_heads, plain.handler_heads);
  EXPECT_LT(took, std::chrono::seconds(10));
  // Each reader saw the start of the body, and nothing once it stopped.
  const std::string body = Lines(0, 20000);
  for (const Seen* s : {&plain, &overlapped}) {
    EXPECT_GE(s->bytes.size(), size_t{1000});
    EXPECT_EQ(body.compare(0, s->bytes.size(), s->bytes), 0);
  }
}

}  // namespace
}  // namespace http
