#pragma once
// Table-driven codec tests: a case is JSON text in and either the error expected from the reader
// or the JSON text the writer gives back for what was read. Written JSON is compared as serialized
// text, so key order counts.

#include <gtest/gtest.h>

#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/errc.hpp>
#include <boost/system/error_code.hpp>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

namespace norvex::protocol::testing {

// The expected errors: the JSON library's enumerators, and the readers' own check failures.
using boost::json::error;
inline constexpr auto invalid_argument = boost::system::errc::invalid_argument;

struct Outcome {
  boost::system::error_code error;
  boost::json::value written;
};

template <class T>
Outcome round_trip(const boost::json::value& input) {
  auto read = boost::json::try_value_to<T>(input);
  if (!read) return {read.error(), {}};
  return {{}, boost::json::value_from(*read)};
}

struct Case {
  const char* label;
  Outcome (*run)(const boost::json::value&);
  const char* input;
  // The JSON written back; nullptr when the reader must fail.
  const char* written;
  boost::system::error_code error = {};
  // Maps write their members in the table's order: such JSON is compared as sets of members.
  bool unordered = false;
};

template <class T>
Case written(const char* label, const char* input, const char* output) {
  return {label, &round_trip<T>, input, output};
}

// Reads and writes back unchanged.
template <class T>
Case same(const char* label, const char* input) {
  return {label, &round_trip<T>, input, input};
}

// The JSON written back equals `output` as a value, members in any order.
template <class T>
Case written_unordered(const char* label, const char* input, const char* output) {
  return {label, &round_trip<T>, input, output, {}, true};
}

template <class T, class E>
Case fails(const char* label, const char* input, E expected) {
  return {label, &round_trip<T>, input, nullptr, make_error_code(expected)};
}

inline std::string canonical(const char* text) { return boost::json::serialize(boost::json::parse(text)); }

inline void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + c.input);
    const Outcome outcome = c.run(boost::json::parse(c.input));
    if (c.written != nullptr) {
      ASSERT_FALSE(outcome.error.failed()) << outcome.error.what();
      if (c.unordered) {
        EXPECT_EQ(outcome.written, boost::json::parse(c.written)) << boost::json::serialize(outcome.written);
      } else {
        EXPECT_EQ(boost::json::serialize(outcome.written), canonical(c.written));
      }
    } else {
      ASSERT_TRUE(outcome.error.failed())
          << "read, written back as " << boost::json::serialize(outcome.written);
      EXPECT_EQ(outcome.error, c.error) << outcome.error.what();
    }
  }
}

}  // namespace norvex::protocol::testing
