#pragma once
// Completion for KerML and SysML: the typed layer over the language-neutral engine (model-type checks and
// a collector with the typed element and document) and `SysMLCompletion`, which offers the names of model
// elements at the cursor: the public members of `A` after `A::`, the members of the result type of `x`
// after `x.`, and elsewhere everything visible from the scopes around the cursor, innermost first,
// followed by the exported top-level names of every model document of the store. Names that are not basic
// names or are keywords are inserted quoted. Each item carries the key of its element so that its hover
// text can be fetched later.

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "basic_ide/features/completion.hpp"
#include "basic_parser/document_store.hpp"
#include "sysml.model/document.hpp"

namespace norvex::sysml {
class Element;
class Membership;
class Namespace;
}  // namespace norvex::sysml

namespace norvex::ide {

template <class Traits>
class Completion;

template <>
class Completion<sysml::SysMLTraits> : public BasicCompletion {
 public:
  // The untyped collector with the request's context in model types.
  struct Collector {
    BasicCompletion::Collector& base;
    const BasicCompletion::Context& context;
    const sysml::Element* element = nullptr;
    const SysMLDocument* document = nullptr;
    std::string_view prefix;
  };

 protected:
  // Check the model types of the context's element and document, then hand over to the typed slots.
  bool keyword_completions(BasicCompletion::Collector& collector, std::stop_token stop) final;
  bool reference_completions(BasicCompletion::Collector& collector, std::stop_token stop) final;

  // The keywords of the lookahead set, as the base engine offers them.
  virtual bool do_keyword_completions(Collector& collector, std::stop_token stop);
  virtual bool do_reference_completions(Collector& collector, std::stop_token stop) = 0;

 private:
  Collector typed(BasicCompletion::Collector& collector) const;
};

}  // namespace norvex::ide

namespace norvex::sysml::ide {

// One candidate: a membership and the element it makes a member.
struct MemberRecord {
  Types membership_type;
  Types element_type;
  const Element* membership;
  const Element* element;
};

// Which members of one visited scope are offered: those whose membership's visibility is at least the
// minimum (0 private, 1 protected, 2 public), whose element is no placeholder and not the excluded one.
struct ScopeAcceptor {
  const Namespace* scope = nullptr;
  const Element* excluded = nullptr;
  std::uint8_t min_visibility = 0;

  bool accepts(const Membership& membership, const Element& element) const;
};

class SysMLCompletion final : public ::norvex::ide::Completion<SysMLTraits> {
 public:
  SysMLCompletion(std::shared_ptr<Documents<BasicDocument>> documents, bool is_kerml,
                  std::uint64_t item_limit);
  ~SysMLCompletion() override;

  // The items of one member under its name and its short name, each filtered by the typed prefix and
  // quoted when needed; returns how many were accepted.
  std::size_t add_member_items(Collector& collector, const MemberRecord& member, std::uint64_t sort_index);

 protected:
  // Fills the documentation with the hover text of the element named by the item's data. Data of another
  // shape resolves to nothing; a "type" of 256 or more throws gsl::narrowing_error and a malformed "url"
  // the URL parser's error.
  void do_resolve(::norvex::ide::CompletionResolution& resolution, const boost::json::value& data,
                  std::span<const ::norvex::protocol::lsp::WorkspaceFolder> folders) override;
  bool do_reference_completions(Collector& collector, std::stop_token stop) override;

 private:
  // The request's running counts of the scope walk and the exported-names pass.
  struct Walk;

  // Offers the scope's members whose visibility is at least `min_visibility`; false when the walk must
  // end (item limit or stop).
  bool visit_scope(Collector& collector, Walk& walk, const ScopeAcceptor& acceptor, std::stop_token stop);
  // The exported names of every model document; false when the pass was cut short.
  bool exported_pass(Collector& collector, Walk& walk, std::stop_token stop);
  std::optional<const Namespace*> qualifier_scope(Collector& collector, tree_sitter::Node token);
  const Namespace* chain_scope(Collector& collector, tree_sitter::Node token);
  tree_sitter::TreeCursor& own_cursor(const tree_sitter::TreeCursor& main);

  std::shared_ptr<Documents<BasicDocument>> documents_;
  bool is_kerml_;
  std::uint64_t item_limit_;
  std::optional<tree_sitter::TreeCursor> cursor_;
  std::vector<basic_shared_document_t> collected_;
};

// The item data of an element: its document's URL and its element key ("type" and "index").
boost::json::value completion_item_data(const Element& element, boost::json::storage_ptr storage = {});

}  // namespace norvex::sysml::ide
