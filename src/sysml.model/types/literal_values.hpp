#pragma once
// The literal expressions that carry a value. A string literal's text lives in the element (up to 15
// bytes) or in a buffer from its document's memory resource, which goes back when the element is
// destroyed; a reset keeps the text.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "sysml.model/generated/class/literal_expression.hpp"

namespace norvex::sysml {

class LiteralString final : public LiteralExpression {
 public:
  LiteralString(GeneratedDocument& document, Types kind) noexcept;

  std::string_view value() const noexcept { return value_; }
  void set_value(std::string_view value) { value_.assign(value); }
  // The text storage, for the memory accounting of tests and benchmarks.
  const std::pmr::string& value_storage() const noexcept { return value_; }

 private:
  std::pmr::string value_;
};

class LiteralRational final : public LiteralExpression {
 public:
  using LiteralExpression::LiteralExpression;

  double value() const noexcept { return value_; }
  void set_value(double value) noexcept { value_ = value; }

 private:
  double value_ = 0.0;
};

class LiteralInteger final : public LiteralExpression {
 public:
  using LiteralExpression::LiteralExpression;

  std::uint64_t value() const noexcept { return value_; }
  void set_value(std::uint64_t value) noexcept { value_ = value; }

 private:
  std::uint64_t value_ = 0;
};

class LiteralBoolean final : public LiteralExpression {
 public:
  using LiteralExpression::LiteralExpression;

  bool value() const noexcept { return value_; }
  void set_value(bool value) noexcept { value_ = value; }

 private:
  bool value_ = false;
};

}  // namespace norvex::sysml
