// A throwaway certificate authority made at test start with OpenSSL's API (no key material in the
// repository), trusted through SSL_CERT_FILE, and a TLS server on 127.0.0.1 run by the test binary itself.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace norvex::http::fixture {

// Which certificate and protocol versions the server offers, or no TLS at all.
enum class ServerMode {
  // TLS 1.3 with a certificate for "localhost" and 127.0.0.1.
  tls,
  // The same certificate, but TLS 1.2 at most.
  tls12_only,
  // TLS 1.3 with a certificate for "other.invalid" only.
  other_host,
  // Accepts the TCP connection and never says a word.
  silent_tcp,
};

struct Reply {
  std::string bytes;
  // Close the connection right after the bytes instead of waiting for the client to close it.
  bool close_after = false;
  // Write nothing and keep the connection open until the client closes it.
  bool silent = false;
};

// Called on the server's thread with the connection's number (from 0) and the request it received (head and
// Content-Length bytes of body).
using Responder = std::function<Reply(std::size_t connection, const std::string& request)>;

// Makes the authority on first use and points the TLS library's default verify paths at it.
void trust_test_authority();

class TlsServer {
 public:
  explicit TlsServer(Responder responder, ServerMode mode = ServerMode::tls);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://<host>:<port>" followed by `target`.
  std::string url(std::string_view target = "/", std::string_view host = "localhost") const;

  // Everything each connection received until it ended, in the order the connections were accepted; waits
  // (a few seconds at most) for the open ones to end.
  std::vector<std::string> received();

 private:
  void accept_next();
  asio::awaitable<std::string> serve(asio::ip::tcp::socket socket, std::size_t index);
  void connection_ended(std::size_t index, std::string bytes);

  ServerMode mode_;
  Responder responder_;
  asio::io_context context_;
  asio::ssl::context tls_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t open_ = 0;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace norvex::http::fixture
