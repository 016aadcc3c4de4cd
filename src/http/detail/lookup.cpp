#include "http/detail/lookup.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <cerrno>
#include <cstring>
#include <string>

namespace norvex::http::detail {
namespace {

std::error_code lookup_error(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return asio::error::host_not_found;
    case EAI_AGAIN:
      return asio::error::host_not_found_try_again;
    case EAI_FAIL:
      return asio::error::no_recovery;
    case EAI_MEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    case EAI_SYSTEM:
      return {errno, std::system_category()};
    default:
      return std::make_error_code(std::errc::invalid_argument);
  }
}

}  // namespace

LookupResult lookup_host(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    return {lookup_error(code), {}};
  }
  LookupResult result;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    asio::ip::tcp::endpoint endpoint;
    if (entry->ai_addrlen > endpoint.capacity()) continue;
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.resize(entry->ai_addrlen);
    result.endpoints.push_back(endpoint);
  }
  ::freeaddrinfo(found);
  if (result.endpoints.empty()) result.error = asio::error::host_not_found;
  return result;
}

void LookupChannel::open(std::function<void(LookupResult)> deliver) {
  std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

void LookupChannel::close() {
  std::function<void(LookupResult)> closed;
  std::lock_guard lock(mutex_);
  closed.swap(deliver_);
}

void LookupChannel::deliver(LookupResult result) {
  std::lock_guard lock(mutex_);
  if (deliver_) deliver_(std::move(result));
}

}  // namespace norvex::http::detail
