// The client that carries one HTTPS request through its stages (lookup, connection, TLS handshake, request,
// body, response head and body, redirects) as completion handlers on an asio I/O context.
#pragma once

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/streambuf.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "http/request.hpp"

namespace norvex::http {

// Serves exactly one request and is only ever owned through `std::shared_ptr`: each pending operation owns
// it through its handler, so it lives until the last of them has run. All its handlers run on the thread
// that runs its executor's context, one at a time; it takes no locks.
class Client : public std::enable_shared_from_this<Client> {
 public:
  // Alternative 0: the upload body. Alternative 1: the download's buffer callback.
  using Body = std::variant<std::span<const std::byte>, std::function<std::span<std::byte>(std::int64_t)>>;

  // Throws `std::system_error` ("set_default_verify_paths") when the TLS library's trust anchors cannot be
  // set up.
  Client(const asio::any_io_executor& executor, std::function<void(Progress)> progress_callback,
         std::function<void(FileRequestResult)> completion_callback);

  // Takes the request's settings and starts it. A non-zero result means nothing was started and the
  // completion callback will not be called: a URL that is not https (protocol not supported), a refused
  // method or header, or a URL without a usable host or port (invalid argument). Otherwise the request
  // ends, exactly once, through the completion callback.
  std::error_code start(Request request, Body body);

 private:
  template <class... Values>
  class Stage;

  // A stage handler: an error fails the request with "{} failed: {}" and the stage's name; success calls
  // `member` unless the request has already ended.
  template <class... Values>
  Stage<Values...> bind(void (Client::*member)(const Values&...), std::string_view stage);
  // Starts one wait on the network under the request's deadline.
  template <class... Values, class Initiation>
  void start_stage(Initiation&& initiation, Stage<Values...> stage);

  std::error_code resolve(boost::urls::url_view url);
  void on_resolve(const std::vector<asio::ip::tcp::endpoint>& endpoints);
  void on_connect(const asio::ip::tcp::endpoint& endpoint);
  void set_up_tls();
  void on_handshake();
  void send_request();
  void on_request_sent(const std::size_t& count);
  void transfer_piece();
  void on_piece(const std::size_t& count);
  void wait_for_response();
  void on_response_head(const std::size_t& count);
  void redirect(int status, std::optional<std::string_view> location);

  template <class... Args>
  void fail(std::error_code error, fmt::format_string<Args...> format, Args&&... args);
  // Ends the request: closes the connection once, then calls the completion callback once.
  void finish(std::error_code error);
  void close_connection();

  bool closed = false;
  bool completed = false;
  asio::any_io_executor executor;
  asio::ssl::context tls_context;
  // A new stream for every connection: a redirect never reuses one whose response body was left unread.
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> stream;
  std::shared_ptr<spdlog::logger> logger;
  std::chrono::milliseconds timeout{15000};
  std::uint64_t max_redirects = 15;
  std::uint64_t redirect_count = 0;
  Body body;
  std::span<std::byte> download_buffer;
  std::function<void(Progress)> progress_callback;
  Progress transferred;
  std::function<void(FileRequestResult)> completion_callback;
  asio::streambuf response_buffer;
  std::string method;
  // Everything of the head after the Host line; the same for every URL of the request.
  fmt::memory_buffer fixed_lines;
  fmt::memory_buffer request_text;
  // The URL requested last, against which a relative Location is resolved.
  boost::urls::url url;
  // The host as looked up, named in the handshake and checked against the certificate: a name, or an
  // address without brackets.
  std::string host;
  std::uint16_t port = 443;
};

}  // namespace norvex::http
