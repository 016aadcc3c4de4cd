#include "http/status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace norvex::http {
namespace {

TEST(HttpStatusTest, StatusesAreErrorCodesOfTheHttpCategory) {
  struct Case {
    int status;
    const char* message;
    bool failed;
  };
  for (Case c : {Case{404, "status code 404", true}, Case{307, "status code 307", true},
                 Case{500, "status code 500", true}, Case{-5, "status code -5", true},
                 Case{0, "status code 0", false}}) {
    SCOPED_TRACE(c.status);
    std::error_code error = make_error_code(HttpStatus{c.status});
    EXPECT_EQ(error.value(), c.status);
    EXPECT_EQ(std::string(error.category().name()), "http");
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(static_cast<bool>(error), c.failed);
  }
}

TEST(HttpStatusTest, CodesMadeOnDifferentThreadsCompareEqual) {
  std::error_code first;
  std::error_code second;
  std::thread one([&first] { first = make_error_code(HttpStatus{404}); });
  std::thread two([&second] { second = make_error_code(HttpStatus{404}); });
  one.join();
  two.join();
  EXPECT_EQ(first, second);
  EXPECT_NE(first, make_error_code(HttpStatus{403}));
  EXPECT_NE(first, std::error_code(404, std::generic_category()));
}

}  // namespace
}  // namespace norvex::http
