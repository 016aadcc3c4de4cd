#include "sysml.ide/formatting.hpp"

#include <span>
#include <vector>

#include "core/contract.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.ide/generated/format_children.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/membership.hpp"

namespace norvex::sysml::ide {

namespace {

using ::norvex::ide::ChildGroup;
using ::norvex::ide::ChildPosition;
using ::norvex::ide::PrintRequest;

// Elements are nodes by single inheritance, so a list of element pointers is a list of node pointers.
std::span<const BasicAstNode* const> as_nodes(std::span<Element* const> elements) {
  return {reinterpret_cast<const BasicAstNode* const*>(elements.data()), elements.size()};
}

const Element& element_of(const BasicAstNode& node) { return static_cast<const Element&>(node); }

bool is_implied_relationship(const Element& element) {
  const auto* relationship = element.try_cast<Relationship>();
  return relationship != nullptr && relationship->is_implied();
}

class SysMLFormatter final : public ::norvex::ide::Formatter<SysMLTraits> {
 public:
  SysMLFormatter(PrintMode mode, const FormatterSettings& settings)
      : printer_(ModelPrinter::for_ide(settings, mode)) {}

 protected:
  pprinter::CommandRef<> do_print(const PrintRequest& request, const Node& node) override {
    const Element& element = element_of(node);
    ModelPrinterContext ctx =
        printer_.bind(request.doc, request.text != nullptr ? request.text->text() : std::string_view());
    // Verbatim under the pragma, else printed, then with its notes around it: the printer's own child.
    if (!request.run) return print_child(element, ctx);

    pprinter::Doc& doc = ctx.doc();
    const bool sequenced = printer_.mode() == PrintMode::SysML;
    MemberSequence sequence;
    const Element* previous = nullptr;
    // Bodies print their members without the implied ones; so does a run of them.
    visit_children(element, ChildPosition{0, 0}, request.run->first, [&](const Element& child) {
      if (is_implied_relationship(child)) return;
      if (sequenced) sequence.feed(child, ctx);
      previous = &child;
    });
    visit_children(element, request.run->first, request.run->end, [&](const Element& child) {
      if (is_implied_relationship(child)) return;
      pprinter::CommandRef<> printed = print_child(child, ctx, previous);
      if (sequenced) printed = sequence.pass(child, printed, ctx);
      printed_.push_back(printed);
      previous = &child;
    });
    if (sequenced) {
      if (const auto held = sequence.flush(ctx)) printed_.push_back(*held);
    }
    const pprinter::CommandRef<> joined =
        sequenced ? doc.concat(printed_) : doc.join(printed_, doc.hardline());
    printed_.clear();
    return joined;
  }

  std::optional<ChildGroup> do_children(const Node& node, std::uint32_t group) override {
    return format_children_of(element_of(node), group);
  }

 private:
  // The children from `first` up to, not including, `end`, group by group.
  template <class Visit>
  void visit_children(const Element& element, ChildPosition first, ChildPosition end, Visit&& visit) {
    for (std::uint32_t number = first.chunk; number <= end.chunk; ++number) {
      if (number == end.chunk && end.node == 0) break;
      const ChildGroup group = do_children(static_cast<const Node&>(element), number).value();
      const std::uint32_t from = number == first.chunk ? first.node : 0;
      std::uint32_t size = 1;
      if (const auto* list = std::get_if<std::span<const BasicAstNode* const>>(&group))
        size = static_cast<std::uint32_t>(list->size());
      const std::uint32_t to = number == end.chunk ? end.node : size;
      NORVEX_PRECONDITION(from <= size && to <= size, "a child position beyond its group: {}..{} of {}", from,
                          to, size);
      for (std::uint32_t index = from; index < to; ++index) {
        const BasicAstNode* child = std::holds_alternative<const BasicAstNode*>(group)
                                        ? std::get<const BasicAstNode*>(group)
                                        : std::get<std::span<const BasicAstNode* const>>(group)[index];
        visit(element_of(*child));
      }
    }
  }

  ModelPrinter printer_;
  std::vector<pprinter::CommandRef<>> printed_;
};

}  // namespace

std::optional<ChildGroup> format_children_of(const Element& node, std::uint32_t group) {
  const Element* element = &node;
  if (const auto* owning = node.try_cast<OwningMembership>()) {
    if (Element* owned =
            static_cast<const Membership&>(static_cast<const Element&>(*owning)).owned_member_element())
      element = owned;
  }
  const auto kind = detail::format_children_entries.at(static_cast<std::size_t>(element->type_id()));
  using detail::FormatChildren;
  switch (kind) {
    case FormatChildren::None:
    case FormatChildren::RelationshipWithoutList:
      return std::nullopt;
    case FormatChildren::Namespace:
      if (group == 0) return as_nodes(body_members(*element));
      if (group == 1) {
        if (const Relationship* result = body_elements_of(*element))
          return static_cast<const BasicAstNode*>(static_cast<const Element*>(result));
      }
      return std::nullopt;
    case FormatChildren::Relationship: {
      if (group != 0) return std::nullopt;
      const auto members = body_members(*element);
      if (members.empty()) return std::nullopt;
      return as_nodes(members);
    }
  }
  return std::nullopt;
}

std::unique_ptr<::norvex::ide::BasicFormatter> make_formatter(PrintMode mode,
                                                              const FormatterSettings& settings) {
  return std::make_unique<SysMLFormatter>(mode, settings);
}

}  // namespace norvex::sysml::ide
