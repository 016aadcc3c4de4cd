#include "sysml.interpreter/script.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/semantic_version.hpp"
#include "core/version.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr StaticType any_element{StaticKind::element, MultiplicityClass::any};

class ScriptTest : public sysml::testing::DocumentTest {
 protected:
  Script script;
  ByteCodegen gen{script};
  Feature& e = make<Feature>();

  std::string error_of(const Script& s) {
    auto text = s.to_string();
    if (text) return "no error: " + *text;
    return fmt::format("{} {}: {}", text.error().offset, text.error().opcode, text.error().message);
  }
};

TEST_F(ScriptTest, ListingOfEveryInstruction) {
  auto& package = make<Package>();
  package.set_declared_name(StringID("P"));
  auto& anonymous = sysml::testing::add_new_member<PartDefinition>(package);
  auto& x = sysml::testing::add_new_member<AttributeUsage>(anonymous);
  x.set_declared_name(StringID("x"));
  auto& shorty = sysml::testing::add_new_member<AttributeUsage>(package);
  shorty.set_declared_short_name(StringID("s"));

  gen.begin_feature(ElementRef{e});
  Address t0 = gen.allocate_temporary(any_element);
  Address self = gen.make_self();
  Address type = gen.make_constant(Value{ElementRef{x}});
  Address s = gen.make_constant(Value{ElementRef{shorty}});
  gen.write_noop();
  gen.write_assign(t0, gen.make_constant(Value{"text"}));
  gen.write_is_type(t0, self, type);
  gen.write_has_type(t0, self, type);
  gen.write_type_test(t0, self, type);
  gen.write_type_cast(t0, self, type);
  gen.write_meta_cast(t0, self, s);
  Address items[]{gen.make_constant(Value{1.5}), gen.make_constant(Value{}), gen.make_constant(Value{false}),
                  self};
  gen.write_concat(t0, items);
  gen.write_get_indexed(t0, self, gen.make_constant(Value{2}));
  gen.write_get_metadata(t0, self);
  gen.write_get_annotated_elements(t0, self);
  gen.write_binary_operator(t0, Operator::Less, self, gen.allocate_temporary(any_element));
  Address none[1]{};
  gen.write_call_builtin_function(t0, *lookup_builtin_function("Test", "sqrt"), std::span(none).first(1));
  for (int i = 0; i < 24; ++i) gen.allocate_temporary(any_element);
  gen.write_end(gen.allocate_temporary(any_element));

  std::string path_x =
      fmt::format("'P'::(anonymous PartDefinition at {})::'x' ({})", fmt::ptr(&anonymous), fmt::ptr(&x));
  std::string path_s = fmt::format("'P'::<s> ({})", fmt::ptr(&shorty));
  auto listing = script.to_string();
  ASSERT_TRUE(listing) << listing.error().message;
  EXPECT_EQ(*listing,
            "noop\n"
            "assign temp[0x0000000] = \"text\"\n"
            "is_type temp[0x0000000] = self istype " +
                path_x +
                "\n"
                "has_type temp[0x0000000] = self hastype " +
                path_x +
                "\n"
                "type_test temp[0x0000000] = self @ " +
                path_x +
                "\n"
                "type_cast temp[0x0000000] = self as " +
                path_x +
                "\n"
                "meta_cast temp[0x0000000] = self @@ " +
                path_s +
                "\n"
                "concat temp[0x0000000] = (1.5, null, false, self)\n"
                "get_indexed temp[0x0000000] = self at 2\n"
                "get_metadata temp[0x0000000] = self .metadata\n"
                "get_annotated_elements temp[0x0000000] = self . annotatedElement\n"
                "operator_validated temp[0x0000000] = self < temp[0x0000001]\n"
                "call_builtin temp[0x0000000] = sqrt(null)\n"
                "== end -> temp[0x000001a] ==\n");
}

TEST_F(ScriptTest, ListingsOfSeveralElementsAndOfNothing) {
  EXPECT_EQ(script.to_string().value(), "");
  auto& other = make<Feature>();
  gen.begin_feature(ElementRef{e});
  gen.write_end(gen.make_constant(Value{1}));
  gen.begin_feature(ElementRef{other});
  gen.write_noop();
  gen.write_end(gen.make_constant(Value{2}));
  EXPECT_EQ(script.to_string().value(), "== end -> 1 ==\nnoop\n== end -> 2 ==\n");
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "> ");
  ASSERT_TRUE(script.write_listing(out));
  EXPECT_EQ(fmt::to_string(out), "> == end -> 1 ==\nnoop\n== end -> 2 ==\n");
  EXPECT_EQ(script.find(ElementRef{other})->cursor.position(), 5u);
  EXPECT_FALSE(script.find(ElementRef{make<Feature>()}));
}

TEST_F(ScriptTest, ListingErrorsNameTheInstruction) {
  gen.begin_feature(ElementRef{e});
  gen.write_noop();
  EXPECT_EQ(error_of(script), "0 0: tried advancing cursor past the end");

  gen.reset();
  gen.write_noop();
  gen.write_assign(gen.make_self(),
                   Address::make(any_element, AddressPointer::make(AddressMode::Constant, 3)));
  gen.write_end(gen.make_self());
  EXPECT_EQ(error_of(script), "1 1: constant address out of bounds");

  gen.reset();
  gen.write_end(Address::make(any_element, AddressPointer{0x70000000}));
  EXPECT_EQ(error_of(script), "0 21: invalid address mode");

  gen.reset();
  gen.write_call_builtin_function(gen.make_self(), 55, {});
  gen.write_end(gen.make_self());
  EXPECT_EQ(error_of(script), "0 20: invalid builtin function id");
}

TEST_F(ScriptTest, MovesClearsAndVersions) {
  gen.begin_feature(ElementRef{e});
  gen.write_end(gen.make_constant(Value{3}));
  EXPECT_EQ(script.version(), &semantic_version());
  Script moved{std::move(script)};
  EXPECT_EQ(moved.document(), doc.get());
  EXPECT_EQ(moved.code().size(), 5u);
  EXPECT_EQ(moved.version(), &semantic_version());
  EXPECT_TRUE(script.code().empty());
  EXPECT_TRUE(script.constants().empty());
  EXPECT_TRUE(script.entry_points().empty());
  EXPECT_EQ(script.document(), nullptr);
  EXPECT_EQ(script.version(), nullptr);
  moved.clear();
  EXPECT_TRUE(moved.code().empty());
  EXPECT_TRUE(moved.constants().empty());
  EXPECT_EQ(moved.entry_points().size(), 1u);
  EXPECT_EQ(moved.document(), doc.get());

  Script with_document{Ref<BasicDocument>(*doc), std::pmr::get_default_resource()};
  EXPECT_EQ(with_document.document_reference().get(), doc.get());
  auto failure = norvex::testing::expect_contract_failure([] { Script{nullptr}; });
  EXPECT_EQ(failure.condition, "Precondition failed: resource != nullptr");
}

TEST_F(ScriptTest, AScriptKeepsItsDocumentAlive) {
  Script kept;
  {
    auto other = sysml::testing::new_document("memory://other.sysml");
    auto& feature = sysml::testing::add_new_member<Feature>(*other->root());
    ByteCodegen writer{kept};
    writer.begin_feature(ElementRef{feature});
    writer.write_end(writer.make_constant(Value{ElementRef{feature}}));
  }
  // Without the script's reference the document would have gone with `other`.
  ASSERT_NE(kept.document(), nullptr);
  EXPECT_EQ(kept.constants()[0].get_element()->type_id(), Types::Feature);
  EXPECT_EQ(kept.to_string().value().substr(0, 21), "== end -> (anonymous ");
}

TEST(ScriptCacheTest, SharedScriptsUnderKeys) {
  ScriptCache cache;
  EXPECT_FALSE(cache.find(1));
  cache.insert(1, Script{});
  auto first = cache.find(1);
  ASSERT_TRUE(first);
  cache.insert(1, Script{});
  auto second = cache.find(1);
  EXPECT_NE(first->get(), second->get());
  EXPECT_TRUE(cache.erase(1));
  EXPECT_FALSE(cache.erase(1));
  EXPECT_FALSE(cache.find(1));
  // Handles outlive their entries.
  EXPECT_EQ((*second)->version(), &semantic_version());

  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (ScriptCache::Key k = 0; k < 200; ++k) {
        cache.insert(k * 4 + t, Script{});
        if (cache.find(k * 4 + t)) ++found;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 800);
  EXPECT_EQ(cache.size(), 800u);
}

}  // namespace
}  // namespace norvex::sysml::vm
