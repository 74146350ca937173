#!/usr/bin/env python3
"""Writes the user manual: the user sections of README.md as one HTML page.

make-manual.py README.md OUTPUT_FOLDER

The README marks what belongs to the manual: the lines after a line
"<!-- manual -->" up to the next "<!-- /manual -->". The page goes to
OUTPUT_FOLDER/manual.html; the pictures it shows are copied beside it under
the same relative paths. Only the Markdown the README uses is read:
headings, paragraphs, "- " lists with indented continuation lines, fenced
code, tables, pictures, links, code spans and bold.
"""

import html
import os
import re
import shutil
import sys

START = "<!-- manual -->"
END = "<!-- /manual -->"

STYLE = """
body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em;
       line-height: 1.5; color: #222; }
h1 { font-size: 1.8em; border-bottom: 1px solid #ddd; padding-bottom: .3em; }
h2 { font-size: 1.35em; margin-top: 1.6em; border-bottom: 1px solid #eee; }
code { background: #f3f3f3; padding: 0 .25em; border-radius: 3px; }
pre { background: #f3f3f3; padding: .7em 1em; overflow-x: auto; }
pre code { padding: 0; }
img { max-width: 100%; border: 1px solid #ddd; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: .2em .5em; text-align: left; }
"""


def manual_lines(readme):
    """The lines between the markers, in order."""
    taken, inside = [], False
    for line in readme.splitlines():
        stripped = line.strip()
        if stripped == START:
            inside = True
        elif stripped == END:
            inside = False
        elif inside:
            taken.append(line)
    return taken


def inline(text, pictures):
    """Markdown spans of one block's text as HTML."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if len(part) >= 2 and part.startswith("`") and part.endswith("`"):
            out.append("<code>" + html.escape(part[1:-1]) + "</code>")
            continue
        part = html.escape(part, quote=False)

        def picture(match):
            pictures.append(match.group(2))
            return '<img alt="%s" src="%s">' % (html.escape(match.group(1)), html.escape(match.group(2)))

        part = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)", picture, part)
        part = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", r'<a href="\2">\1</a>', part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", part)
        out.append(part)
    return "".join(out)


def table(rows, pictures):
    cells = [[c.strip() for c in row.strip().strip("|").split("|")] for row in rows]
    body = [r for r in cells[1:] if not all(re.fullmatch(r":?-+:?", c) for c in r)]
    out = ["<table>", "<tr>" + "".join("<th>%s</th>" % inline(c, pictures) for c in cells[0]) + "</tr>"]
    for row in body:
        out.append("<tr>" + "".join("<td>%s</td>" % inline(c, pictures) for c in row) + "</tr>")
    out.append("</table>")
    return "\n".join(out)


def to_html(lines, pictures):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("```"):
            code = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            i += 1
            out.append("<pre><code>%s</code></pre>" % html.escape("\n".join(code)))
            continue
        heading = re.match(r"(#{1,6})\s+(.*)", line)
        if heading:
            level = len(heading.group(1))
            out.append("<h%d>%s</h%d>" % (level, inline(heading.group(2), pictures), level))
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out.append(table(rows, pictures))
            continue
        if line.startswith("- "):
            items = []
            while i < len(lines) and (lines[i].startswith("- ") or lines[i].startswith("  ")):
                if lines[i].startswith("- "):
                    items.append(lines[i][2:].strip())
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            out.append("<ul>\n%s\n</ul>" % "\n".join("<li>%s</li>" % inline(item, pictures) for item in items))
            continue
        paragraph = []
        while (i < len(lines) and lines[i].strip() and not lines[i].startswith(("```", "#", "|", "- "))):
            paragraph.append(lines[i].strip())
            i += 1
        out.append("<p>%s</p>" % inline(" ".join(paragraph), pictures))
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-manual.py README.md OUTPUT_FOLDER")
    readme_path, folder = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as readme:
        lines = manual_lines(readme.read())
    if not lines:
        sys.exit("%s marks no manual sections (%s ... %s)" % (readme_path, START, END))
    pictures = []
    body = to_html(lines, pictures)
    title = re.sub(r"^#\s+", "", next((l for l in lines if l.startswith("# ")), "# Paperlane"))
    os.makedirs(folder, exist_ok=True)
    page = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%s: user manual</title>\n<style>%s</style>\n</head>\n<body>\n%s\n</body>\n</html>\n"
            % (html.escape(title), STYLE, body))
    source_folder = os.path.dirname(os.path.abspath(readme_path))
    for picture in pictures:
        source = os.path.join(source_folder, picture)
        if not os.path.isfile(source):
            sys.exit("the manual shows %s, which is missing" % picture)
        target = os.path.join(folder, picture)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
    with open(os.path.join(folder, "manual.html"), "w", encoding="utf-8") as out:
        out.write(page)


if __name__ == "__main__":
    main()
