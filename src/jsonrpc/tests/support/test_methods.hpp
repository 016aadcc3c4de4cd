#pragma once
// Methods for dispatcher and connection tests: a method made of two callables, one that decodes the
// params (or refuses them with an error code) and one that handles the call.

#include <boost/json/value.hpp>
#include <boost/system/errc.hpp>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "jsonrpc/dispatcher.hpp"

namespace norvex::jsonrpc::testing {

class FunctionMethod final : public Dispatcher::Method {
 public:
  using Handler =
      std::function<result<Dispatcher::outcome_type>(boost::json::value params, std::stop_token stop)>;
  // Sees the params before they are bound; returns false to refuse them (invalid params).
  using Binder = std::function<bool(const boost::json::value& params)>;

  explicit FunctionMethod(Handler handler, Binder binder = {})
      : Method(&bind_call), handler_(std::move(handler)), binder_(std::move(binder)) {}

 private:
  class Bound final : public Dispatcher::BoundMethod {
   public:
    Bound(const FunctionMethod& method, boost::json::value params)
        : BoundMethod(&method, &invoke_call), params_(std::move(params)) {}

   private:
    static result<Dispatcher::outcome_type> invoke_call(BoundMethod& bound, std::stop_token stop) {
      auto& self = static_cast<Bound&>(bound);
      return static_cast<const FunctionMethod*>(self.method)
          ->handler_(std::move(self.params_), std::move(stop));
    }
    boost::json::value params_;
  };

  static boost::system::result<std::unique_ptr<Dispatcher::BoundMethod>> bind_call(
      const Method& method, const boost::json::value& params) {
    const auto& self = static_cast<const FunctionMethod&>(method);
    if (self.binder_ && !self.binder_(params)) return make_error_code(boost::system::errc::invalid_argument);
    return std::unique_ptr<Dispatcher::BoundMethod>(std::make_unique<Bound>(self, params));
  }

  Handler handler_;
  Binder binder_;
};

template <class Handler>
std::shared_ptr<Dispatcher::Method> make_method(Handler handler, FunctionMethod::Binder binder = {}) {
  return std::make_shared<FunctionMethod>(FunctionMethod::Handler(std::move(handler)), std::move(binder));
}

}  // namespace norvex::jsonrpc::testing
