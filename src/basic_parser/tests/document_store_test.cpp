#include "basic_parser/document_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {
namespace {

using testing::refs;
using testing::TestDocument;
using testing::TestModel;
using Handle = basic_shared_document_t;

std::atomic<int> factory_calls{0};

template <bool Shared>
Handle make_test_document(const DocumentOptions& options) {
  factory_calls.fetch_add(1);
  auto* doc = new TestDocument<>(options, Shared);
  Handle handle(Ref<BasicDocument>(adopt_ref, doc), doc->mutex());
  return handle;
}

Handle other_factory(const DocumentOptions& options) { return make_test_document<false>(options); }

const LanguageOptions sysml_options{&make_test_document<false>, &typeid(TestModel), &typeid(noop_mutex)};
const LanguageOptions shared_options{&make_test_document<true>, &typeid(TestModel),
                                     &typeid(std::shared_mutex)};

DocumentOptions at(std::string_view url, std::string_view language = "sysml") {
  return testing::test_options(url, language);
}

boost::urls::url url(std::string_view text) { return boost::urls::url(text); }

BasicDocument* doc_of(const Handle& handle) { return handle.unsafe_get().get(); }
BasicDocument* doc_of(const std::optional<Handle>& handle) { return handle ? doc_of(*handle) : nullptr; }

std::string message_of(auto&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override { factory_calls = 0; }
  GenericDocuments store{StringID("sysml"), sysml_options};
};

TEST(RequestLevels, BuildStatesBothWays) {
  EXPECT_EQ(required_build_state(RequestLevel::Parsed), BuildState::Parsed);
  EXPECT_EQ(required_build_state(RequestLevel::Built), BuildState::Built);
  EXPECT_EQ(required_build_state(RequestLevel::Validated), BuildState::Validated);
  const std::pair<BuildState, std::optional<RequestLevel>> reached[] = {
      {BuildState::None, std::nullopt},           {BuildState::Changed, std::nullopt},
      {BuildState::Parsed, RequestLevel::Parsed}, {BuildState::Indexed, RequestLevel::Built},
      {BuildState::Built, RequestLevel::Built},   {BuildState::Validated, RequestLevel::Validated}};
  for (const auto& [state, level] : reached) EXPECT_EQ(reached_request_level(state), level);
}

TEST_F(Store, FindOrCreateCallsTheFactoryEveryTime) {
  auto [first, created] = store.find_or_create(at("file:///a.sysml"));
  EXPECT_TRUE(created);
  EXPECT_EQ(refs(*doc_of(first)), 2u);  // the store's entry and the result
  auto [again, created_again] = store.find_or_create(at("file:///a.sysml"));
  EXPECT_FALSE(created_again);
  EXPECT_EQ(doc_of(again), doc_of(first));
  EXPECT_EQ(factory_calls.load(), 2);
  EXPECT_EQ(refs(*doc_of(first)), 3u);
}

TEST_F(Store, UnregisteredLanguageFailsBeforeTheUrlIsLookedAt) {
  store.create(at("file:///a.sysml"));
  for (auto* url_text : {"file:///a.sysml", "file:///b.kerml"}) {
    EXPECT_EQ(message_of([&] { store.find_or_create(at(url_text, "kerml")); }),
              "Language \"kerml\" is not registered");
    EXPECT_THROW(store.create(at(url_text, "kerml")), std::invalid_argument);
  }
  EXPECT_EQ(factory_calls.load(), 1);
}

TEST_F(Store, CreateAtATakenUrlNamesTheStoredDocument) {
  auto first = store.create(at("FILE://Host/a.sysml"));
  EXPECT_EQ(message_of([&] { store.create(at("file://host/%61.sysml")); }),
            "Document at FILE://Host/a.sysml already exists.");
  EXPECT_EQ(refs(*doc_of(first)), 2u);
}

TEST_F(Store, NormalisedLookupKeepsTheGivenUrl) {
  auto doc = store.create(at("file://host/dir/a.sysml"));
  for (auto* spelling :
       {"FILE://HOST/dir/a.sysml", "file://host/dir/%61.sysml", "file://host/dir/./x/../a.sysml"}) {
    EXPECT_EQ(doc_of(store.find(url(spelling))), doc_of(doc)) << spelling;
    EXPECT_TRUE(store.contains(url(spelling))) << spelling;
  }
  EXPECT_FALSE(store.contains(url("file://host/dir/A.sysml")));
  std::vector<std::string> seen;
  EXPECT_EQ(store.visit([&](const boost::urls::url_view_base& u, Handle) { seen.emplace_back(u.buffer()); }),
            1u);
  EXPECT_EQ(seen, std::vector<std::string>{"file://host/dir/a.sysml"});
}

TEST_F(Store, GetCompletesAtOnce) {
  auto doc = store.create(at("file:///a.sysml"));
  auto found = store.get(url("file:///a.sysml"), RequestLevel::Validated);
  ASSERT_EQ(found.status(), result_status::value);
  EXPECT_EQ(doc_of(found.get()), doc_of(doc));
  auto missing = store.get(url("file:///b.sysml"), RequestLevel::Parsed);
  EXPECT_EQ(missing.get(), std::nullopt);
}

TEST_F(Store, InsertRekeysAndRenamesTheDocument) {
  auto doc = store.create(at("file:///a.sysml"));
  // At its own URL: nothing changes.
  EXPECT_FALSE(store.insert(doc, url("file:///a.sysml")));
  EXPECT_EQ(refs(*doc_of(doc)), 2u);

  auto inserted = store.insert(doc, url("file:///b.sysml"));
  ASSERT_TRUE(inserted);
  EXPECT_FALSE(store.contains(url("file:///a.sysml")));
  EXPECT_EQ(doc_of(store.find(url("file:///b.sysml"))), doc_of(doc));
  EXPECT_EQ(doc_of(doc)->url().buffer(), "file:///b.sysml");
  inserted.reset();
  EXPECT_EQ(refs(*doc_of(doc)), 2u);

  // A taken URL holding another document refuses, and the handle given is released.
  auto other = store.create(at("file:///c.sysml"));
  EXPECT_EQ(message_of([&] { store.insert(doc, url("file:///c.sysml")); }),
            "Document at file:///c.sysml already exists.");
  EXPECT_EQ(refs(*doc_of(doc)), 2u);
}

TEST_F(Store, InsertLeavesAnotherDocumentAtTheOldUrl) {
  auto stored = store.create(at("file:///a.sysml"));
  // A document that says it lives at a.sysml, which the store gives to another document.
  auto outsider = make_test_document<false>(at("file:///a.sysml"));
  ASSERT_TRUE(store.insert(outsider, url("file:///b.sysml")));
  EXPECT_EQ(doc_of(store.find(url("file:///a.sysml"))), doc_of(stored));
  EXPECT_EQ(doc_of(store.find(url("file:///b.sysml"))), doc_of(outsider));
  EXPECT_EQ(doc_of(outsider)->url().buffer(), "file:///b.sysml");
}

// A document whose own URL is the target but which is not stored there keeps the new entry.
TEST_F(Store, InsertAtTheDocumentsOwnUrl) {
  auto loose = make_test_document<false>(at("file:///a.sysml"));
  ASSERT_TRUE(store.insert(loose, url("file:///%61.sysml")));
  EXPECT_EQ(doc_of(store.find(url("file:///a.sysml"))), doc_of(loose));
  EXPECT_EQ(refs(*doc_of(loose)), 2u);
}

TEST_F(Store, MoveRekeysAndRenames) {
  auto doc = store.create(at("file:///a.sysml"));
  EXPECT_FALSE(store.move(url("file:///a.sysml"), url("FILE:///a.sysml")));
  EXPECT_FALSE(store.move(url("file:///none.sysml"), url("file:///b.sysml")));
  EXPECT_EQ(refs(*doc_of(doc)), 2u);

  auto moved = store.move(url("file:///a.sysml"), url("file:///b.sysml"));
  EXPECT_EQ(doc_of(moved), doc_of(doc));
  EXPECT_FALSE(store.contains(url("file:///a.sysml")));
  EXPECT_EQ(doc_of(doc)->url().buffer(), "file:///b.sysml");
  moved.reset();
  EXPECT_EQ(refs(*doc_of(doc)), 2u);

  // The document left b.sysml for c.sysml: it is stored once.
  ASSERT_TRUE(store.insert(doc, url("file:///c.sysml")));
  std::size_t entries = store.visit([](const boost::urls::url_view_base&, Handle) {});
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(refs(*doc_of(doc)), 2u);
}

TEST_F(Store, MoveOntoATakenUrlRestores) {
  auto a = store.create(at("file:///a.sysml"));
  auto b = store.create(at("file:///b.sysml"));
  EXPECT_EQ(message_of([&] { store.move(url("file:///a.sysml"), url("file:///b.sysml")); }),
            "Document at file:///b.sysml already exists.");
  EXPECT_EQ(doc_of(store.find(url("file:///a.sysml"))), doc_of(a));
  EXPECT_EQ(doc_of(store.find(url("file:///b.sysml"))), doc_of(b));
  EXPECT_EQ(doc_of(a)->url().buffer(), "file:///a.sysml");
  EXPECT_EQ(refs(*doc_of(a)), 2u);
}

TEST_F(Store, RemoveAndRemoveIf) {
  auto doc = store.create(at("file:///a.sysml"));
  EXPECT_FALSE(store.remove_if(url("file:///a.sysml"), [](const Handle&) { return false; }));
  EXPECT_TRUE(store.contains(url("file:///a.sysml")));
  auto removed =
      store.remove_if(url("file:///a.sysml"), [&](const Handle& h) { return doc_of(h) == doc_of(doc); });
  EXPECT_EQ(doc_of(removed), doc_of(doc));
  EXPECT_FALSE(store.remove(url("file:///a.sysml")));
  removed.reset();
  EXPECT_EQ(refs(*doc_of(doc)), 1u);

  store.create(at("file:///b.sysml"));
  auto taken = store.remove(url("file:///b.sysml"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(refs(*doc_of(taken)), 1u);  // the store's reference moved to the caller
}

TEST_F(Store, Visits) {
  GenericDocuments empty;
  EXPECT_EQ(empty.visit([](const boost::urls::url_view_base&, Handle) {}), 0u);
  EXPECT_TRUE(empty.visit_while([](const boost::urls::url_view_base&, Handle) { return false; }));

  store.create(at("file:///a.sysml"));
  store.create(at("file:///b.sysml"));
  int calls = 0;
  EXPECT_FALSE(store.visit_while([&](const boost::urls::url_view_base&, Handle) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(
      store.visit_while([&](const boost::urls::url_view_base&, Handle h) { return refs(*doc_of(h)) == 2; }));
}

TEST(StoreLanguages, RegistrationAndQueries) {
  GenericDocuments store;
  EXPECT_TRUE(store.all_languages_have_model_type(typeid(TestModel)));
  EXPECT_EQ(store.language_model_type(StringID("sysml")), std::nullopt);
  EXPECT_EQ(store.language_lock_type(StringID("sysml")), std::nullopt);
  EXPECT_FALSE(store.has_language(StringID("sysml")));

  store.register_language(StringID("sysml"), sysml_options);
  store.register_language(StringID("sysml"), sysml_options);
  EXPECT_TRUE(store.has_language(StringID("sysml")));
  EXPECT_EQ(*store.language_model_type(StringID("sysml")), &typeid(TestModel));
  EXPECT_EQ(*store.language_lock_type(StringID("sysml")), &typeid(noop_mutex));

  const LanguageOptions differing[] = {
      {&other_factory, &typeid(TestModel), &typeid(noop_mutex)},
      {&make_test_document<false>, &typeid(testing::OtherModel), &typeid(noop_mutex)},
      {&make_test_document<false>, &typeid(TestModel), &typeid(std::shared_mutex)},
  };
  for (const auto& options : differing) {
    EXPECT_EQ(message_of([&] { store.register_language(StringID("sysml"), options); }),
              "Language \"sysml\" is already registered with different options");
  }
  store.register_language(StringID("kerml"), differing[1]);
  EXPECT_FALSE(store.all_languages_have_model_type(typeid(TestModel)));

  // The shared state outlives the handle it came from.
  std::shared_ptr<Documents<BasicDocument>> shared;
  {
    GenericDocuments owner(StringID("sysml"), sysml_options);
    owner.create(at("file:///a.sysml"));
    shared = owner.shared();
  }
  EXPECT_TRUE(shared->contains(url("file:///a.sysml")));
}

// Many threads find, create, move and remove documents of one store at once; every document ends
// with the references of what still holds it.
TEST(StoreStress, FindCreateMoveRemoveFromManyThreads) {
  GenericDocuments store(StringID("sysml"), shared_options);
  constexpr int threads = 4;
  constexpr int rounds = 400;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        const auto a = fmt::format("file:///w{}/{}.sysml", t % 2, r % 8);
        const auto b = fmt::format("file:///w{}/{}.sysml", t % 2, (r + 3) % 8);
        switch ((r + t) % 5) {
          case 0:
            store.find_or_create(at(a));
            break;
          case 1:
            try {
              store.move(url(a), url(b));
            } catch (const std::runtime_error&) {
            }
            break;
          case 2:
            if (auto found = store.find(url(b))) {
              auto locked = found->lock_shared();
              EXPECT_FALSE((*locked)->url().empty());
            }
            break;
          case 3:
            store.remove(url(a));
            break;
          default:
            store.visit([](const boost::urls::url_view_base&, Handle h) { EXPECT_GE(refs(*doc_of(h)), 2u); });
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  store.visit([](const boost::urls::url_view_base& u, Handle h) {
    EXPECT_EQ(refs(*doc_of(h)), 2u);
    EXPECT_TRUE(doc_of(h)->url() == u) << u.buffer() << " holds " << doc_of(h)->url().buffer();
  });
}

}  // namespace
}  // namespace norvex
