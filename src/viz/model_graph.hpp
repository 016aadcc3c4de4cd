#pragma once
// The graph of a model: `Graph`, the graph store with the command document into which declarations and
// values shown in labels are printed and the model printer that every transformation into the graph
// binds to that document; `check_invariants`, the contract checks of what a completed transformation
// leaves behind.

#include <cstddef>

#include "pprinter/doc.hpp"
#include "sysml.printer/model_printer.hpp"
#include "viz/graph.hpp"
#include "viz/model_components.hpp"

namespace norvex::sysml::viz {

// Nodes and edges with their components, the document their commands live in and the printer that
// writes them. One thread at a time; one transformation at a time (the printer serves one print).
class Graph : public norvex::viz::BasicGraph {
 public:
  // An empty graph: empty registries and document, a printer of the SysML keyword set with default
  // options.
  Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  pprinter::Doc& doc() noexcept { return doc_; }
  const pprinter::Doc& doc() const noexcept { return doc_; }
  ModelPrinter& printer() noexcept { return printer_; }

  // Empties both registries and the command document, so that a graph that is cleared and filled again
  // holds only what the new transformations printed. Refused while a transformation prints into it.
  void clear();

  // The number of commands the document holds (for its growth across transformations).
  std::size_t command_count() const noexcept;

  // Checks, as contracts, what every completed transformation leaves: parent and children agree, every
  // node with children or a parent has attributes, every edge has attributes and exactly one kind of
  // ends, all of them live nodes, and every printed handle is valid in the document.
  void check_invariants() const;

 private:
  pprinter::Doc doc_;
  ModelPrinter printer_;
};

}  // namespace norvex::sysml::viz
