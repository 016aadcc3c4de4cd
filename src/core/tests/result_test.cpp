#include "core/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace norvex {
namespace {

TEST(Result, ReadyValueIsTakenOnce) {
  auto r = make_ready_result<std::unique_ptr<std::string>>(std::make_unique<std::string>("x"));
  ASSERT_TRUE(r.valid());
  EXPECT_EQ(r.status(), result_status::value);
  EXPECT_EQ(*r.get(), "x");
  EXPECT_FALSE(r.valid());
  EXPECT_THROW(r.get(), std::logic_error);
  EXPECT_THROW(static_cast<void>(r.status()), std::logic_error);
}

TEST(Result, ExceptionIsRethrown) {
  auto r = make_exceptional_result<int>(std::make_exception_ptr(std::runtime_error("failed")));
  EXPECT_EQ(r.status(), result_status::exception);
  EXPECT_THROW(
      {
        try {
          r.get();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(r.valid());
  EXPECT_THROW(make_exceptional_result<int>(nullptr), std::invalid_argument);
}

TEST(Result, VoidAndMoves) {
  auto r = make_ready_result<void>();
  auto moved = std::move(r);
  EXPECT_FALSE(r.valid());
  EXPECT_EQ(moved.status(), result_status::value);
  moved.get();
  EXPECT_FALSE(moved.valid());
  EXPECT_FALSE(result<int>{}.valid());
}

}  // namespace
}  // namespace norvex
