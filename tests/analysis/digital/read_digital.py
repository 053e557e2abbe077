#!/usr/bin/env python3
"""Reads a digital analysis workbook with openpyxl and prints what the tests compare, as JSON.

usage: read_digital.py FILE SHEET
For the sheet: its cells (value, number format, bold, fill) by address, the hidden rows, the
rows with a height of their own, the column widths, and per chart: its anchor cell, the row and the
offset in points of its lower edge, title, axis titles and series (name, value and category references, error bar kind and value).
"""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def rich_text(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    parts = []
    for p in title.tx.rich.p:
        for r in p.r or []:
            parts.append(r.t)
    return "".join(parts)


def series_name(s):
    if s.tx is None:
        return None
    if s.tx.strRef is not None:
        return s.tx.strRef.f
    return s.tx.v


path, name = sys.argv[1], sys.argv[2]
wb = openpyxl.load_workbook(path)
ws = wb[name]
out = {"cells": {}, "hidden": [], "heights": {}, "widths": {}, "charts": [], "active": wb.active.title}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
        out["cells"][c.coordinate] = {"v": c.value, "fmt": c.number_format, "bold": bool(c.font.b), "fill": fill,
                                      "align": c.alignment.horizontal}
for r, d in ws.row_dimensions.items():
    if d.hidden:
        out["hidden"].append(r)
    if d.ht is not None and not d.hidden:
        out["heights"][str(r)] = d.ht
for k, d in ws.column_dimensions.items():
    if d.width:
        out["widths"][k] = d.width
for ch in ws._charts:
    anchor = ch.anchor._from
    entry = {
        "anchor": get_column_letter(anchor.col + 1) + str(anchor.row + 1),
        "to_row": ch.anchor.to.row + 1,
        "to_offset_pt": ch.anchor.to.rowOff / 12700,
        "title": rich_text(ch.title),
        "x_title": rich_text(ch.x_axis.title),
        "y_title": rich_text(ch.y_axis.title),
        "series": [],
    }
    for s in ch.series:
        cat = None
        if s.cat is not None:
            cat = s.cat.numRef.f if s.cat.numRef is not None else (s.cat.strRef.f if s.cat.strRef is not None else None)
        e = s.errBars
        entry["series"].append({
            "name": series_name(s),
            "values": s.val.numRef.f if s.val is not None and s.val.numRef is not None else None,
            "categories": cat,
            "err_type": e.errValType if e is not None else None,
            "err_dir": e.errBarType if e is not None else None,
            "err_val": e.val if e is not None else None,
        })
    out["charts"].append(entry)
out["hidden"].sort()
json.dump(out, sys.stdout)
