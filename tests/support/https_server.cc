/*
 * Runs a scripted HTTPS server inside the test process and makes the certificates it needs. Start
 * sets up TLS, registers one handler for the methods it serves, binds a port and then runs the
 * accept loop on a thread. For each request the handler builds a RecordedRequest, passes it to
 * Answer for recording and a reply, and writes that reply as a plain or chunked body. Server
 * threads and the test share the script, handler and request list, so these are accessed under
 * mu_.
 */
#include "support/https_server.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include "emulator/certs.h"
#include "emulator/compress.h"
#include "http/http.h"

namespace testsupport {
namespace {

// Returns false when ca_pem holds no readable certificate; only the first one in the text is read.
bool TrustClientCa(SSL_CTX& ctx, const std::string& ca_pem) {
  BIO* b = BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size()));
  X509* ca = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  if (ca == nullptr) return false;
  // The store takes its own reference, so the local one is released right after.
  X509_STORE_add_cert(SSL_CTX_get_cert_store(&ctx), ca);
  X509_free(ca);
  // SSL_VERIFY_PEER alone would still admit a client that sends no certificate; the second flag
  // makes that handshake fail.
  SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  return true;
}

}  // namespace

bool LoadCertAndKey(SSL_CTX& ctx, const std::string& cert_pem, const std::string& key_pem) {
  BIO* cb = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO_free(cb);
  BIO* kb = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
            SSL_CTX_use_PrivateKey(&ctx, key) == 1;
  // The context holds its own references by now, and both free functions accept null, so this also
  // covers a failed parse.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

const TestPki* SharedTestPki(std::string* error) {
  static std::string failure;
  // Initialized once, even with concurrent callers. A failure is kept too: later calls return
  // nullptr with the same text and do not try again. The object is never deleted, so the pointer
  // stays valid until the process ends.
  static const TestPki* pki = []() -> const TestPki* {
    certs::Result ca = certs::CreateCA("objectstore test CA");
    certs::Result other = certs::CreateCA("unrelated CA");
    if (!ca.ok() || !other.ok()) {
      failure = ca.ok() ? other.error : ca.error;
      return nullptr;
    }
    certs::Result server = certs::IssueServerCert(*ca, "127.0.0.1", {"127.0.0.1"}, {"localhost"});
    certs::Result named = certs::IssueServerCert(*ca, "eas.internal", {}, {"eas.internal"});
    certs::Result client = certs::IssueClientCert(*ca, "tester", {"testers"});
    for (const certs::Result* r : {&server, &named, &client}) {
      if (!r->ok()) {
        failure = r->error;
        return nullptr;
      }
    }
    // Positional initialization: the order must match the field order of TestPki. All the fields
    // are strings, so a swap would still compile.
    auto* p = new TestPki{ca->cert_pem,     ca->key_pem,     server->cert_pem,
                          server->key_pem,  named->cert_pem, named->key_pem,
                          client->cert_pem, client->key_pem, other->cert_pem};
    return p;
  }();
  if (pki == nullptr && error != nullptr) *error = failure;
  return pki;
}

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

std::unique_ptr<HttpsServer> HttpsServer::StartWithSharedPki(const TestPki** pki,
                                                             std::string* error) {
  *pki = SharedTestPki(error);
  if (*pki == nullptr) return nullptr;
  // The empty third field is client_ca_pem, which leaves client certificates unrequested.
  return Start({(*pki)->server_cert_pem, (*pki)->server_key_pem, ""}, error);
}

std::unique_ptr<HttpsServer> HttpsServer::Start(const Options& options, std::string* error) {
  std::unique_ptr<HttpsServer> s(new HttpsServer());
  bool setup_ok = true;
  // The callback runs inside the SSLServer constructor, so capturing locals by reference is fine
  // and setup_ok is final once construction returns.
  s->server_ = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
    setup_ok = LoadCertAndKey(ctx, options.cert_pem, options.key_pem) &&
               (options.client_ca_pem.empty() || TrustClientCa(ctx, options.client_ca_pem));
    return setup_ok;
  });
  if (!setup_ok || !s->server_->is_valid()) {
    *error = "cannot set up the TLS context";
    return nullptr;
  }
  HttpsServer* self = s.get();
  // Method handlers rather than a pre-routing hook: only they see the body.
  auto handle = [self](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    size_t q = req.target.find('?');
    // For the target "/a?x=1" this stores "x=1"; without a "?" the query stays empty.
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      // cpp-httplib adds these entries itself; the client did not send them.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      r.headers.emplace_back(k, v);
    }
    r.body = req.body;
    // Replies go out exactly as scripted: the HTTP library would otherwise
    // compress every JSON reply of a client that accepts gzip.
    (void)emulator::TakeAcceptsGzip(req);
    Reply reply = self->Answer(r);
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (!reply.chunks.empty() || reply.endless) {
      // Shared pointers, because the provider is called after this handler has returned and its
      // locals are gone.
      auto chunks = std::make_shared<std::vector<std::string>>(reply.chunks);
      auto next = std::make_shared<size_t>(0);
      // The provider is given a byte offset; chunks are counted here.
      res.set_chunked_content_provider(
          reply.content_type, [chunks, next, cut = reply.cut, endless = reply.endless](
                                  size_t, httplib::DataSink& sink) {
            if (*next < chunks->size()) {
              // With two chunks, calls one and two send them and leave *next at 2. The third call
              // then ends the body, cuts it, or asks for endless(0).
              const std::string& c = (*chunks)[(*next)++];
              sink.write(c.data(), c.size());
            } else if (endless) {
              // Until the client goes away.
              const std::string c = endless((*next)++ - chunks->size());
              // A failed write returns false, which ends the otherwise unbounded stream.
              return sink.write(c.data(), c.size());
            } else if (cut) {
              return false;  // the connection is closed without the last chunk
            } else {
              sink.done();
            }
            return true;
          });
    } else if (!reply.body.empty() || !reply.content_type.empty()) {
      res.set_content(reply.body, reply.content_type);
    }
  };
  const std::string any = ".*";
  s->server_->Get(any, handle).Post(any, handle).Put(any, handle).Patch(any, handle);
  s->server_->Delete(any, handle).Options(any, handle);
  s->port_ = s->server_->bind_to_any_port("127.0.0.1");
  if (s->port_ <= 0) {
    *error = "cannot bind 127.0.0.1";
    return nullptr;
  }
  // The socket is bound and listening already: connections made from now
  // on wait in its backlog until the thread accepts them.
  s->thread_ = std::thread([self] {
    self->server_->listen_after_bind();
    self->loop_ended_ = true;
  });
  return s;
}

// When Start fails early no thread exists, so the wait and the join are skipped. loop_ended_ keeps
// the wait from spinning forever if the loop has already returned.
HttpsServer::~HttpsServer() {
  // stop() only takes effect once the accept loop runs; a server dropped
  // right after Start must not leave the loop to start after it.
  while (thread_.joinable() && !loop_ended_ && !server_->is_running()) std::this_thread::yield();
  // The client keeps connections for reuse; the server would wait for them
  // to idle out before it stops.
  http::CloseIdleConnections();
  if (server_) server_->stop();
  // The thread uses this object's members, so it must finish before they are destroyed.
  if (thread_.joinable()) thread_.join();
}

std::string HttpsServer::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsServer::Script(std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mu_);
  script_ = std::move(replies);
  // A new script starts from its first reply, however many were used before.
  next_ = 0;
}

void HttpsServer::SetHandler(std::function<Reply(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

Reply HttpsServer::Answer(const RecordedRequest& request) {
  std::function<Reply(const RecordedRequest&)> handler;
  Reply scripted;
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(request);
    handler = handler_;
    if (!handler && !script_.empty()) {
      // With two replies, successive requests get indexes 0, 1, 1, and so on. With no handler and
      // an empty script, the default Reply goes out: status 200 and an empty JSON body.
      scripted = script_[std::min(next_, script_.size() - 1)];
      ++next_;
    }
  }
  // Called on a copy with mu_ released, so a handler may itself call requests() or Script()
  // without deadlock. Handlers for parallel connections can overlap.
  if (handler) return handler(request);
  return scripted;
}

}  // namespace testsupport
