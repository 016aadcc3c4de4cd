// Tokens shared by the KerML and SysML grammars. The lexer is context-aware: a token is only a
// candidate where the parse state accepts it, and the longest match wins.

// Characters that end a line for notes and quoted names: LF, CR, LINE SEPARATOR, PARAGRAPH SEPARATOR.
// NUL is excluded everywhere so that the end of input never becomes part of a token.
const lexicalRules = {
  // One or more of TAB, LF, VT, FF, CR and SPACE; no other white space is accepted.
  _WHITE_SPACE: _ => /[\t\n\x0B\x0C\r ]+/,

  // A basic name is ASCII only. In a quoted name a backslash is both an ordinary character and
  // the start of an escape, so an escaped quote may either close or continue the name; the
  // longest match decides. Escapes are checked by the builders, not here.
  NAME: _ => token(choice(
    /[A-Za-z_][A-Za-z0-9_]*/,
    seq("'", repeat(choice(/[^'\x00\n\r\u2028\u2029]/, /\\[^\x00\n]/)), "'"),
  )),

  DECIMAL_VALUE: _ => /[0-9]+/,

  // A real never ends in "." and never has a bare exponent letter.
  REAL_VALUE: _ => token(choice(
    seq(/[0-9]*/, '.', /[0-9]+/, optional(/[eE][+-]?[0-9]+/)),
    seq(/[0-9]+/, /[eE][+-]?[0-9]+/),
  )),

  // Strings may span lines; a backslash escapes any character but NUL.
  STRING_VALUE: _ => token(seq('"', repeat(choice(/[^"\x00]/, /\\[^\x00]/)), '"')),

  // Runs to the first "*/" after the opening "/*"; not an extra, so "/" stays division in expressions.
  REGULAR_COMMENT: _ => token(seq('/*', /[^*\x00]*\*+([^/*\x00][^*\x00]*\*+)*/, '/')),

  // A note that starts with "//*" is a multi-line note; when it is never closed the lexer falls
  // back to the two characters "//" as an empty single-line note.
  SINGLE_LINE_NOTE: _ => token(seq('//', optional(seq(/[^*\x00\n\r\u2028\u2029]/, /[^\x00\n\r\u2028\u2029]*/)))),
  MULTILINE_NOTE: _ => token(seq('//*', /[^*\x00]*\*+([^/*\x00][^*\x00]*\*+)*/, '/')),
};

const extras = $ => [$._WHITE_SPACE, $.SINGLE_LINE_NOTE, $.MULTILINE_NOTE];

module.exports = { lexicalRules, extras };
