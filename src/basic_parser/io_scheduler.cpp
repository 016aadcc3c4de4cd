#include "basic_parser/io_scheduler.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <cstdio>
#include <string_view>

#include "basic_parser/detail/text_loading.hpp"
#include "core/contract.hpp"
#include "fs/paths.hpp"
#include "languageserver.documents/text_documents.hpp"

namespace norvex {

namespace {

// The percent-decoded path of a document URL; text that does not decode is kept as it is.
std::string decoded_path(const boost::urls::url_view_base& url) {
  const std::string_view encoded = fs::url_path_view(url);
  if (auto text = boost::urls::make_pct_string_view(encoded)) {
    return text->decode();
  }
  return std::string(encoded);
}

// The file layer's messages end in the offending paths, each as " [\"...\"]"; two empty ones say
// nothing.
std::string_view without_empty_paths(std::string_view message) {
  constexpr std::string_view suffix = R"( [""] [""])";
  if (message.ends_with(suffix)) {
    message.remove_suffix(suffix.size());
  }
  return message;
}

IOScheduler::error_callback_type logging_error_callback() {
  return [logger = spdlog::default_logger()](const boost::urls::url_view_base& url,
                                             const std::exception& error, IOScheduler::CallbackData) {
    const std::string path = decoded_path(url);
    const std::string_view message = without_empty_paths(error.what());
    if (logger) {
      logger->error("Loading {} failed with: {}", path, message);
    } else {
      fmt::print(stderr, "Loading {} failed with: {}\n", path, message);
    }
  };
}

}  // namespace

IOScheduler::State::State(completion_callback_type completion, error_callback_type on_error)
    : completion(std::move(completion)),
      on_error(on_error ? std::move(on_error) : logging_error_callback()) {}

void IOScheduler::State::notify_completed(const shared_text_document_t& document, CallbackData data) const {
  if (completion) {
    completion(document, data);
  }
}

void IOScheduler::State::notify_failed(const boost::urls::url_view_base& url, const std::exception& error,
                                       CallbackData data) {
  failures.fetch_add(1);
  on_error(url, error, data);
}

const std::shared_ptr<const fs::PathHandle>& IOScheduler::empty_path_handle() {
  return detail::current_directory_handle();
}

std::size_t IOScheduler::failure_count() const { return state_->failures.load(); }

void IOScheduler::schedule(std::filesystem::path&& path, Options&& options) {
  path = detail::absolute_path(std::move(path));
  auto url = detail::file_url(path);
  schedule(std::move(url), std::shared_ptr<const fs::PathHandle>(empty_path_handle()), std::move(path),
           std::move(options));
}

void IOScheduler::schedule(std::shared_ptr<const fs::PathHandle>&& base, std::filesystem::path&& path,
                           Options&& options, const std::optional<fs::PathView>& root) {
  if (!base) {
    base = empty_path_handle();
  }
  auto url = detail::file_url(detail::path_under(*base, path, root));
  schedule(std::move(url), std::move(base), std::move(path), std::move(options));
}

// 64-byte aligned, with the count of running loads on a cache line of its own: every load changes it.
struct alignas(64) EagerIOScheduler::State : IOScheduler::State {
  State(detail::TextOutput output, completion_callback_type completion)
      : IOScheduler::State(std::move(completion), {}), output(std::move(output)) {}

  alignas(64) std::atomic<std::uint64_t> pending{0};
  alignas(64) detail::TextOutput output;
};

struct EagerIOScheduler::Impl {
  // Reads the file, or gives the text scheduled in memory.
  struct FileLoader {
    std::shared_ptr<const fs::PathHandle> base;
    std::filesystem::path path;
  };
  using Loader = std::variant<FileLoader, std::pmr::string>;

  static State& state(const EagerIOScheduler& self) {
    NORVEX_POSTCONDITION(self.state_);
    return static_cast<State&>(*self.state_);
  }

  static void assert_callback(const completion_callback_type& callback) {
    NORVEX_PRECONDITION(callback, "Empty callback makes no sense without TextDocuments output!");
  }

  static void schedule(EagerIOScheduler& self, boost::urls::url&& url, Loader&& loader, Options&& options) {
    UrlKeyBuffer key;
    write_url_key(key, url);
    const std::string_view key_text(key.data(), key.size());
    if (self.scheduled_.contains(key_text)) {
      return;
    }
    self.scheduled_.emplace(key_text);
    const std::size_t index = self.scheduled_.size() - 1;
    State& shared = state(self);
    // Counted before the task exists, so a `wait` right after this call sees the load.
    shared.pending.fetch_add(1);
    try {
      self.executor_.silent_async([state = std::static_pointer_cast<State>(self.state_), index,
                                   url = std::move(url), options = std::move(options),
                                   loader = std::move(loader)]() mutable {
        load(*state, index, std::move(url), options, std::move(loader));
      });
    } catch (...) {
      shared.pending.fetch_sub(1);
      throw;
    }
  }

  static shared_text_document_t make_text_document(const State& state, boost::urls::url&& url,
                                                   const Options& options, Loader&& loader) {
    std::pmr::string text = std::visit(
        [](auto& source) -> std::pmr::string {
          if constexpr (std::is_same_v<std::decay_t<decltype(source)>, FileLoader>) {
            return detail::read_text_file(*source.base, source.path);
          } else {
            return std::move(source);
          }
        },
        loader);
    return detail::make_loaded_text_document(state.output, std::move(url), options.language, std::move(text));
  }

  static void load(State& state, std::size_t index, boost::urls::url&& url, const Options& options,
                   Loader&& loader) {
    // Every way out of the load ends it, after its callbacks have returned.
    struct Finish {
      State& state;
      ~Finish() { state.pending.fetch_sub(1); }
    } finish{state};

    // The URL moves into the document; failures still need its text.
    fmt::basic_memory_buffer<char, 500> url_text;
    url_text.append(url.buffer());
    const CallbackData data{index, options.tier};
    shared_text_document_t document;
    try {
      document = make_text_document(state, std::move(url), options, std::move(loader));
    } catch (const std::exception& error) {
      state.notify_failed(boost::urls::url_view(std::string_view(url_text.data(), url_text.size())), error,
                          data);
      return;
    } catch (...) {
      state.notify_failed(boost::urls::url_view(std::string_view(url_text.data(), url_text.size())),
                          std::runtime_error("unknown exception"), data);
      return;
    }
    state.notify_completed(document, data);
  }
};

EagerIOScheduler::EagerIOScheduler(Executor executor, std::shared_ptr<TextDocuments> documents,
                                   completion_callback_type callback)
    : IOScheduler(nullptr), executor_(std::move(executor)) {
  NORVEX_PRECONDITION(documents != nullptr, "a scheduler's registry must exist");
  state_ = std::make_shared<State>(detail::TextOutput(std::in_place_index<0>, std::move(documents)),
                                   std::move(callback));
}

EagerIOScheduler::EagerIOScheduler(Executor executor, bool multithreaded, completion_callback_type callback)
    : IOScheduler(nullptr), executor_(std::move(executor)) {
  Impl::assert_callback(callback);
  state_ =
      std::make_shared<State>(detail::TextOutput(std::in_place_index<1>, multithreaded), std::move(callback));
}

EagerIOScheduler::~EagerIOScheduler() = default;
EagerIOScheduler::EagerIOScheduler(EagerIOScheduler&&) noexcept = default;
EagerIOScheduler& EagerIOScheduler::operator=(EagerIOScheduler&&) noexcept = default;

void EagerIOScheduler::schedule(boost::urls::url&& url, std::shared_ptr<const fs::PathHandle>&& base,
                                std::filesystem::path&& path, Options&& options) {
  if (!base) {
    base = empty_path_handle();
  }
  Impl::schedule(*this, std::move(url), Impl::Loader(Impl::FileLoader{std::move(base), std::move(path)}),
                 std::move(options));
}

void EagerIOScheduler::schedule_contents(boost::urls::url&& url, std::pmr::string&& contents,
                                         Options&& options) {
  Impl::schedule(*this, std::move(url), Impl::Loader(std::move(contents)), std::move(options));
}

void EagerIOScheduler::wait() const {
  State& state = Impl::state(*this);
  if (state.pending.load() == 0) {
    return;
  }
  auto finished = [&state] { return state.pending.load() == 0; };
  if (executor_.this_worker_id()) {
    executor_.corun_until(finished);
    return;
  }
  // A relay on a worker co-runs until the loads are done; this thread sleeps on its flag, which the
  // relay shares so that setting it never touches this frame.
  auto flag = std::make_shared<std::atomic<std::uint32_t>>(0);
  executor_.silent_async([this, flag, finished] {
    executor_.corun_until(finished);
    flag->store(1);
    flag->notify_all();
  });
  while (flag->load() == 0) {
    flag->wait(0);
  }
}

MaybeFuture<void> EagerIOScheduler::get_future() const {
  if (Impl::state(*this).pending.load() == 0) {
    return {};
  }
  return MaybeFuture<void>(executor_.async([this] { wait(); }));
}

}  // namespace norvex
