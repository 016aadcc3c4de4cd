// The identifier map across documents: entering, replacing and erasing documents, and finding elements
// by document URL and identifier as the resolver of deserialized models.

#include "sysml.serde/id_map.hpp"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::serde {
namespace {

using testing::new_document;

UUID id(int n) { return boost::uuids::string_generator()(fmt::format("00000000-0000-0000-0000-{:012}", n)); }

constexpr std::string_view url_a = "file:///models/a.sysml";
constexpr std::string_view url_b = "file:///models/b.sysml";

// Two documents: a holds a package (1), a part definition (2) and a second package sharing 2; b holds a
// package (1). Each also has its root namespace.
class IdMapTest : public testing::ModelTest {
 protected:
  IdMapTest() {
    a_package.set_element_id(id(1));
    a_part.set_element_id(id(2));
    a_shared.set_element_id(id(2));
    b_package.set_element_id(id(1));
  }

  Ref<SysMLDocument> a = new_document(url_a);
  Ref<SysMLDocument> b = new_document(url_b);
  Package& a_package = a->create<Package>();
  PartDefinition& a_part = a->create<PartDefinition>();
  Package& a_shared = a->create<Package>();
  Package& b_package = b->create<Package>();
  IdMap map;
};

TEST_F(IdMapTest, DocumentsAreEnteredOnceUnderTheirUrl) {
  EXPECT_EQ(map.insert_or_assign(*a), (IdMapInsert{3, true}));
  EXPECT_EQ(map.insert_or_assign(*a), (IdMapInsert{3, false}));
  EXPECT_EQ(map.try_insert(*a), (IdMapInsert{0, false}));
  EXPECT_EQ(map.try_insert(*b), (IdMapInsert{2, true}));
  EXPECT_EQ(map.size(), 2u);
  // The part definition's pool comes after the packages': it wins the shared identifier.
  EXPECT_EQ(map.find(url_a, id(2)), &a_part);
  EXPECT_EQ(map.find(url_a, id(1)), &a_package);
  EXPECT_EQ(map.find(url_b, id(1)), &b_package);
  EXPECT_EQ(map.find(url_a, id(9)), nullptr);
  EXPECT_EQ(map.find("file:///models/c.sysml", id(1)), nullptr);
  // Every element got an identifier: the root namespaces are found by theirs.
  EXPECT_EQ(map.find(url_a, a->root()->stored_element_id()), a->root());
}

TEST_F(IdMapTest, ANewDocumentUnderAMappedUrlReplacesOrLeavesTheOld) {
  ASSERT_TRUE(map.insert_or_assign(*a).inserted);
  Ref<SysMLDocument> again = new_document(url_a);
  Package& other = again->create<Package>();
  other.set_element_id(id(5));
  EXPECT_EQ(map.try_insert(*again), (IdMapInsert{0, false}));
  EXPECT_EQ(map.find(url_a, id(1)), &a_package);
  EXPECT_EQ(map.insert_or_assign(*again), (IdMapInsert{2, false}));
  EXPECT_EQ(map.find(url_a, id(5)), &other);
  EXPECT_EQ(map.find(url_a, id(1)), nullptr);
  // The map holds the document it maps.
  const auto held = again->use_count();
  map.clear();
  EXPECT_EQ(again->use_count(), held - 1);
  EXPECT_EQ(map.find(url_a, id(5)), nullptr);
}

TEST_F(IdMapTest, ErasingByDocumentOrUrl) {
  map.insert_or_assign(*a);
  map.insert_or_assign(*b);
  EXPECT_EQ(map.erase("file:///models/c.sysml"), 0u);
  EXPECT_EQ(map.erase(*a), 3u);
  EXPECT_EQ(map.find(url_a, id(1)), nullptr);
  EXPECT_EQ(map.erase(url_b), 2u);
  EXPECT_EQ(map.erase(url_b), 0u);
  EXPECT_EQ(map.size(), 0u);
  map.reserve(8);
  EXPECT_EQ(map.size(), 0u);
}

TEST_F(IdMapTest, TheResolverSearchesEveryDocumentOnlyWithoutAUrl) {
  map.insert_or_assign(*a);
  map.insert_or_assign(*b);
  EXPECT_EQ(map(url_b, id(1)), &b_package);
  EXPECT_EQ(map("", id(2)), &a_part);
  const Element* any = map("", id(1));
  EXPECT_TRUE(any == &a_package || any == &b_package);
  EXPECT_EQ(map("file:///models/c.sysml", id(2)), nullptr);
  EXPECT_EQ(map(url_b, id(2)), nullptr);
  EXPECT_EQ(map.search(id(9)), nullptr);
}

}  // namespace
}  // namespace norvex::sysml::serde
