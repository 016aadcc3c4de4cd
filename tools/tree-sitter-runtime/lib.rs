// Unused: this crate exists only so that cargo fetches the C sources of the tree-sitter runtime and of
// mimalloc.
