#!/usr/bin/env python3
"""The example plugin's translations file, read as SourceMod reads it (its
SMC form of KeyValues: quoted strings, sections in braces, // and /* */
comments), held to the plugin: one "Phrases" section; every phrase has an
"en" and a "chi" text; each text uses exactly the arguments its "#format"
declares ({1}, {2}, ... as {1:s},{2:s}); the plugin loads the file by its
name and every phrase it prints with %t or %T is there, and none is unused.

    check_phrases.py PHRASES_FILE PLUGIN_SOURCE
"""
import os
import re
import sys

LANGUAGES = ("en", "chi")


class SyntaxFault(Exception):
    pass


def tokens(text):
    """Yields (kind, value, line): kind is 'string', '{' or '}'."""
    pos, line = 0, 1
    while pos < len(text):
        c = text[pos]
        if c == "\n":
            line += 1
            pos += 1
        elif c in " \t\r":
            pos += 1
        elif text.startswith("//", pos):
            end = text.find("\n", pos)
            pos = len(text) if end < 0 else end
        elif text.startswith("/*", pos):
            end = text.find("*/", pos + 2)
            if end < 0:
                raise SyntaxFault(f"line {line}: a /* comment is never closed")
            line += text.count("\n", pos, end)
            pos = end + 2
        elif c in "{}":
            yield c, c, line
            pos += 1
        elif c == '"':
            value, pos = [], pos + 1
            while True:
                if pos >= len(text) or text[pos] == "\n":
                    raise SyntaxFault(f"line {line}: a quoted string is not closed on its line")
                if text[pos] == "\\":
                    if pos + 1 >= len(text) or text[pos + 1] not in 'nrt\\"':
                        raise SyntaxFault(f"line {line}: an unknown escape in a string")
                    value.append({"n": "\n", "r": "\r", "t": "\t"}.get(text[pos + 1], text[pos + 1]))
                    pos += 2
                elif text[pos] == '"':
                    pos += 1
                    break
                else:
                    value.append(text[pos])
                    pos += 1
            yield "string", "".join(value), line
        else:
            raise SyntaxFault(f"line {line}: {c!r} outside a quoted string")


def parse(text):
    """The file as nested lists of (key, value or list) pairs."""
    stream = list(tokens(text))
    pos = 0

    def section(depth):
        nonlocal pos
        items = []
        while pos < len(stream):
            kind, value, line = stream[pos]
            if kind == "}":
                if depth == 0:
                    raise SyntaxFault(f"line {line}: a }} closes no section")
                pos += 1
                return items
            if kind != "string":
                raise SyntaxFault(f"line {line}: a section opens without a name")
            pos += 1
            if pos >= len(stream):
                raise SyntaxFault(f"line {line}: \"{value}\" has no value")
            kind, following, _ = stream[pos]
            pos += 1
            if kind == "{":
                items.append((value, section(depth + 1), line))
            elif kind == "string":
                items.append((value, following, line))
            else:
                raise SyntaxFault(f"line {line}: \"{value}\" is followed by a }}")
        if depth > 0:
            raise SyntaxFault("the file ends inside a section")
        return items

    return section(0)


def main(phrases_path, plugin_path):
    faults = []
    with open(phrases_path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"not UTF-8: {e}"]
    try:
        root = parse(text)
    except SyntaxFault as e:
        return [str(e)]
    if len(root) != 1 or root[0][0] != "Phrases" or not isinstance(root[0][1], list):
        return ['the file must hold one section, "Phrases"']
    phrases = {}
    for name, body, line in root[0][1]:
        if not isinstance(body, list):
            faults.append(f'line {line}: "{name}" is a value, not a phrase section')
            continue
        if name in phrases:
            faults.append(f'line {line}: phrase "{name}" twice')
        keys = {}
        for key, value, key_line in body:
            if isinstance(value, list) or key in keys:
                faults.append(f'line {key_line}: "{name}": "{key}" is a section or is there twice')
            keys[key] = value
        declared = set()
        if "#format" in keys:
            entries = keys["#format"].split(",")
            for n, entry in enumerate(entries, 1):
                if not re.fullmatch(r"\{%d:[-0-9.]*[sdifcNLxXbu]\}" % n, entry):
                    faults.append(f'"{name}": #format entry {entry!r} is not {{{n}:type}}')
            declared = set(range(1, len(entries) + 1))
        for language in LANGUAGES:
            if language not in keys:
                faults.append(f'"{name}" has no "{language}" text')
        for key, value in keys.items():
            if key == "#format":
                continue
            if not re.fullmatch(r"[a-z]{2,3}", key):
                faults.append(f'"{name}": "{key}" is no language code')
            used = {int(n) for n in re.findall(r"\{(\d+)\}", value)}
            if used != declared:
                faults.append(f'"{name}" in "{key}" uses arguments {sorted(used)}, #format declares {sorted(declared)}')
        phrases[name] = keys

    with open(plugin_path, encoding="utf-8") as f:
        plugin = f.read()
    base = os.path.basename(phrases_path)
    if base.endswith(".txt"):
        base = base[: -len(".txt")]
    if f'LoadTranslations("{base}");' not in plugin:
        faults.append(f'{plugin_path} does not load its phrases: LoadTranslations("{base}");')
    printed = set(re.findall(r'"%[tT]",\s*"([^"]+)"', plugin))
    if not printed:
        faults.append(f"{plugin_path} prints no phrase with %t or %T")
    for name in sorted(printed - phrases.keys()):
        faults.append(f'{plugin_path} prints "{name}", which the file does not hold')
    for name in sorted(phrases.keys() - printed):
        faults.append(f'phrase "{name}" is not printed by {plugin_path}')
    return faults


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    found = main(sys.argv[1], sys.argv[2])
    for fault in found:
        print(f"{sys.argv[1]}: {fault}", file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"{sys.argv[1]}: every phrase the plugin prints, in {' and '.join(LANGUAGES)}, as SourceMod reads them")
