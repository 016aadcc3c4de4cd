#!/usr/bin/env python3
"""Writes a libFuzzer dictionary of the literal tokens of tree-sitter grammars.

Every string literal of the given grammar.json files (keywords, operators, punctuation) becomes one
`"token"` line, sorted and without repeats, so that mutations insert whole tokens of the languages.

Usage: generate_fuzz_dictionary.py --output FILE GRAMMAR_JSON...
The output is rewritten only when its content changes.
"""

import argparse
import json
import pathlib


def literals(node, found):
    if isinstance(node, dict):
        if node.get("type") == "STRING" and node.get("value"):
            found.add(node["value"])
        for value in node.values():
            literals(value, found)
    elif isinstance(node, list):
        for value in node:
            literals(value, found)


def escape(token):
    out = []
    for byte in token.encode("utf-8"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\x%02X" % byte)
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("grammars", nargs="+")
    args = parser.parse_args()
    found = set()
    for path in args.grammars:
        with open(path, encoding="utf-8") as handle:
            literals(json.load(handle)["rules"], found)
    text = "".join('"%s"\n' % escape(token) for token in sorted(found))
    output = pathlib.Path(args.output)
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
