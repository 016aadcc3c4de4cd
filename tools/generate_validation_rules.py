#!/usr/bin/env python3
"""Generates the validation rule catalogue from src/sysml.validation/rules.toml.

Reads the rule catalogue and the metaclass list (src/sysml.model/metaclasses.json) and writes
(headers under --include-dir, sources under --source-dir):
  sysml.validation/generated/rules.hpp       the rule structs: code accessors, info builders, the checks'
                                             signatures, message constants, the options they carry, the
                                             state a rule keeps for one walk of a document (`walk_state`);
                                             the message constants of the shared check routines
  sysml.validation/generated/node_walks.hpp  per distinct (bound, excluded) metaclass set: the 175-character
                                             node mask and the ascending list of concrete metaclasses walked
  rule_infos_<k>.cpp                         the info builders and their docstrings, in units
  rule_adapters_<k>.cpp                      the registration step of every checked rule, which instantiates
                                             its adapter and both of its walks, in units
  rule_registration.cpp                      register_kerml_rules, register_sysml_rules and the catalogue table

A rule is registered only once its check exists (`checked = true`); every rule has its info builder.
Files are rewritten only when their content changes, so an unchanged catalogue rebuilds nothing.
"""

import argparse
import os
import re
import sys
import tomllib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

HEADER = ("// Generated from src/sysml.validation/rules.toml by tools/generate_validation_rules.py; "
          "do not edit.\n")
LANGUAGES = ("kerml", "sysml")
SEVERITIES = {"error": "error", "warning": "warning", "information": "information", "hint": "hint"}
TIMINGS = ("OnType", "OnSave", "Manual", "Never")
OPTION_KINDS = ("bool", "severity")
DOCS_DELIMITER = "docs"
DEFAULT_DOCS_INDENT = 8
# Members every rule struct declares; messages, accessors and options must not take these names.
RESERVED_MEMBERS = {"code", "info", "node_type", "excluded_types", "walk_state"}
IDENTIFIER = re.compile(r"[a-z_][a-z0-9_]*")
KEBAB = re.compile(r"[a-z][a-z0-9]*(-[a-z0-9]+)*")
STRUCT = re.compile(r"[A-Z][A-Za-z0-9]*")


class DataError(Exception):
    pass


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def placeholder_count(text):
    """The number of replacement fields of a format string; "{{" and "}}" are literal braces."""
    count, i = 0, 0
    while i < len(text):
        c = text[i]
        if c == "{":
            if text.startswith("{{", i):
                i += 2
                continue
            end = text.find("}", i)
            if end < 0:
                raise DataError(f"unclosed replacement field in {text!r}")
            count += 1
            i = end + 1
            continue
        if c == "}":
            if text.startswith("}}", i):
                i += 2
                continue
            raise DataError(f"unmatched '}}' in {text!r}")
        i += 1
    return count


def node_set(mcs, by_name, bound, excluded):
    """The identifiers a rule sees: every bound metaclass with its subtypes, less the subtrees of the
    excluded metaclasses; a metaclass that is itself bound stays even when an excluded subtree holds it."""
    ids = set()
    for name in bound:
        ids |= set(by_name[name]["subtypes"])
    bound_ids = {by_name[name]["id"] for name in bound}
    for name in excluded:
        ids -= set(by_name[name]["subtypes"]) - bound_ids
    walked = [i for i in sorted(ids) if not mcs[i]["abstract"]]
    return ids, walked


def check_messages(owner, messages):
    names = set()
    for m in messages:
        name = m.get("name", "")
        if not IDENTIFIER.fullmatch(name) or name in RESERVED_MEMBERS:
            raise DataError(f"{owner}: invalid message name {name!r}")
        if name in names:
            raise DataError(f"{owner}: duplicate message {name}")
        names.add(name)
        args = m.get("args", [])
        if not isinstance(m.get("text"), str) or not m["text"]:
            raise DataError(f"{owner}.{name}: empty message text")
        count = placeholder_count(m["text"])
        if count != len(args):
            raise DataError(f"{owner}.{name}: {count} placeholders but {len(args)} arguments")
        if any(c in m["text"] for c in "\n\r\t"):
            raise DataError(f"{owner}.{name}: messages are one line")
    return names


def check_docs(owner, docs):
    if not isinstance(docs, str) or not docs.strip():
        raise DataError(f"{owner}: missing docs")
    if not docs.lstrip("\n").startswith("This checks that"):
        raise DataError(f"{owner}: docs must begin with \"This checks that\"")
    if f"){DOCS_DELIMITER}\"" in docs:
        raise DataError(f"{owner}: docs contain the raw-string delimiter")


def load(rules_path, metaclasses_path):
    model = metaclasses.load(metaclasses_path)
    mcs, by_name = model["metaclasses"], model["by_name"]
    with open(rules_path, "rb") as f:
        data = tomllib.load(f)
    defaults = data.get("defaults", {})
    source = defaults.get("source")
    if not source:
        raise DataError("[defaults] needs the source of every rule")
    routines = data.get("routine", [])
    routine_names = set()
    for r in routines:
        if not IDENTIFIER.fullmatch(r.get("name", "")) or r["name"] in routine_names:
            raise DataError(f"invalid or duplicate routine {r.get('name')!r}")
        routine_names.add(r["name"])
        check_messages(r["name"], r.get("messages", []))
    rules = data.get("rule", [])
    structs, codes = set(), set()
    seen_sysml = False
    walks = {}
    for number, rule in enumerate(rules, 1):
        struct = rule.get("struct", "")
        if not STRUCT.fullmatch(struct):
            raise DataError(f"rule {number}: invalid struct name {struct!r}")
        if struct in structs:
            raise DataError(f"duplicate rule {struct}")
        structs.add(struct)
        rule["number"] = number
        if rule.get("language") not in LANGUAGES:
            raise DataError(f"{struct}: language must be one of {LANGUAGES}")
        if rule["language"] == "sysml":
            seen_sysml = True
        elif seen_sysml:
            raise DataError(f"{struct}: KerML rules are registered before every SysML rule")
        if rule.get("type_rule") and rule["language"] != "kerml":
            raise DataError(f"{struct}: only KerML rules are type rules")
        rule["severity"] = rule.get("severity", defaults.get("severity", "error"))
        rule["timing"] = rule.get("timing", defaults.get("timing", "OnType"))
        if rule["severity"] not in SEVERITIES:
            raise DataError(f"{struct}: unknown severity {rule['severity']}")
        if rule["timing"] not in TIMINGS:
            raise DataError(f"{struct}: unknown timing {rule['timing']}")
        if not isinstance(rule.get("checked"), bool):
            raise DataError(f"{struct}: checked must be true or false")
        rule_codes = [rule.get("code", "")] + [r.get("code", "") for r in rule.get("related", [])]
        for code in rule_codes:
            if not KEBAB.fullmatch(code):
                raise DataError(f"{struct}: invalid code {code!r}")
            if code in codes:
                raise DataError(f"{struct}: code {code} is already taken")
            codes.add(code)
        members = check_messages(struct, rule.get("messages", []))
        for related in rule.get("related", []):
            accessor = related.get("accessor", "")
            if not IDENTIFIER.fullmatch(accessor) or accessor in RESERVED_MEMBERS or accessor in members:
                raise DataError(f"{struct}: invalid or duplicate accessor {accessor!r}")
            members.add(accessor)
            check_docs(f"{struct} {related['code']}", related.get("docs"))
        check_docs(struct, rule.get("docs"))
        option = rule.get("option")
        if option is not None:
            if option.get("kind") not in OPTION_KINDS:
                raise DataError(f"{struct}: option kind must be one of {OPTION_KINDS}")
            if not IDENTIFIER.fullmatch(option.get("field", "")):
                raise DataError(f"{struct}: option needs the LintOptions field it comes from")
            member = option.get("member", "")
            if not IDENTIFIER.fullmatch(member) or member in RESERVED_MEMBERS or member in members:
                raise DataError(f"{struct}: invalid option member {member!r}")
        bound = rule.get("bound")
        excluded = rule.get("excluded", [])
        if not isinstance(bound, list):
            raise DataError(f"{struct}: bound must list metaclasses")
        for name in bound + excluded:
            if name not in by_name:
                raise DataError(f"{struct}: unknown metaclass {name}")
        walk_state = rule.get("walk_state")
        if walk_state is not None and not STRUCT.fullmatch(walk_state):
            raise DataError(f"{struct}: invalid walk state {walk_state!r}")
        if rule.get("document"):
            if bound or excluded or "walked" in rule or walk_state is not None:
                raise DataError(f"{struct}: a document rule has no metaclasses and no walk state")
            rule["walk"] = None
            continue
        if not bound:
            raise DataError(f"{struct}: an element rule needs its bound metaclasses")
        if len(set(bound)) != len(bound) or len(set(excluded)) != len(excluded):
            raise DataError(f"{struct}: repeated metaclass")
        ids, walked = node_set(mcs, by_name, bound, excluded)
        if rule.get("walked") != len(walked):
            raise DataError(f"{struct}: walks {len(walked)} metaclasses, the catalogue says {rule.get('walked')}")
        key = (tuple(bound), tuple(excluded))
        walks.setdefault(key, {"bound": bound, "excluded": excluded, "mask": metaclasses.mask(ids, len(mcs)), "walked": walked})
        rule["walk"] = walks[key]
    data["rules"] = rules
    data["routines"] = routines
    data["walks"] = list(walks.values())
    data["metaclasses"] = mcs
    data["source"] = source
    return data


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render_docs(text, indent):
    """The docstring as the rule stores it: a leading newline, every non-empty line indented, a newline
    and six spaces at the end."""
    lines = text.strip("\n").split("\n")
    body = "\n".join((" " * indent + line) if line.strip() else "" for line in lines)
    return "\n" + body + "\n      "


def raw(text):
    return f'R"{DOCS_DELIMITER}({text}){DOCS_DELIMITER}"'


def node_type(bound):
    if len(bound) == 1:
        return f"NodeRef<const {bound[0]}>"
    return "NodeRefs<" + ", ".join(f"const {b}" for b in bound) + ">"


def excluded_type(excluded):
    return "NodeTypes<" + ", ".join(excluded) + ">" if excluded else "void"


def option_type(option):
    return "bool" if option["kind"] == "bool" else "DiagnosticSeverity"


def message_constants(messages, indent):
    out = []
    for m in messages:
        out.append(f"{indent}static constexpr Message<{len(m.get('args', []))}> {m['name']}{{{cstr(m['text'])}}};\n")
    return out


def gen_rules_hpp(data):
    out = [HEADER, "#pragma once\n\n",
           '#include <span>\n#include <string_view>\n\n',
           '#include "basic_parser/node_ref.hpp"\n',
           '#include "basic_parser/validation/validation_rule.hpp"\n',
           '#include "core/string_id.hpp"\n',
           '#include "sysml.model/generated/types.hpp"\n',
           '#include "sysml.validation/message.hpp"\n',
           '#include "sysml.validation/node_refs.hpp"\n',
           '#include "sysml.validation/validation_context.hpp"\n']
    if any(rule.get("walk_state") for rule in data["rules"]):
        out.append('#include "sysml.validation/walk_states.hpp"\n')
    out.append("\nnamespace norvex::sysml {\n\n")
    for rule in data["rules"]:
        codes = ", ".join([rule["code"]] + [r["code"] for r in rule.get("related", [])])
        out.append(f"// {rule['number']}. {codes}\n")
        out.append(f"struct {rule['struct']} {{\n")
        if rule["walk"] is None:
            out.append("  // Runs once per document.\n  using node_type = void;\n  using excluded_types = void;\n")
        else:
            out.append(f"  using node_type = {node_type(rule['bound'])};\n")
            out.append(f"  using excluded_types = {excluded_type(rule.get('excluded', []))};\n")
        out.append("\n  static const StringID& code();\n")
        for related in rule.get("related", []):
            out.append(f"  static const StringID& {related['accessor']}();\n")
        out.append("  static ValidationRuleInfo info();\n\n")
        if rule["walk"] is None:
            out.append("  void operator()(ValidationContext<SysMLTraits> context) const;\n")
        else:
            out.append("  void operator()(node_type element, ValidationContext<SysMLTraits> context) const;\n")
        if rule.get("walk_state"):
            out.append("\n  // Kept by the adapter for one walk of a document and handed to every check of it.\n")
            out.append(f"  using walk_state = detail::{rule['walk_state']};\n")
            out.append("  void operator()(node_type element, ValidationContext<SysMLTraits> context, "
                       "walk_state& state) const;\n")
        if rule.get("messages"):
            out.append("\n")
            out.extend(message_constants(rule["messages"], "  "))
        option = rule.get("option")
        if option is not None:
            default = "false" if option["kind"] == "bool" else "DiagnosticSeverity::error"
            out.append(f"\n  // Set at registration from LintOptions::{option['field']}.\n")
            out.append(f"  {option_type(option)} {option['member']} = {default};\n")
        out.append("};\n\n")
    out.append("// The texts of the shared check routines.\n")
    for routine in data["routines"]:
        out.append(f"namespace detail::messages::{routine['name']} {{\n")
        for m in routine.get("messages", []):
            out.append(f"inline constexpr Message<{len(m.get('args', []))}> {m['name']}{{{cstr(m['text'])}}};\n")
        out.append(f"}}  // namespace detail::messages::{routine['name']}\n")
    out.append("\n// One row per rule of the catalogue, in registration order.\n")
    out.append("struct RuleCatalogueEntry {\n  std::string_view name;\n  std::string_view language;\n"
               "  ValidationRuleInfo (*info)();\n  // Whether the registries hold the rule: only rules whose "
               "check exists are registered.\n  bool registered;\n  // Left out of the SysML registries.\n"
               "  bool type_rule;\n};\n\n")
    out.append("std::span<const RuleCatalogueEntry> rule_catalogue() noexcept;\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def gen_node_walks_hpp(data):
    mcs = data["metaclasses"]
    out = [HEADER, "#pragma once\n\n#include <array>\n#include <string_view>\n\n",
           '#include "basic_parser/node_ref.hpp"\n#include "sysml.model/generated/types.hpp"\n',
           '#include "sysml.validation/node_refs.hpp"\n\n',
           "namespace norvex::sysml {\n\n"]
    for walk in data["walks"]:
        names = [mcs[i]["name"] for i in walk["walked"]]
        out.append(f"template <>\nstruct NodeWalk<{node_type(walk['bound'])}, {excluded_type(walk['excluded'])}> {{\n")
        out.append(f"  static constexpr std::string_view mask{{{cstr(walk['mask'])}}};\n")
        out.append(f"  static constexpr std::array<Types, {len(names)}> types{{\n")
        out.extend(f"      Types::{n},\n" for n in names)
        out.append("  };\n};\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def units_of(items, count):
    per = max(1, (len(items) + count - 1) // count)
    units = [items[i:i + per] for i in range(0, len(items), per)]
    return units + [[] for _ in range(count - len(units))]


def gen_info_unit(data, unit):
    out = [HEADER, '#include "sysml.validation/generated/rules.hpp"\n',
           '#include "sysml.validation/rule_info.hpp"\n\n#include <array>\n\n',
           "namespace norvex::sysml {\n"]
    for rule in unit:
        s = rule["struct"]
        indent = rule.get("docs_indent", DEFAULT_DOCS_INDENT)
        out.append(f"\n// {rule['number']}. {rule['code']}\n\n")
        out.append(f"const StringID& {s}::code() {{\n  static const StringID code{{{cstr(rule['code'])}}};\n"
                   "  return code;\n}\n\n")
        related = rule.get("related", [])
        for r in related:
            out.append(f"const StringID& {s}::{r['accessor']}() {{\n"
                       f"  static const StringID code{{{cstr(r['code'])}}};\n  return code;\n}}\n\n")
        out.append(f"ValidationRuleInfo {s}::info() {{\n")
        if related:
            out.append(f"  // Built on first use from the accessors' statics, so it is destroyed before them.\n")
            out.append(f"  static const std::array<ValidationRuleCode, {len(related)}> related_codes{{{{\n")
            for r in related:
                doc = render_docs(r["docs"], r.get("docs_indent", DEFAULT_DOCS_INDENT))
                out.append(f"      {{{r['accessor']}(), std::nullopt, {raw(doc)}}},\n")
            out.append("  }};\n")
        out.append(f"  static constexpr std::string_view docs{{{raw(render_docs(rule['docs'], indent))}}};\n")
        span = "related_codes" if related else "{}"
        out.append(f"  return detail::make_rule_info(code(), DiagnosticSeverity::{SEVERITIES[rule['severity']]}, "
                   f"ValidationTiming::{rule['timing']}, {span}, docs);\n}}\n")
    out.append("\n}  // namespace norvex::sysml\n")
    return "".join(out)


def class_header(name):
    return f"sysml.model/generated/class/{snake(name)}.hpp"


def add_function(rule):
    return f"add_{snake(rule['struct'])}"


def add_signature(rule):
    option = rule.get("option")
    extra = f", {option_type(option)} {option['member']}" if option else ""
    return f"void {add_function(rule)}(ModelValidationRegistry<SysMLTraits>& registry{extra})"


def gen_adapter_unit(data, unit):
    checked = [r for r in unit if r["checked"]]
    headers = sorted({class_header(b) for r in checked for b in r.get("bound", [])})
    out = [HEADER]
    if not checked:
        out.append("// No rule of this unit has its check yet.\n")
        return "".join(out)
    out.append('#include "sysml.validation/adapters.hpp"\n'
               '#include "sysml.validation/generated/node_walks.hpp"\n'
               '#include "sysml.validation/generated/rules.hpp"\n')
    out.extend(f'#include "{h}"\n' for h in headers)
    out.append("\nnamespace norvex::sysml::detail {\n\n")
    for rule in checked:
        option = rule.get("option")
        arguments = f"{rule['struct']}::info(){', ' + option['member'] if option else ''}"
        out.append(f"{add_signature(rule)} {{\n  registry.add_rule<{rule['struct']}>({arguments});\n}}\n\n")
    out.append("}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def registration_call(rule, indent):
    option = rule.get("option")
    if option is None:
        return f"{indent}detail::{add_function(rule)}(registry);\n"
    if option["kind"] == "bool":
        return (f"{indent}detail::{add_function(rule)}(registry, "
                f"detail::lint_flag(options, &LintOptions::{option['field']}));\n")
    return (f"{indent}if (const auto severity = detail::lint_severity(options, &LintOptions::{option['field']})) {{\n"
            f"{indent}  detail::{add_function(rule)}(registry, *severity);\n{indent}}}\n")


def gen_registration(data):
    rules = data["rules"]
    checked = [r for r in rules if r["checked"]]
    out = [HEADER, '#include "sysml.validation/generated/rules.hpp"\n',
           '#include "sysml.validation/registries.hpp"\n#include "sysml.validation/rule_info.hpp"\n\n',
           "#include <array>\n\nnamespace norvex::sysml {\n\n"]
    out.append("const StringID& detail::rule_source() {\n"
               f"  static const StringID source{{{cstr(data['source'])}}};\n  return source;\n}}\n\n")
    if checked:
        out.append("namespace detail {\n")
        out.extend(f"{add_signature(r)};\n" for r in checked)
        out.append("}  // namespace detail\n\n")
    for language, signature in (("kerml", "void register_kerml_rules(ModelValidationRegistry<SysMLTraits>& registry, "
                                           "const LintOptions* options, bool skip_type_rules) {\n"),
                                ("sysml", "void register_sysml_rules(ModelValidationRegistry<SysMLTraits>& registry) {\n")):
        out.append(signature)
        body = []
        in_type_rules = False
        for rule in rules:
            if rule["language"] != language or not rule["checked"]:
                continue
            if rule.get("type_rule") and not in_type_rules:
                body.append("  if (!skip_type_rules) {\n")
                in_type_rules = True
            elif not rule.get("type_rule") and in_type_rules:
                body.append("  }\n")
                in_type_rules = False
            body.append(registration_call(rule, "    " if in_type_rules else "  "))
        if in_type_rules:
            body.append("  }\n")
        text = "".join(body)
        if language == "kerml":
            if "options" not in text:
                out.append("  static_cast<void>(options);\n")
            if "skip_type_rules" not in text:
                out.append("  static_cast<void>(skip_type_rules);\n")
        if "registry" not in text:
            out.append("  static_cast<void>(registry);\n")
        out.append(text)
        out.append("}\n\n")
    out.append("std::span<const RuleCatalogueEntry> rule_catalogue() noexcept {\n")
    out.append(f"  static constexpr std::array<RuleCatalogueEntry, {len(rules)}> catalogue{{{{\n")
    for rule in rules:
        out.append(f"      {{{cstr(rule['struct'])}, {cstr(rule['language'])}, &{rule['struct']}::info, "
                   f"{'true' if rule['checked'] else 'false'}, {'true' if rule.get('type_rule') else 'false'}}},\n")
    out.append("  }};\n  return catalogue;\n}\n\n}  // namespace norvex::sysml\n")
    return "".join(out)


def outputs(data, include_dir, source_dir, info_units, adapter_units):
    files = {}
    inc = os.path.join(include_dir, "sysml.validation", "generated")
    files[os.path.join(inc, "rules.hpp")] = lambda: gen_rules_hpp(data)
    files[os.path.join(inc, "node_walks.hpp")] = lambda: gen_node_walks_hpp(data)
    for k, unit in enumerate(units_of(data["rules"], info_units)):
        files[os.path.join(source_dir, f"rule_infos_{k}.cpp")] = (lambda u=unit: gen_info_unit(data, u))
    for k, unit in enumerate(units_of(data["rules"], adapter_units)):
        files[os.path.join(source_dir, f"rule_adapters_{k}.cpp")] = (lambda u=unit: gen_adapter_unit(data, u))
    files[os.path.join(source_dir, "rule_registration.cpp")] = lambda: gen_registration(data)
    return files


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rules", required=True)
    p.add_argument("--metaclasses", required=True)
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--info-units", type=int, default=4, help="number of info-builder translation units")
    p.add_argument("--adapter-units", type=int, default=8, help="number of adapter translation units")
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args(argv)
    try:
        data = load(args.rules, args.metaclasses)
        files = outputs(data, args.include_dir, args.source_dir, args.info_units, args.adapter_units)
        if args.list:
            sys.stdout.write(";".join(files))
            return 0
        for path, make in files.items():
            metaclasses.write_if_changed(path, make())
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("")
    except (DataError, metaclasses.DataError, KeyError, tomllib.TOMLDecodeError) as e:
        sys.stderr.write(f"{args.rules}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
