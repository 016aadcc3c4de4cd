// Name resolution from text: which element each reference of a small library-like model resolves to,
// and the exact diagnostics of the names that do not resolve.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basic_parser/source_file_builder.hpp"
#include "sysml.linker/tests/link_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view library = R"(package Lib {
    part def Vehicle {
        part wheel : Wheel;
        protected part engine;
        private part secret;
    }
    part def Wheel;
    part def <V2> Vehicle2;
    alias Car for Vehicle;
    package Inner { package Deep { part def Bottom; } }
    comment Note /* a note */
}
)";

class ScopingTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    EXPECT_THAT(link(add("memory://lib.sysml", library, DocumentTier::StandardLibrary)), IsEmpty());
  }
};

TEST_F(ScopingTest, OwnThenImportedThenInheritedThenOuter) {
  auto& model = add("memory://order.sysml", R"(package Order {
    part d;
    part c;
    package Source { part a; part b; }
    part def Base { part a; part b; part c; }
    part def T :> Base {
        import Source::*;
        part a;
        part ra :> a;
        part rb :> b;
        part rc :> c;
        part rd :> d;
    }
}
)");
  EXPECT_THAT(link(model), IsEmpty());
  EXPECT_THAT(outcomes(model),
              ElementsAre("Base -> Order::Base", "Source -> Order::Source", "a -> Order::T::a",
                          "b -> Order::Source::b", "c -> Order::Base::c", "d -> Order::d"));
}

TEST_F(ScopingTest, Visibility) {
  auto& model = add("memory://visibility.sysml", R"(package Vis {
    part def A {
        private part priv;
        protected part prot;
        part pub;
        part inside :> priv;
    }
    part def B :> A {
        part p1 :> prot;
        part p2 :> priv;
    }
    part q1 :> A::pub;
    part q2 :> A::prot;
    part q3 :> A::priv::x;
}
)");
  EXPECT_THAT(link(model), ElementsAre("10:20 reference-error: No Feature named 'priv' found.",
                                       "13:19 reference-error: No Feature named 'prot' found.",
                                       "14:19 reference-error: No Namespace named 'priv' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("priv -> Vis::A::priv", "A -> Vis::A", "prot -> Vis::A::prot",
                                           "priv failed at priv", "A::pub -> Vis::A::pub",
                                           "A::prot failed at prot", "A::priv::x failed at priv"));
}

TEST_F(ScopingTest, ImportsPassOnPublicMembersOnlyUnlessImportingAll) {
  auto& model = add("memory://imports.sysml", R"(package Imp {
    package Other { part o; private part hidden; }
    package Pub { public import Other::*; }
    package Priv { import Other::*; }
    part r1 :> Pub::o;
    part r2 :> Priv::o;
    package Sees { import Other::*; part r3 :> hidden; }
    package SeesAll { import all Other::*; part r4 :> hidden; }
    package Recursive { public import Lib::Inner::**; }
    part r5 : Recursive::Bottom;
}
)");
  EXPECT_THAT(link(model), ElementsAre("6:22 reference-error: No Feature named 'o' found.",
                                       "7:48 reference-error: No Feature named 'hidden' found."));
  EXPECT_THAT(outcomes(model),
              ElementsAre("Other -> Imp::Other", "Other -> Imp::Other", "Pub::o -> Imp::Other::o",
                          "Priv::o failed at o", "Other -> Imp::Other", "hidden failed at hidden",
                          "Other -> Imp::Other", "hidden -> Imp::Other::hidden",
                          "Lib::Inner -> Lib::Inner/owningMembership",
                          "Recursive::Bottom -> Lib::Inner::Deep::Bottom"));
}

TEST_F(ScopingTest, RedefinedFeaturesAreLookedUpInTheGeneralTypesFirst) {
  auto& model = add("memory://redefinition.sysml", R"(package Redef {
    part y;
    part def G {
        part x;
        private part y;
    }
    part def S :> G {
        part x :>> x;
        part y :>> y;
    }
    part def U :> Lib::Vehicle {
        part engine :>> engine;
        part secret :>> secret;
    }
}
)");
  EXPECT_THAT(link(model), ElementsAre("13:25 reference-error: No Feature named 'secret' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("G -> Redef::G", "x -> Redef::G::x", "y -> Redef::y",
                                           "Lib::Vehicle -> Lib::Vehicle", "engine -> Lib::Vehicle::engine",
                                           "secret failed at secret"));
}

TEST_F(ScopingTest, CyclicImportsAndSpecializationsEnd) {
  auto& model = add("memory://cycles.sysml", R"(package Cyc {
    package A { public import B::*; part a; }
    package B { public import A::*; part b; }
    part def X :> Y { part x; }
    part def Y :> X { part y; }
    part r1 :> A::b;
    part r2 :> B::a;
    part r3 :> A::none;
    part r4 :> X::y;
    part r5 :> Y::none;
}
)");
  EXPECT_THAT(link(model), ElementsAre("8:19 reference-error: No Feature named 'none' found.",
                                       "10:19 reference-error: No Feature named 'none' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("B -> Cyc::B", "A -> Cyc::A", "Y -> Cyc::Y", "X -> Cyc::X",
                                           "A::b -> Cyc::B::b", "B::a -> Cyc::A::a", "A::none failed at none",
                                           "X::y -> Cyc::Y::y", "Y::none failed at none"));
}

TEST_F(ScopingTest, AliasesAndShortNames) {
  auto& model = add("memory://alias.sysml", R"(package Al {
    import Lib::*;
    alias W for Lib::Vehicle::wheel;
    part r1 :> Car::wheel;
    part r2 :> W;
    part t1 : V2;
    part t2 : Vehicle2;
}
)");
  EXPECT_THAT(link(model), IsEmpty());
  EXPECT_THAT(outcomes(model), ElementsAre("Lib -> Lib", "Lib::Vehicle::wheel -> Lib::Vehicle::wheel",
                                           "Car::wheel -> Lib::Vehicle::wheel", "W -> Lib::Vehicle::wheel",
                                           "V2 -> Lib::Vehicle2", "Vehicle2 -> Lib::Vehicle2"));
  // The name form that each reference used: its segment's annotation and its application record.
  const ParseResult& parsed = *model.parse_result();
  auto declared = [&](std::size_t reference) {
    const ReferenceSegment& last = parsed.segments[parsed.references[reference].end_segment - 1];
    const auto annotation = LookupAnnotation::from(*last.link.payload());
    EXPECT_EQ(annotation.marker, 1);
    EXPECT_EQ(annotation.declared_name, parsed.references[reference].application.declared_name);
    return parsed.references[reference].application.declared_name;
  };
  EXPECT_EQ(declared(4), 0);
  EXPECT_EQ(declared(5), 1);
  EXPECT_EQ(declared(3), 1);
}

// An alias whose own reference is unresolved (it names itself, directly or in a ring, or names
// nothing) has no target: a reference through it fails, and never ends on the alias's placeholder.
// Linking again after unlinking gives the same outcome (the input "alias;y;for y" found this).
TEST_F(ScopingTest, AliasesWithoutAResolvedTargetFail) {
  auto& model = add("memory://aliases.sysml", R"(package Al {
    alias self for self;
    alias a for b;
    alias b for a;
    alias lost for nothing;
    part p : self;
    part q : lost;
}
)");
  const std::vector<std::string> diagnostics{
      "2:20 reference-error: 'self' is an alias whose target could not be resolved.",
      "3:17 reference-error: 'b' is an alias whose target could not be resolved.",
      "4:17 reference-error: 'a' is an alias whose target could not be resolved.",
      "5:20 reference-error: No Element named 'nothing' found.",
      "6:14 reference-error: 'self' is an alias whose target could not be resolved.",
      "7:14 reference-error: 'lost' is an alias whose target could not be resolved."};
  const std::vector<std::string> outcomes_expected{"self failed at self", "b failed at b",
                                                   "a failed at a",       "nothing failed at nothing",
                                                   "self failed at self", "lost failed at lost"};
  EXPECT_EQ(link(model), diagnostics);
  EXPECT_EQ(outcomes(model), outcomes_expected);
  linker.unlink_references(model);
  settle();
  EXPECT_EQ(link(model), diagnostics);
  EXPECT_EQ(outcomes(model), outcomes_expected);

  // An import of such an alias imports the membership itself, which exists.
  auto& importer = add("memory://importer.sysml", "package Im { import Al::a; }");
  EXPECT_THAT(link(importer), IsEmpty());
  EXPECT_THAT(outcomes(importer), ElementsAre("Al::a -> Al::a"));
}

TEST_F(ScopingTest, GlobalReferencesSeeOnlyTopLevelNames) {
  auto& model = add("memory://global.sysml", R"(package G {
    package Lib { part def Wheel; part def Only; }
    part a : Lib::Wheel;
    part b : $::Lib::Wheel;
    part c : $::Lib::Only;
    part d : $::Wheel;
}
)");
  EXPECT_THAT(link(model), ElementsAre("5:22 reference-error: No Type named 'Only' found.",
                                       "6:17 reference-error: No Type named 'Wheel' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("Lib::Wheel -> G::Lib::Wheel", "Lib::Wheel -> Lib::Wheel",
                                           "Lib::Only failed at Only", "Wheel failed at Wheel"));
}

TEST_F(ScopingTest, TheFirstIndexedTopLevelNameWins) {
  add("memory://second.sysml", "package Lib { part def Extra; }");
  auto& model = add("memory://user.sysml", "part a : Lib::Wheel; part b : Lib::Extra;");
  EXPECT_THAT(link(model), ElementsAre("1:36 reference-error: No Type named 'Extra' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("Lib::Wheel -> Lib::Wheel", "Lib::Extra failed at Extra"));
}

TEST_F(ScopingTest, SegmentsBeforeTheLastMustNameNamespaces) {
  auto& model = add("memory://kinds.sysml", R"(package K {
    part a :> Lib::Note::x;
    part b :> Lib::Vehicle::wheel::x;
    part c : Lib::Note;
    part d :> Lib::Missing::wheel;
}
)");
  EXPECT_THAT(link(model),
              ElementsAre("2:20 reference-error: Expected Namespace element but found Comment (Lib::Note)",
                          "3:36 reference-error: No Feature named 'x' found.",
                          "4:19 reference-error: Expected Type element but found Comment (Lib::Note)",
                          "5:20 reference-error: No Namespace named 'Missing' found."));
  EXPECT_THAT(outcomes(model),
              ElementsAre("Lib::Note::x failed at Note", "Lib::Vehicle::wheel::x failed at x",
                          "Lib::Note failed at Note", "Lib::Missing::wheel failed at Missing"));
  // The segments before the failing one keep their memberships.
  const ParseResult& parsed = *model.parse_result();
  const Reference& missing = parsed.references[3];
  EXPECT_NE(parsed.segments[missing.first_segment].target, nullptr);
  EXPECT_TRUE(parsed.segments[missing.first_segment].link.is_counted());
  EXPECT_EQ(parsed.segments[missing.first_segment + 1].target, nullptr);
  EXPECT_TRUE(parsed.segments[missing.first_segment + 1].link.is_none());
  EXPECT_EQ(parsed.segments[missing.first_segment + 2].target, nullptr);
}

TEST_F(ScopingTest, HoldersOutsideTheOwnerChainResolveThroughTheSyntaxTree) {
  auto& model = add("memory://detached.sysml", "package P { part def A; part def B { part x : A; } }");
  const Reference& typing = model.parse_result()->references.at(0);
  // A relationship that no element owns, standing at the typing's place in the syntax tree.
  auto& detached = model.construct(Types::FeatureTyping);
  detached.set_cst_node(
      *tree_sitter::make_node(static_cast<const Element&>(*typing.scope).cst_node()->raw()));
  SourceFileBuilder::assign_reference_scope(model, ReferenceID{0}, detached);
  // Without a syntax node, only the global lookup is left.
  SourceFileBuilder::add_reference(model, model.construct(Types::FeatureTyping),
                                   *tree_sitter::make_node(typing.node), std::nullopt, typing.kind,
                                   typing.metadata, false);
  SourceFileBuilder::add_reference_segment(model, ReferenceID{1}, StringID("A"),
                                           *tree_sitter::make_node(typing.node));
  EXPECT_THAT(link(model), ElementsAre("1:47 reference-error: No Type named 'A' found."));
  EXPECT_THAT(outcomes(model), ElementsAre("A -> P::A", "A failed at A"));
}

}  // namespace
}  // namespace norvex::sysml::testing
