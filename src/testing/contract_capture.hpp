#pragma once
// Turns contract failures into exceptions for the duration of a test, so that a test can check the
// condition text and the message of a broken contract without ending the process.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/contract.hpp"

namespace norvex::testing {

struct ContractFailure : std::runtime_error {
  ContractFailure(std::string condition, std::string message)
      : std::runtime_error(condition + ": " + message),
        condition{std::move(condition)},
        message{std::move(message)} {}
  std::string condition;
  std::string message;
};

// The contract handler that throws a ContractFailure instead of ending the process.
inline void throwing_contract_handler(std::string_view condition, std::source_location,
                                      fmt::string_view message, fmt::format_args args) {
  throw ContractFailure(std::string{condition}, fmt::vformat(message, args));
}

// Installs the throwing handler for the lifetime of the fixture.
class ContractCapture : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = detail::set_contract_handler(&throwing_contract_handler); }
  void TearDown() override { detail::set_contract_handler(previous_); }

 private:
  detail::ContractHandler previous_ = nullptr;
};

// Runs `f` and returns the contract failure it raised; fails the test when none was raised.
template <class F>
ContractFailure expect_contract_failure(F&& f) {
  try {
    f();
  } catch (const ContractFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "expected a contract failure";
  return ContractFailure{"", ""};
}

}  // namespace norvex::testing
