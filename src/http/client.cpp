#include "http/client.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl/host_name_verification.hpp>
#include <asio/write.hpp>
#include <limits>
#include <utility>

#include "http/detail/deadline.hpp"
#include "http/detail/lookup.hpp"
#include "http/detail/request_head.hpp"
#include "http/detail/response_head.hpp"
#include "http/status.hpp"

namespace norvex::http {
namespace {

// A response head larger than this is no answer of a service we talk to; the read fails instead of
// growing without end.
constexpr std::size_t max_head_size = 64 * 1024;

std::error_code protocol_error() { return std::make_error_code(std::errc::protocol_error); }

std::string_view text_of(const fmt::memory_buffer& buffer) { return {buffer.data(), buffer.size()}; }

}  // namespace

template <class... Values>
class Client::Stage {
 public:
  Stage(std::shared_ptr<Client> self, void (Client::*member)(const Values&...), std::string_view name)
      : self_(std::move(self)), member_(member), name_(name) {}

  void operator()(std::error_code error, const Values&... values) const {
    if (error) {
      self_->fail(error, "{} failed: {}", name_, error.message());
      return;
    }
    // The request has already ended; a late completion is dropped.
    if (self_->closed) return;
    ((*self_).*member_)(values...);
  }

 private:
  std::shared_ptr<Client> self_;
  void (Client::*member_)(const Values&...);
  std::string_view name_;
};

template <class... Values>
Client::Stage<Values...> Client::bind(void (Client::*member)(const Values&...), std::string_view stage) {
  return Stage<Values...>(shared_from_this(), member, stage);
}

template <class... Values, class Initiation>
void Client::start_stage(Initiation&& initiation, Stage<Values...> stage) {
  detail::start_with_deadline<Values...>(executor, timeout, std::forward<Initiation>(initiation),
                                         std::move(stage));
}

Client::Client(const asio::any_io_executor& executor, std::function<void(Progress)> progress_callback,
               std::function<void(FileRequestResult)> completion_callback)
    : executor(executor),
      tls_context(asio::ssl::context::tls_client),
      progress_callback(std::move(progress_callback)),
      completion_callback(std::move(completion_callback)),
      response_buffer(max_head_size) {
  SSL_CTX* native = tls_context.native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION);
  // Every connection of the context verifies its peer; each stream adds the host-name check.
  tls_context.set_verify_mode(asio::ssl::verify_peer);
  ::ERR_clear_error();
  tls_context.set_default_verify_paths();
}

std::error_code Client::start(Request request, Body new_body) {
  body = std::move(new_body);
  logger = std::move(request.logger);
  timeout = request.timeout;
  max_redirects = request.max_redirects;
  const auto* upload_body = std::get_if<0>(&body);
  std::size_t body_size = upload_body != nullptr ? upload_body->size() : 0;
  method = request.method ? std::string(*request.method) : std::string(body_size > 0 ? "PUT" : "GET");
  if (std::error_code error = detail::check_request(method, request.headers)) return error;
  fixed_lines.clear();
  detail::append_fixed_lines(fixed_lines, request.headers, body_size);
  return resolve(request.url);
}

std::error_code Client::resolve(boost::urls::url_view target) {
  // Plain text would send the report unprotected, and a redirect could otherwise downgrade to it.
  if (target.scheme_id() != boost::urls::scheme::https) {
    return std::make_error_code(std::errc::protocol_not_supported);
  }
  std::string name = target.host_address();
  bool is_address = target.host_type() == boost::urls::host_type::ipv4 ||
                    target.host_type() == boost::urls::host_type::ipv6;
  if (name.empty() || name.find('\0') != std::string::npos ||
      target.host_type() == boost::urls::host_type::ipvfuture) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  std::uint16_t number = 443;
  if (target.has_port() && !target.port().empty()) {
    number = target.port_number();
    if (number == 0) return std::make_error_code(std::errc::invalid_argument);
  }

  host = std::move(name);
  port = number;
  url = target;
  if (logger) logger->debug("Resolving {} with {}", target.encoded_host_and_port(), target.scheme());

  close_connection();
  stream.emplace(executor, tls_context);
  // Server names are names: an address is never sent as one.
  if (!is_address && SSL_set_tlsext_host_name(stream->native_handle(), host.c_str()) != 1) {
    return {static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()};
  }
  detail::write_request_text(request_text, method, target, text_of(fixed_lines));

  start_stage(
      [this](auto handler) {
        detail::async_lookup(
            executor, [host = host, port = port] { return detail::lookup_host(host, port); },
            std::move(handler));
      },
      bind(&Client::on_resolve, "HTTP resolve"));
  return {};
}

void Client::on_resolve(const std::vector<asio::ip::tcp::endpoint>& endpoints) {
  start_stage(
      [this, &endpoints](auto handler) {
        asio::async_connect(stream->lowest_layer(), endpoints, std::move(handler));
      },
      bind(&Client::on_connect, "HTTP connect"));
}

void Client::on_connect(const asio::ip::tcp::endpoint& endpoint) {
  if (logger)
    logger->debug("Connected to {} at {}:{}", host, endpoint.address().to_string(), endpoint.port());
  set_up_tls();
}

void Client::set_up_tls() {
  std::error_code error;
  stream->lowest_layer().set_option(asio::ip::tcp::no_delay(true), error);
  if (error) return fail(error, "{} failed: {}", "TCP_NODELAY", error.message());
  stream->set_verify_mode(asio::ssl::verify_peer, error);
  if (error) return fail(error, "TLS `set_verify_mode` failed: {}", error.message());
  stream->set_verify_callback(asio::ssl::host_name_verification(host), error);
  if (error) return fail(error, "TLS `set_verify_callback` failed: {}", error.message());
  // The stage name makes the failure line "TLS `handshake` failed: {}".
  start_stage(
      [this](auto handler) { stream->async_handshake(asio::ssl::stream_base::client, std::move(handler)); },
      bind(&Client::on_handshake, "TLS `handshake`"));
}

void Client::on_handshake() { send_request(); }

void Client::send_request() {
  if (logger) logger->debug("Sending request:\n{}", text_of(request_text));
  start_stage(
      [this](auto handler) {
        asio::async_write(*stream, asio::buffer(request_text.data(), request_text.size()),
                          std::move(handler));
      },
      bind(&Client::on_request_sent, "HTTP request dispatch"));
}

void Client::on_request_sent(const std::size_t&) {
  const auto* upload_body = std::get_if<0>(&body);
  if (upload_body == nullptr || upload_body->empty()) return wait_for_response();
  if (logger) logger->debug("Sending {} bytes of data", upload_body->size());
  // A redirect sends the body again, counted from the start.
  transferred = {0, upload_body->size()};
  transfer_piece();
}

// One piece of the body in the request's direction: written from the upload body, or read into the
// download buffer, from where the previous piece ended.
void Client::transfer_piece() {
  bool sending = std::holds_alternative<std::span<const std::byte>>(body);
  start_stage(
      [this, sending](auto handler) {
        if (sending) {
          std::span<const std::byte> rest = std::get<0>(body).subspan(transferred.done);
          stream->async_write_some(asio::buffer(rest.data(), rest.size()), std::move(handler));
        } else {
          std::span<std::byte> rest = download_buffer.subspan(transferred.done);
          stream->async_read_some(asio::buffer(rest.data(), rest.size()), std::move(handler));
        }
      },
      bind(&Client::on_piece, sending ? "HTTP data upload" : "HTTP download"));
}

void Client::on_piece(const std::size_t& count) {
  transferred.done += count;
  if (transferred.done < transferred.total) {
    // Progress goes between pieces, never after the last one.
    if (count > 0 && progress_callback) progress_callback(transferred);
    return transfer_piece();
  }
  if (std::holds_alternative<std::span<const std::byte>>(body)) {
    if (logger) logger->debug("Sent {} bytes", transferred.done);
    // The body is exactly the announced Content-Length: nothing follows it.
    return wait_for_response();
  }
  if (logger) logger->debug("Received {} bytes", transferred.done);
  finish({});
}

void Client::wait_for_response() {
  if (logger) logger->debug("Waiting for response");
  response_buffer.consume(response_buffer.size());
  start_stage(
      [this](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        asio::async_read_until(
            *stream, response_buffer, "\r\n\r\n",
            asio::bind_cancellation_slot(
                slot, [handler = std::move(handler)](std::error_code error, std::size_t count) mutable {
                  // The buffer filled up to its limit without the blank line that ends a head.
                  if (error == asio::error::not_found)
                    error = make_error_code(ClientError::response_head_too_long);
                  std::move(handler)(error, count);
                }));
      },
      bind(&Client::on_response_head, "HTTP response"));
}

void Client::on_response_head(const std::size_t& count) {
  std::string_view head(static_cast<const char*>(response_buffer.data().data()),
                        std::min(count, response_buffer.size()));
  if (logger) logger->debug("Received response:\n{}", head);
  auto parsed = detail::parse_response_head(head);
  if (!parsed) return fail(protocol_error(), "{}", parsed.error());
  int status = parsed->status;
  if (status == 301 || status == 302) return redirect(status, parsed->location);
  if (status < 200 || status > 299) return finish(make_error_code(HttpStatus{status}));

  auto* buffer_callback = std::get_if<1>(&body);
  if (buffer_callback == nullptr || !*buffer_callback || !parsed->content_length) return finish({});
  std::uint64_t length = *parsed->content_length;
  std::span<std::byte> buffer = (*buffer_callback)(
      static_cast<std::int64_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::int64_t>::max())));
  transferred = {0, std::min<std::uint64_t>(buffer.size(), length)};
  download_buffer = buffer.first(transferred.total);
  if (logger) logger->debug("Receiving {} bytes of data", transferred.total);

  // The read of the head may have brought the first bytes of the body with it: they are the first piece.
  response_buffer.consume(head.size());
  on_piece(detail::take_early_body(
      {static_cast<const char*>(response_buffer.data().data()), response_buffer.size()}, download_buffer));
}

void Client::redirect(int status, std::optional<std::string_view> location) {
  if (++redirect_count > max_redirects) return finish(make_error_code(HttpStatus{status}));
  if (!location) {
    if (logger) logger->error("Could not redirect - missing {} header", "Location");
    return finish(protocol_error());
  }
  auto target = detail::redirect_target(url, *location);
  if (!target) {
    if (logger) logger->error("Could not redirect - invalid {} header", "Location");
    return finish(protocol_error());
  }
  boost::urls::url shown = *target;
  shown.remove_userinfo();
  if (logger) logger->debug("Redirecting to {}", shown.buffer());
  // Every redirect takes a new connection: the old one still holds the unread body of this response. The
  // next step runs once this handler has returned, when the old stream is no longer in use.
  close_connection();
  asio::post(executor, [self = shared_from_this(), target = std::move(*target), shown = std::move(shown)] {
    if (self->closed) return;
    if (std::error_code error = self->resolve(target)) {
      if (self->logger) self->logger->error("Could not redirect to {}: {}", shown.buffer(), error.message());
      self->finish(error);
    }
  });
}

template <class... Args>
void Client::fail(std::error_code error, fmt::format_string<Args...> format, Args&&... args) {
  if (logger) logger->error(format, std::forward<Args>(args)...);
  finish(error);
}

void Client::finish(std::error_code error) {
  if (!closed) {
    closed = true;
    close_connection();
  }
  if (!completed) {
    completed = true;
    completion_callback(FileRequestResult{transferred, error});
  }
}

void Client::close_connection() {
  if (!stream) return;
  std::error_code ignored;
  stream->lowest_layer().close(ignored);
}

namespace {

FileRequestResult run_request(Request request, Client::Body body, std::function<void(Progress)> progress) {
  asio::io_context context;
  FileRequestResult result;
  auto client = std::make_shared<Client>(context.get_executor(), std::move(progress),
                                         [&result](FileRequestResult outcome) { result = outcome; });
  result.error = client->start(std::move(request), std::move(body));
  client.reset();
  if (result.error) return result;
  context.run();
  return result;
}

}  // namespace

FileRequestResult upload(Request request, std::span<const std::byte> body,
                         std::function<void(Progress)> progress) {
  return run_request(std::move(request), Client::Body(std::in_place_index<0>, body), std::move(progress));
}

FileRequestResult download(Request request, DownloadCallbacks callbacks) {
  return run_request(std::move(request), Client::Body(std::in_place_index<1>, std::move(callbacks.buffer)),
                     std::move(callbacks.progress));
}

}  // namespace norvex::http
