// Small combinators used by the rules of both grammars.

// A comma-separated list of one or more items. A surplus "," after the last item (also directly
// before the keyword that follows the list) is accepted as an UNEXPECTED node without a field.
function commaList($, item) {
  return seq(item, repeat(seq(',', item)), optional(alias(',', $.UNEXPECTED)));
}

// The same list without the error-tolerant trailing comma, for lists that a "," may legally follow.
function strictCommaList(item) {
  return seq(item, repeat(seq(',', item)));
}

// A relationship operator written with one token or with a keyword pair.
function operator(symbol, ...words) {
  return words.length === 0 ? symbol : choice(symbol, seq(...words));
}

module.exports = { commaList, strictCommaList, operator };
