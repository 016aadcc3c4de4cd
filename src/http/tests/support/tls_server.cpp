#include "http/tests/support/tls_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace norvex::http::fixture {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

struct Identity {
  Key key;
  Certificate certificate;
};

void add_extension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  check(X509_add_ext(certificate, extension, -1) == 1, "add extension");
  X509_EXTENSION_free(extension);
}

// A P-256 key and a certificate for it, signed by `issuer` (self-signed when there is none).
Identity make_identity(const char* common_name, const Identity* issuer, const char* alternative_names) {
  static long serial = 1;
  Identity made{Key(EVP_EC_gen("P-256")), Certificate(X509_new())};
  check(made.key && made.certificate, "key");
  X509* certificate = made.certificate.get();
  X509_set_version(certificate, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, made.key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* issuer_certificate = issuer != nullptr ? issuer->certificate.get() : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(issuer_certificate));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer_certificate, certificate, nullptr, nullptr, 0);
  add_extension(certificate, context, NID_subject_key_identifier, "hash");
  add_extension(certificate, context, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    add_extension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate, context, NID_ext_key_usage, "serverAuth");
    add_extension(certificate, context, NID_subject_alt_name, alternative_names);
  }
  EVP_PKEY* signing_key = issuer != nullptr ? issuer->key.get() : made.key.get();
  check(X509_sign(certificate, signing_key, EVP_sha256()) > 0, "sign");
  return made;
}

struct Authority {
  Identity root = make_identity("norvex test authority", nullptr, nullptr);
  Identity localhost = make_identity("localhost", &root, "DNS:localhost,IP:127.0.0.1");
  Identity other_host = make_identity("other.invalid", &root, "DNS:other.invalid");
  std::filesystem::path file;

  Authority() {
    file = std::filesystem::temp_directory_path() /
           ("norvex-http-test-ca-" + std::to_string(::getpid()) + ".pem");
    FILE* out = std::fopen(file.c_str(), "w");
    check(out != nullptr, "write the authority");
    PEM_write_X509(out, root.certificate.get());
    std::fclose(out);
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
  }
  ~Authority() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
};

const Authority& authority() {
  static const Authority made;
  return made;
}

std::size_t content_length(std::string_view head) {
  std::string lower(head);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

template <class Stream>
asio::awaitable<void> drain(Stream& stream, std::string& data) {
  char buffer[16384];
  for (;;) {
    std::error_code error;
    std::size_t count = co_await stream.async_read_some(asio::buffer(buffer),
                                                        asio::redirect_error(asio::use_awaitable, error));
    data.append(buffer, count);
    if (error) co_return;
  }
}

template <class Stream>
asio::awaitable<void> converse(Stream& stream, std::string& data, std::size_t index,
                               const Responder& responder) {
  std::error_code error;
  auto token = asio::redirect_error(asio::use_awaitable, error);
  std::size_t head_end =
      co_await asio::async_read_until(stream, asio::dynamic_buffer(data), "\r\n\r\n", token);
  if (error) co_return;
  std::size_t end = head_end + content_length(std::string_view(data).substr(0, head_end));
  if (data.size() < end) {
    co_await asio::async_read(stream, asio::dynamic_buffer(data), asio::transfer_exactly(end - data.size()),
                              token);
    if (error) co_return;
  }
  Reply reply = responder(index, data.substr(0, end));
  if (!reply.silent) {
    co_await asio::async_write(stream, asio::buffer(reply.bytes), token);
    if (error || reply.close_after) co_return;
  }
  co_await drain(stream, data);
}

}  // namespace

void trust_test_authority() { (void)authority(); }

TlsServer::TlsServer(Responder responder, ServerMode mode)
    : mode_(mode),
      responder_(std::move(responder)),
      tls_(asio::ssl::context::tls_server),
      acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  const Authority& made = authority();
  const Identity& identity = mode == ServerMode::other_host ? made.other_host : made.localhost;
  SSL_CTX* native = tls_.native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(native, mode == ServerMode::tls12_only ? TLS1_2_VERSION : TLS1_3_VERSION);
  check(SSL_CTX_use_certificate(native, identity.certificate.get()) == 1, "server certificate");
  check(SSL_CTX_use_PrivateKey(native, identity.key.get()) == 1, "server key");
  port_ = acceptor_.local_endpoint().port();
  accept_next();
  thread_ = std::thread([this] { context_.run(); });
}

TlsServer::~TlsServer() {
  context_.stop();
  thread_.join();
}

std::string TlsServer::url(std::string_view target, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> TlsServer::received() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_ == 0; });
  return received_;
}

void TlsServer::accept_next() {
  acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
    if (error) return;
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      index = received_.size();
      received_.emplace_back();
      ++open_;
    }
    asio::co_spawn(
        context_, serve(std::move(socket), index),
        [this, index](std::exception_ptr, std::string bytes) { connection_ended(index, std::move(bytes)); });
    accept_next();
  });
}

asio::awaitable<std::string> TlsServer::serve(asio::ip::tcp::socket socket, std::size_t index) {
  std::string data;
  if (mode_ == ServerMode::silent_tcp) {
    co_await drain(socket, data);
    co_return data;
  }
  asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), tls_);
  std::error_code error;
  co_await stream.async_handshake(asio::ssl::stream_base::server,
                                  asio::redirect_error(asio::use_awaitable, error));
  if (!error) co_await converse(stream, data, index, responder_);
  co_return data;
}

void TlsServer::connection_ended(std::size_t index, std::string bytes) {
  std::lock_guard lock(mutex_);
  received_[index] = std::move(bytes);
  --open_;
  changed_.notify_all();
}

}  // namespace norvex::http::fixture
