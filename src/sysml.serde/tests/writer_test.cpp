// The writer interface: a queue reaches the single-value operations in order.

#include "sysml.serde/writer.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.serde/serializer.hpp"
#include "sysml.serde/tests/recording_writer.hpp"

namespace norvex::sysml::serde {
namespace {

class WriterTest : public testing::DocumentTest {
 protected:
  SerializerContext context;
};

TEST_F(WriterTest, QueuedAttributesAreDeliveredInQueueOrder) {
  Package& target = make<Package>();
  target.set_declared_name(StringID("T"));
  RecordingWriter writer;
  const QueuedAttribute queue[] = {
      {"n", std::monostate{}},        {"b", false},  {"s", std::string_view("x")},
      {"i", std::uint64_t{3}},        {"r", 0.5},    {"o", OwnedReference{&target}},
      {"c", CrossReference{&target}}, {"u", UUID{}}, {"b", true}};
  writer.Writer::write_attributes(queue, context);
  EXPECT_EQ(writer.calls,
            (std::vector<std::string>{"n: null", "b: false", "s: \"x\"", "i: 3", "r: 0.5",
                                      "o: owned Package T", "c: ref Package T", "u: <uuid>", "b: true"}));
  writer.calls.clear();
  writer.Writer::write_attributes({}, context);
  EXPECT_TRUE(writer.calls.empty());
}

}  // namespace
}  // namespace norvex::sysml::serde
