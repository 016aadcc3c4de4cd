// The submodule `ide` and its `ide.lsp`.
#include "binders.hpp"

namespace norvex::py {

// The semantic-token types of the language features register into `ide.lsp` once they exist.
void bind_ide(nb::module_& ide) { ide.def_submodule("lsp", "LSP structures and types."); }

}  // namespace norvex::py
