#include "viz/model_graph.hpp"

#include <vector>

#include "core/contract.hpp"

namespace norvex::sysml::viz {

Graph::Graph() : doc_(), printer_(ModelPrinter::sysml(ModelPrinter::default_options())) {}

void Graph::clear() {
  NORVEX_PRECONDITION(!printer_.is_bound(), "Cannot clear a graph while a transformation prints into it");
  BasicGraph::clear();
  // Nothing refers to the commands any more: without this a long-lived graph would keep every
  // declaration printed by every transformation it ever held.
  doc_.clear();
}

std::size_t Graph::command_count() const noexcept { return doc_.data().commands.size(); }

namespace {

bool has_valid_handle(const pprinter::Doc& doc, const std::optional<pprinter::CommandHandle>& handle) {
  return !handle || doc.is_valid(*handle);
}

}  // namespace

void Graph::check_invariants() const {
  const auto& node_ids = nodes().entities();
  const auto* attributes = nodes().storage<NodeAttributes>();
  const auto* children = nodes().storage<Children>();
  const auto* parents = nodes().storage<Parent>();
  std::size_t listed = 0;
  for (Node node : node_ids.each()) {
    NORVEX_POSTCONDITION(attributes != nullptr && attributes->contains(node), "{} has no attributes", node);
    const Children* list = children != nullptr ? children->try_get(node) : nullptr;
    if (list == nullptr) continue;
    for (Node child : list->nodes) {
      const Parent* parent = parents != nullptr ? parents->try_get(child) : nullptr;
      NORVEX_POSTCONDITION(node_ids.valid(child) && parent != nullptr && parent->node == node,
                           "{} lists {} whose parent differs", node, child);
      ++listed;
    }
  }
  // Every child has exactly one parent, so a child listed twice would make the lists longer.
  NORVEX_POSTCONDITION(listed == (parents != nullptr ? parents->size() : 0),
                       "{} listed children against {} parents", listed,
                       parents != nullptr ? parents->size() : 0);

  const auto* edge_attributes = edges().storage<EdgeAttributes>();
  const auto* binary = edges().storage<BinaryEdge>();
  const auto* nary = edges().storage<NaryEdge>();
  for (Edge edge : edges().entities().each()) {
    NORVEX_POSTCONDITION(edge_attributes != nullptr && edge_attributes->contains(edge),
                         "{} has no attributes", edge);
    const BinaryEdge* two = binary != nullptr ? binary->try_get(edge) : nullptr;
    const NaryEdge* many = nary != nullptr ? nary->try_get(edge) : nullptr;
    NORVEX_POSTCONDITION((two == nullptr) != (many == nullptr), "{} needs exactly one kind of ends", edge);
    if (two != nullptr) {
      NORVEX_POSTCONDITION(node_ids.valid(two->source) && node_ids.valid(two->target), "{} ends outside",
                           edge);
    } else {
      NORVEX_POSTCONDITION(!many->sources.empty() && !many->targets.empty(), "{} lacks an end", edge);
      for (Node end : many->sources) NORVEX_POSTCONDITION(node_ids.valid(end), "{} ends outside", edge);
      for (Node end : many->targets) NORVEX_POSTCONDITION(node_ids.valid(end), "{} ends outside", edge);
      NORVEX_POSTCONDITION(!many->node || node_ids.valid(*many->node), "{} joins a dead node", edge);
    }
  }

  const auto check_declarations = [&](const auto* declarations) {
    if (declarations == nullptr) return;
    for (std::size_t i = 0; i < declarations->size(); ++i) {
      const TypeDecl& decl = declarations->at_position(i);
      NORVEX_POSTCONDITION(has_valid_handle(doc_, decl.heritage) && has_valid_handle(doc_, decl.extra) &&
                           has_valid_handle(doc_, decl.value));
    }
  };
  check_declarations(nodes().storage<TypeDecl>());
  check_declarations(edges().storage<TypeDecl>());
  if (const auto* notes = nodes().storage<Note>()) {
    for (std::size_t i = 0; i < notes->size(); ++i) {
      if (const auto* metadata = std::get_if<MetadataNote>(&notes->at_position(i))) {
        for (const MetadataRow& row : metadata->rows) NORVEX_POSTCONDITION(doc_.is_valid(row.value));
      }
    }
  }
}

}  // namespace norvex::sysml::viz
