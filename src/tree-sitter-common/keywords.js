// Keyword machinery: keywords are anonymous tokens captured by the word token NAME, and every
// keyword is reserved, so a word spelled like a keyword is always that keyword wherever a name may
// stand. A keyword is written as a name only in quoted form.

// The reserved-word declaration for a grammar's keyword list: one global set holding all of them.
function reservedWords(keywords) {
  return { global: _ => keywords.slice() };
}

// Checks that a grammar's keyword list has no duplicates and only lower-case words, so that a
// mistake in the list fails generation instead of silently changing the reserved set.
function checkKeywords(keywords) {
  const seen = new Set();
  for (const keyword of keywords) {
    if (!/^[a-z]+$/.test(keyword)) throw new Error(`keyword '${keyword}' is not a lower-case word`);
    if (seen.has(keyword)) throw new Error(`keyword '${keyword}' is listed twice`);
    seen.add(keyword);
  }
  return keywords;
}

module.exports = { reservedWords, checkKeywords };
