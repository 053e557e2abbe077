#!/usr/bin/env python3
"""Writes the help topic pages of data/help from the command table of the main window.

Every command the command bars dispatch has a help topic named after its id ("20205.html"): a
dialog's Help button shows the topic of the command that opened it. The five import commands share
"1048.html". This script writes one short page per command id, the shared import page and the
contents page ("contents.html") that lists them by menu, and the index ("index.html") that lists
them by name. The start page "Main.html" is written by hand and left alone; its link "sv.index"
opens the index in a help tab of its own.

Run it from anywhere after the command table changes:  python3 scripts/make-help-pages.py
"""

import html
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "src/shell/mainwindow/DispatchTable.cpp"
HELP = ROOT / "data/help"

# Where each command sits, by id range (first, last, place); ids outside every range are
# controls of the command bars alone.
PLACES = [
    (1030, 1078, "Command bars"),
    (20205, 20235, "File"),
    (20245, 20270, "File > Import"),
    (20275, 20275, "File > Export"),
    (20285, 20345, "File > Documents"),
    (20365, 20385, "File > Folders"),
    (20395, 20410, "File"),
    (20415, 20470, "Edit"),
    (20480, 20495, "View"),
    (20510, 20570, "Tables"),
    (20580, 20620, "Columns"),
    (20630, 20670, "Analysis"),
    (20690, 20775, "Tools"),
    (20795, 20820, "Help"),
    (20835, 20885, "Documents list (right-click)"),
    (20895, 20935, "Table list (right-click)"),
    (20985, 20995, "Table grid (right-click)"),
    (21000, 21025, "Document tab (right-click)"),
]

# The menus whose dialogs make a new table.
MAKES_TABLES = {"File > Import", "Tables", "Columns", "Analysis"}

IMPORT_IDS = [20245, 20250, 20255, 20260, 20270]

STYLE = """<style>
  body { font-family: sans-serif; margin: 2em; color: #222; }
  h1 { font-weight: normal; color: #1d4f7a; }
  h2 { font-weight: normal; color: #1d4f7a; margin-top: 1.5em; }
  p, li { max-width: 40em; line-height: 1.4; }
  .nav { font-size: 90%; margin-bottom: 2em; }
</style>"""


def plain(caption):
    """The caption as text names it: no access-key "&", no trailing "..."."""
    text = re.sub(r"&(.)", r"\1", caption)
    return text[:-3] if text.endswith("...") else text


def place_of(cid):
    for first, last, place in PLACES:
        if first <= cid <= last:
            return place
    return "Command bars"


def read_commands():
    source = TABLE.read_text(encoding="utf-8")
    block = source[source.index("kCommands[]"):source.index("kTags[]")]
    rows = re.findall(r'\{(\d+), A::(\w+), "([^"]*)", "([^"]*)"\}', block)
    return [(int(i), action, item, caption) for i, action, item, caption in rows]


def page(title, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n{STYLE}\n</head>\n<body>\n"
            "<p class=\"nav\"><a href=\"Main.html\">Start page</a> | <a href=\"contents.html\">Contents</a></p>\n"
            f"<h1>{html.escape(title)}</h1>\n{body}</body>\n</html>\n")


def topic(cid, caption, place, same_as):
    name = plain(caption)
    lines = [f"<p>Where: {html.escape(place)}.</p>\n"]
    if caption.endswith("..."):
        text = f"{name} opens a dialog. Make your choices there and press OK."
        if place in MAKES_TABLES:
            text += (" The new table opens when the command is done, and the audit trail records the "
                     "tables it was made from.")
        lines.append(f"<p>{html.escape(text)}</p>\n")
    if same_as:
        other_id, other_place = same_as
        lines.append(f"<p>The same command as <a href=\"{other_id}.html\">{html.escape(other_place)} &gt; "
                     f"{html.escape(name)}</a>.</p>\n")
    lines.append(f"<p>Command number {cid}.</p>\n")
    return page(name, "".join(lines))


def main():
    commands = read_commands()
    by_item = {}
    for cid, action, item, caption in commands:
        if cid >= 20205 and item:
            by_item.setdefault(item, (cid, place_of(cid)))

    written = 0
    for cid, action, item, caption in commands:
        same_as = by_item.get(item) if cid < 20205 and item else None
        (HELP / f"{cid}.html").write_text(topic(cid, caption, place_of(cid), same_as), encoding="utf-8")
        written += 1

    captions = {cid: plain(caption) for cid, _, _, caption in commands}
    items = "".join(f"<li><a href=\"{cid}.html\">{html.escape(captions[cid])}</a></li>\n" for cid in IMPORT_IDS)
    body = ("<p>Data comes into the open database from Excel workbooks, delimited text files, other "
            "Access databases, ODBC data sources and listings of files and folders. Each import asks "
            "for its source, then for the name of the new table, which opens when the import is "
            "done.</p>\n<ul>\n" + items + "</ul>\n")
    (HELP / "1048.html").write_text(page("Importing data", body), encoding="utf-8")

    sections = []
    seen = set()
    for _, _, place in PLACES:
        if place in seen:
            continue
        seen.add(place)
        entries = [(cid, caption) for cid, _, _, caption in commands if place_of(cid) == place]
        if not entries:
            continue
        lis = "".join(f"<li><a href=\"{cid}.html\">{html.escape(plain(c))}</a></li>\n" for cid, c in entries)
        sections.append(f"<h2>{html.escape(place)}</h2>\n<ul>\n{lis}</ul>\n")
    sections.append("<h2>Topics</h2>\n<ul>\n<li><a href=\"1048.html\">Importing data</a></li>\n</ul>\n")
    (HELP / "contents.html").write_text(page("Contents", "".join(sections)), encoding="utf-8")

    # The index: every command by its name (a name shared by several places once per place).
    entries = {(plain(caption), place_of(cid)): cid for cid, _, _, caption in reversed(commands) if plain(caption)}
    entries[("Importing data", "Topics")] = 1048
    lis = "".join(f"<li><a href=\"{cid}.html\">{html.escape(name)}</a> ({html.escape(place)})</li>\n"
                  for (name, place), cid in sorted(entries.items(), key=lambda e: (e[0][0].lower(), e[0][1])))
    (HELP / "index.html").write_text(page("Index", f"<ul>\n{lis}</ul>\n"), encoding="utf-8")
    print(f"{written} command pages, 1048.html, contents.html and index.html written to {HELP}")


if __name__ == "__main__":
    main()
