// Small combinators used by the rules of both grammars.

// A comma-separated list of one or more items. A surplus "," after the last item (also directly
// before the keyword that follows the list) is accepted as an UNEXPECTED node without a field.
function commaList($, item) {
  return seq(item, repeat(seq(',', item)), optional(alias(',', $.UNEXPECTED)));
}

module.exports = { commaList };
