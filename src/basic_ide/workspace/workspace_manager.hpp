#pragma once
// WorkspaceManager: the public face of the IDE workspace. It turns an editor's opens, edits, saves,
// closes and moves, and the file events of the workspace folders, into changes of the document store,
// the text registry and the tracked documents, each followed by a debounced build; `initialize` scans
// the workspace resources and folders and builds everything as the first version. Copies share one
// `WorkspaceManagerInternal`.
//
// A document that needs a build completes its open after the close delay (or at once when a request
// waits for it); a close is delayed the same way, so that closing one URL and opening another with the
// same text moves the document instead of dropping and rebuilding it. A close right after the open
// (within 2 ms) drops the document at once without signals.

#include <boost/url/url_view_base.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "basic_ide/workspace/workspace_manager_internal.hpp"
#include "core/result.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex::ide {

class WorkspaceManager {
 public:
  using Handle = DocumentHandleT;

  // Connects the pipeline's signals and initialises the features' execution reporter with the manager.
  WorkspaceManager(WorkspaceFeatures&& features, const WorkspaceOptions& options);

  // Opens (or finds) the document and its text; a document that needs a build is tracked and built.
  // A closing document with the same language and text is moved to the URL instead, when nothing else
  // is stored there. `std::invalid_argument` for an unregistered language, before anything changes.
  Handle open(TextDocumentData data, DocumentTier tier);
  Handle open(protocol::lsp::TextDocumentItem item, DocumentTier tier);

  // Records the edits (whole or ranged, in the encoding of the span) with the version and requests a
  // write. `std::bad_optional_access` when no document is stored at the URL.
  void change(const boost::urls::url_view_base& url, std::span<const TextDocumentEditUtf8> edits,
              std::optional<std::uint64_t> version);
  void change(const boost::urls::url_view_base& url, std::span<const TextDocumentEditUtf16> edits,
              std::optional<std::uint64_t> version);
  void change(const boost::urls::url_view_base& url, std::span<const TextDocumentEditUtf32> edits,
              std::optional<std::uint64_t> version);

  // The editor closed the document: it leaves the store when the lifecycle lets it go, the URL is a
  // virtual document's, or it is a project document outside the workspace folders. Returns the
  // document taken out of the store.
  std::optional<Handle> close(const protocol::lsp::TextDocumentIdentifier& identifier);
  std::optional<Handle> close(const boost::urls::url_view_base& url);
  // The file was deleted: the document leaves the store at once.
  std::optional<Handle> remove(const boost::urls::url_view_base& url);
  void save(const protocol::lsp::TextDocumentIdentifier& identifier);
  void save(const boost::urls::url_view_base& url);

  // The document at a "file" URL, read from disk when not stored yet (no build is requested). Complete
  // with nothing for other schemes; with the read failure when the file cannot be read.
  result<std::optional<Handle>> create(const boost::urls::url_view_base& url, StringID language,
                                       DocumentTier tier);
  // As `create` with tier `Project`, only for URLs inside the workspace folders.
  result<std::optional<Handle>> create_in_workspace(const boost::urls::url_view_base& url, StringID language);
  // Reads the stored document's file again and records its text when it differs.
  result<std::optional<Handle>> update_contents(const boost::urls::url_view_base& url);
  // Moves whatever document lies at `from` (and its text) to `to`; nothing when nothing is stored there.
  std::optional<Handle> move(const boost::urls::url_view_base& from, const boost::urls::url_view_base& to);

  // True while the editor has the document open (opened, not closing).
  bool is_open(const BasicDocument& document) const;
  result<std::optional<Handle>> get(const boost::urls::url_view_base& url, RequestLevel level);

  // Loads the resources and the workspace folders, then builds every stored document as the first
  // version; completes when that build has completed.
  result<void> initialize(std::stop_token stop = {});

  std::span<const WorkspaceFolder> workspace_folders() const;
  // Only when the parameters carry folders.
  void set_workspace_folders(const protocol::lsp::InitializeParams& params);
  void set_workspace_folders(std::span<const WorkspaceFolder> folders);
  const std::shared_ptr<TextDocuments>& text_documents() const;
  WorkspaceBuildOptions build_options() const;
  void set_build_options(const WorkspaceBuildOptions& options);
  std::chrono::milliseconds close_delay() const;
  // Empty: the default (100 ms).
  void set_close_delay(std::optional<std::chrono::milliseconds> delay);
  std::chrono::milliseconds write_delay() const;
  // Empty: the default (5 ms).
  void set_write_delay(std::optional<std::chrono::milliseconds> delay);
  void set_logger(std::shared_ptr<spdlog::logger> logger);

  std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> opened() const;
  std::shared_ptr<WorkspaceManagerInternal::MovedSignal> moved() const;
  std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> closed() const;
  std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> removed() const;

  const std::shared_ptr<WorkspaceManagerInternal>& internal() const noexcept { return impl_; }

 private:
  std::shared_ptr<WorkspaceManagerInternal> impl_;
};

}  // namespace norvex::ide
