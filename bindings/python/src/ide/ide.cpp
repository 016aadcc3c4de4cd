// The submodule `ide` and its `ide.lsp`.
#include "binders.hpp"
#include "ide/semantic_tokens/binders.hpp"

namespace norvex::py {

void bind_ide(nb::module_& ide) {
  nb::module_ lsp = ide.def_submodule("lsp", "LSP structures and types.");
  bind_lsp(lsp);
}

}  // namespace norvex::py
