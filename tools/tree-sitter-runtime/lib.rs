// Unused: this crate exists only so that cargo fetches the tree-sitter runtime sources.
