#include "languageserver.documents/text_documents.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory_resource>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "languageserver.documents/url_key.hpp"
#include "text_helpers.hpp"

namespace norvex {
namespace {

using testing::text_of;

std::string key_of(std::string_view url) {
  UrlKeyBuffer buffer;
  write_url_key(buffer, boost::urls::url_view(url));
  return std::string(buffer.data(), buffer.size());
}

TEST(UrlKey, SpellingsOfOneUrlGiveOneKey) {
  const std::pair<std::string_view, std::string_view> same[] = {
      {"FILE:///a/b.sysml", "file:///a/b.sysml"},
      {"file://HOST/a", "file://host/a"},
      {"file:///a/%62.sysml", "file:///a/b.sysml"},
      {"file:///a/%7e", "file:///a/~"},
      {"file:///a/%c3%a9", "file:///a/%C3%A9"},
      {"file:///a/./b/../c", "file:///a/c"},
      {"file:///a/%2e/b", "file:///a/b"},
      {"file:///a/b?x=%41#%46", "file:///a/b?x=A#F"},
      {"untitled:Untitled-1", "UNTITLED:Untitled-1"},
      {"file:///..", "file:///"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(key_of(a), key_of(b)) << a << " and " << b;
  EXPECT_EQ(key_of("FILE://Host/a/%7e/./x%2fy"), "file://host/a/~/x%2Fy");

  const std::pair<std::string_view, std::string_view> different[] = {
      {"file:///a/b", "file:///a/B"},
      // A reserved character stays encoded: an encoded slash is no separator.
      {"file:///a/%2F", "file:///a//"},
      {"file:///a/b;c", "file:///a/b%3Bc"},
      {"file://user@host/a", "file://USER@host/a"},
  };
  for (const auto& [a, b] : different) EXPECT_NE(key_of(a), key_of(b)) << a << " and " << b;
}

// Records the signals of a registry as "open:<url>", "change:<url>" and so on.
struct SignalLog {
  explicit SignalLog(const TextDocuments& documents) {
    const auto record = [this](std::string_view kind) {
      return [this, kind](const TextDocumentChangeEvent& event) {
        entries.push_back(std::string(kind) + ":" +
                          std::string(text_of(event.document.get()).url().buffer()));
      };
    };
    documents.on_open().connect(record("open"));
    documents.on_change().connect(record("change"));
    documents.on_close().connect(record("close"));
    documents.on_save().connect(record("save"));
    documents.on_move().connect([this](const TextDocumentMoveEvent& event) {
      entries.push_back("move:" + std::string(event.src.buffer()) + ">" + std::string(event.dst.buffer()));
    });
    documents.on_will_save().connect([this](const TextDocumentWillSaveEvent& event) {
      entries.push_back("will-save:" + std::to_string(static_cast<int>(event.reason)));
    });
  }
  std::vector<std::string> take() { return std::exchange(entries, {}); }
  std::vector<std::string> entries;
};

using Log = std::vector<std::string>;

constexpr std::string_view kA = "file:///w/a.sysml";
constexpr std::string_view kB = "file:///w/b.sysml";

TEST(TextDocuments, OpenReplacesTheEntryAndAlwaysEmitsOpenThenChange) {
  const auto documents = TextDocuments::create_st();
  SignalLog log(documents);
  const auto first = documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("one"), 1);
  const auto second = documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("two"), 2);
  EXPECT_EQ(log.take(), (Log{"open:file:///w/a.sysml", "change:file:///w/a.sysml", "open:file:///w/a.sysml",
                             "change:file:///w/a.sysml"}));
  EXPECT_NE(first, second);
  EXPECT_EQ(documents.find(boost::urls::url(kA)), second);
  EXPECT_EQ(text_of(first).text(), "one");
  EXPECT_EQ(first->mutex().mutex_type(), typeid(noop_mutex));
}

TEST(TextDocuments, InsertOrAssignTellsWhetherTheUrlWasNew) {
  const auto documents = TextDocuments::create_mt();
  SignalLog log(documents);
  const auto made = make_text_document_mt(
      TextDocumentData{boost::urls::url(kA), StringID("sysml"), std::pmr::string("x"), 0, nullptr});
  EXPECT_TRUE(documents.insert_or_assign(made));
  EXPECT_EQ(log.take(), (Log{"open:file:///w/a.sysml", "change:file:///w/a.sysml"}));
  EXPECT_FALSE(documents.insert_or_assign(made));
  EXPECT_EQ(log.take(), (Log{"change:file:///w/a.sysml"}));
  EXPECT_EQ(documents.find(boost::urls::url("FILE:///w/%61.sysml")), made);
}

TEST(TextDocumentsDeathTest, InsertOrAssignRefusesADocumentOfAnotherLockType) {
  const auto documents = TextDocuments::create_mt();
  const auto single = testing::make_document("x");
  EXPECT_DEATH(documents.insert_or_assign(single),
               "Precondition failed: text->mutex\\(\\).mutex_type\\(\\) == this->mutex_type\\(\\)");
}

TEST(TextDocuments, FindOrOpenKeepsADocumentOfTheSameLanguage) {
  const auto documents = TextDocuments::create_st();
  SignalLog log(documents);
  int calls = 0;
  const auto data = [&] {
    ++calls;
    return PartialTextDocumentData{3, std::pmr::string("text " + std::to_string(calls)), nullptr};
  };
  const auto [opened, was_new] = documents.find_or_open(boost::urls::url_view(kA), StringID("sysml"), data);
  EXPECT_TRUE(was_new);
  EXPECT_EQ(text_of(opened).text(), "text 1");
  EXPECT_EQ(text_of(opened).version(), 3u);
  EXPECT_EQ(text_of(opened).language_id(), StringID("sysml"));
  EXPECT_EQ(log.take(), (Log{"open:file:///w/a.sysml", "change:file:///w/a.sysml"}));

  const auto [found, found_new] = documents.find_or_open(boost::urls::url_view(kA), StringID("sysml"), data);
  EXPECT_FALSE(found_new);
  EXPECT_EQ(found, opened);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.take().empty());

  const auto [replaced, replaced_new] =
      documents.find_or_open(boost::urls::url_view(kA), StringID("kerml"), data);
  EXPECT_TRUE(replaced_new);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text_of(replaced).language_id(), StringID("kerml"));
  EXPECT_EQ(documents.find(boost::urls::url(kA)), replaced);
  EXPECT_EQ(log.take(),
            (Log{"close:file:///w/a.sysml", "open:file:///w/a.sysml", "change:file:///w/a.sysml"}));
}

TEST(TextDocuments, AFailingFindOrOpenLeavesTheEntryAsItWas) {
  const auto documents = TextDocuments::create_st();
  SignalLog log(documents);
  const auto failing = []() -> PartialTextDocumentData { throw std::runtime_error("cannot read"); };
  EXPECT_THROW(documents.find_or_open(boost::urls::url_view(kA), StringID("sysml"), failing),
               std::runtime_error);
  EXPECT_FALSE(documents.find(boost::urls::url(kA)).has_value());

  const auto kept = documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("kept"), 0);
  log.take();
  EXPECT_THROW(documents.find_or_open(boost::urls::url_view(kA), StringID("kerml"), failing),
               std::runtime_error);
  EXPECT_EQ(documents.find(boost::urls::url(kA)), kept);
  EXPECT_TRUE(log.take().empty());
}

TEST(TextDocuments, SpellingsOfOneUrlNameOneEntryUnderTheUrlFirstEntered) {
  const auto documents = TextDocuments::create_st();
  documents.open(boost::urls::url("file:///w/%7Euser/./a.sysml"), StringID("sysml"), std::pmr::string("a"),
                 0);
  for (std::string_view spelling :
       {"FILE:///w/~user/a.sysml", "file:///w/%7euser/a.sysml", "file:///w/x/../~user/a.sysml"}) {
    EXPECT_TRUE(documents.find(boost::urls::url(spelling)).has_value()) << spelling;
  }
  documents.open(boost::urls::url("file:///w/~user/a.sysml"), StringID("sysml"), std::pmr::string("b"), 0);
  std::vector<std::string> urls;
  documents.visit_urls([&](const boost::urls::url& url) { urls.emplace_back(url.buffer()); });
  EXPECT_EQ(urls, (std::vector<std::string>{"file:///w/%7Euser/./a.sysml"}));
  EXPECT_EQ(text_of(*documents.find(boost::urls::url("file:///w/~user/a.sysml"))).text(), "b");
}

TEST(TextDocuments, ChangeContentEditsUnderTheLockAndEmitsAfterwards) {
  const auto documents = TextDocuments::create_mt();
  const auto document = documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("ab"), 4);
  SignalLog log(documents);
  documents.on_change().connect([&](const TextDocumentChangeEvent& event) {
    // No lock is held while slots run: the document can be locked again.
    EXPECT_TRUE(event.document->try_lock().has_value());
  });
  documents.change_content(boost::urls::url_view(kA), std::vector<TextDocumentEditUtf8>{});
  EXPECT_EQ(text_of(document).version(), 4u);
  EXPECT_TRUE(log.take().empty());

  documents.change_content(boost::urls::url_view(kA),
                           std::vector<TextDocumentEditUtf16>{{"x", RangeUtf16{{0, 1}, {0, 1}}}});
  EXPECT_EQ(text_of(document).text(), "axb");
  EXPECT_EQ(text_of(document).version(), 5u);
  documents.change_content(boost::urls::url_view(kA),
                           std::vector<TextDocumentEditUtf32>{{"!", RangeUtf32{{0, 3}, {0, 3}}}}, 9);
  EXPECT_EQ(text_of(document).text(), "axb!");
  EXPECT_EQ(text_of(document).version(), 9u);
  EXPECT_EQ(log.take(), (Log{"change:file:///w/a.sysml", "change:file:///w/a.sysml"}));

  documents.change_content(boost::urls::url_view(kB), std::vector<TextDocumentEditUtf8>{{"x", std::nullopt}});
  EXPECT_TRUE(log.take().empty());
}

TEST(TextDocuments, AFailingChangeReleasesTheLockAndEmitsNothing) {
  const auto documents = TextDocuments::create_mt();
  // The text's memory runs out on the edit.
  struct Exhausted : std::pmr::memory_resource {
    void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
  } exhausted;
  const auto document = documents.open(TextDocumentData{boost::urls::url(kA), StringID("sysml"),
                                                        std::pmr::string("short", &exhausted), 0, nullptr});
  SignalLog log(documents);
  const std::string long_text(100, 'x');
  EXPECT_THROW(documents.change_content(boost::urls::url_view(kA),
                                        std::vector<TextDocumentEditUtf8>{{long_text, std::nullopt}}),
               std::bad_alloc);
  EXPECT_TRUE(log.take().empty());
  EXPECT_TRUE(document->try_lock().has_value());
  EXPECT_EQ(text_of(document).text(), "short");
  documents.close(boost::urls::url_view(kA));
}

TEST(TextDocuments, CloseRemovesTheEntryAndHandsTheDocumentBack) {
  const auto documents = TextDocuments::create_st();
  SignalLog log(documents);
  EXPECT_FALSE(documents.close(boost::urls::url_view(kA)).has_value());
  EXPECT_TRUE(log.take().empty());
  documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("kept"), 0);
  log.take();
  const auto closed = documents.close(boost::urls::url_view("file:///W/../w/a.sysml"));
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(text_of(*closed).text(), "kept");
  EXPECT_EQ(log.take(), (Log{"close:file:///w/a.sysml"}));
  EXPECT_FALSE(documents.find(boost::urls::url(kA)).has_value());
}

TEST(TextDocuments, MoveHandsTheContentsToANewDocumentUnderTheDestination) {
  const auto documents = TextDocuments::create_mt();
  SignalLog log(documents);
  EXPECT_FALSE(documents.move(boost::urls::url_view(kA), boost::urls::url_view(kB)).has_value());

  const auto destination = documents.open(boost::urls::url(kB), StringID("sysml"), std::pmr::string("b"), 0);
  const auto source = documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("a\nb"), 7);
  EXPECT_FALSE(
      documents.move(boost::urls::url_view("file:///w/none.sysml"), boost::urls::url_view(kB)).has_value());
  EXPECT_EQ(documents.find(boost::urls::url(kB)), destination);
  log.take();

  const auto moved = documents.move(boost::urls::url_view(kA), boost::urls::url_view(kB));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(log.take(), (Log{"move:file:///w/a.sysml>file:///w/b.sysml"}));
  EXPECT_EQ(text_of(*moved).url().buffer(), kB);
  EXPECT_EQ(text_of(*moved).text(), "a\nb");
  EXPECT_EQ(text_of(*moved).version(), 7u);
  EXPECT_EQ(text_of(*moved).line_count(), 2u);
  EXPECT_EQ(documents.find(boost::urls::url(kB)), *moved);
  EXPECT_FALSE(documents.find(boost::urls::url(kA)).has_value());
  EXPECT_EQ(text_of(source).url().buffer(), kA);
  EXPECT_EQ(text_of(source).text(), "");
  EXPECT_EQ(text_of(destination).text(), "b");

  // A move onto itself gives a new object under the same URL.
  const auto again = documents.move(boost::urls::url_view(kB), boost::urls::url_view(kB));
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *moved);
  EXPECT_EQ(text_of(*again).text(), "a\nb");
  EXPECT_EQ(text_of(*moved).text(), "");
  EXPECT_EQ(documents.find(boost::urls::url(kB)), *again);
}

TEST(TextDocuments, SavesAndWillSaveWaitUntil) {
  const auto documents = TextDocuments::create_st();
  SignalLog log(documents);
  int handler_calls = 0;
  EXPECT_TRUE(
      documents.will_save_wait_until(boost::urls::url_view(kA), protocol::TextDocumentSaveReason::Manual)
          .empty());
  documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("text"), 0);
  log.take();
  documents.set_will_save_wait_until([&](const TextDocumentWillSaveEvent& event) {
    ++handler_calls;
    EXPECT_EQ(event.reason, protocol::TextDocumentSaveReason::FocusOut);
    return TextDocuments::TextEdits{protocol::TextEdit{{{0, 0}, {0, 0}}, std::pmr::string("// saved\n")}};
  });
  const auto edits =
      documents.will_save_wait_until(boost::urls::url_view(kA), protocol::TextDocumentSaveReason::FocusOut);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].new_text, "// saved\n");
  EXPECT_TRUE(
      documents.will_save_wait_until(boost::urls::url_view(kB), protocol::TextDocumentSaveReason::FocusOut)
          .empty());
  EXPECT_EQ(handler_calls, 1);
  documents.set_will_save_wait_until(nullptr);
  EXPECT_TRUE(
      documents.will_save_wait_until(boost::urls::url_view(kA), protocol::TextDocumentSaveReason::FocusOut)
          .empty());

  documents.will_save(boost::urls::url_view(kA), protocol::TextDocumentSaveReason::AfterDelay);
  documents.save(boost::urls::url_view(kA));
  documents.save(boost::urls::url_view(kB));
  EXPECT_EQ(log.take(), (Log{"will-save:2", "save:file:///w/a.sysml"}));
}

TEST(TextDocuments, VisitorsSeeEveryEntry) {
  const auto documents = TextDocuments::create_st();
  documents.open(boost::urls::url(kA), StringID("sysml"), std::pmr::string("a"), 0);
  documents.open(boost::urls::url(kB), StringID("kerml"), std::pmr::string("b"), 0);
  std::vector<std::string> texts;
  documents.visit_documents(
      [&](const shared_text_document_t& document) { texts.emplace_back(text_of(document).text()); });
  std::vector<std::string> pairs;
  documents.visit([&](const boost::urls::url& url, const shared_text_document_t& document) {
    pairs.push_back(std::string(url.buffer()) + "=" + std::string(text_of(document).text()));
  });
  std::sort(texts.begin(), texts.end());
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(pairs, (std::vector<std::string>{"file:///w/a.sysml=a", "file:///w/b.sysml=b"}));
}

// Threads open, change, move, close and read a few URLs at once; slots read the documents they are
// given. Every document in the registry sits under its own URL, and every line index matches its text.
TEST(TextDocumentsStress, ConcurrentOpenChangeMoveAndCloseStayConsistent) {
  const auto documents = TextDocuments::create_mt();
  std::atomic<int> changes{0};
  documents.on_change().connect([&](const TextDocumentChangeEvent& event) {
    const auto reader = event.document->lock_shared();
    EXPECT_EQ(testing::line_starts_of(*reader), testing::scan_line_starts(reader->text()));
    ++changes;
  });
  documents.on_move().connect([](const TextDocumentMoveEvent& event) {
    EXPECT_EQ(event.document->lock_shared()->url().buffer(), event.dst.buffer());
  });
  const std::vector<std::string> urls = {"file:///s/0.sysml", "file:///s/1.sysml", "file:///s/2.sysml",
                                         "file:///s/3.sysml"};
  constexpr int threads = 6;
  constexpr int rounds = 1500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < rounds; ++i) {
        const auto& url = urls[random() % urls.size()];
        const auto& other = urls[random() % urls.size()];
        switch (random() % 7) {
          case 0:
            documents.open(boost::urls::url(url), StringID("sysml"), std::pmr::string("part a;\r\npart b;\n"),
                           0);
            break;
          case 1:
            documents.change_content(boost::urls::url_view(url),
                                     std::vector<TextDocumentEditUtf16>{{"x\n", RangeUtf16{{1, 2}, {1, 2}}}});
            break;
          case 2:
            documents.move(boost::urls::url_view(url), boost::urls::url_view(other));
            break;
          case 3:
            documents.close(boost::urls::url_view(url));
            break;
          case 4:
            documents.find_or_open(
                boost::urls::url_view(url), StringID(random() % 2 == 0 ? "sysml" : "kerml"), [] {
                  return PartialTextDocumentData{0, std::pmr::string("package P;"), nullptr};
                });
            break;
          case 5:
            if (auto document = documents.find(boost::urls::url(url))) {
              const auto reader = (*document)->lock_shared();
              EXPECT_GE(reader->line_count(), 1u);
            }
            break;
          default:
            documents.visit([&](const boost::urls::url&, const shared_text_document_t& document) {
              EXPECT_NE(document, nullptr);
            });
            break;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_GT(changes.load(), 0);
  documents.visit([&](const boost::urls::url& url, const shared_text_document_t& document) {
    EXPECT_EQ(key_of(url.buffer()), key_of(document->lock_shared()->url().buffer()));
  });
}

}  // namespace
}  // namespace norvex
