#!/usr/bin/env python3
"""Reads the sheets of an .xlsx file with openpyxl and prints, as JSON, what the strata tests
compare: per sheet its cell values (row -> list of values), its row heights and its charts (the
anchor cell, the row and the offset in points of its lower edge, the title text, the axis titles,
the series' name and value and category ranges).

usage: read_strata_sheet.py FILE
"""
import json
import sys

import openpyxl


def rich_text(title):
    """The plain text of a chart or axis title (None when there is none)."""
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    lines = []
    for p in title.tx.rich.p:
        lines.append("".join(r.t for r in (p.r or []) if r.t is not None))
    return "\n".join(lines)


def ref(source):
    if source is None:
        return None
    if getattr(source, "numRef", None) is not None:
        return source.numRef.f
    if getattr(source, "strRef", None) is not None:
        return source.strRef.f
    return None


wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = {}
    for row in ws.iter_rows():
        values = [c.value for c in row]
        if any(v is not None for v in values):
            while values and values[-1] is None:
                values.pop()
            rows[row[0].row] = values
    heights = {r: d.height for r, d in ws.row_dimensions.items() if d.height}
    charts = []
    for ch in ws._charts:
        anchor = ch.anchor._from
        series = []
        for s in ch.series:
            name = None
            if s.tx is not None and s.tx.strRef is not None:
                name = s.tx.strRef.f
            elif s.tx is not None:
                name = s.tx.v
            series.append({"name": name, "values": ref(s.val), "categories": ref(s.cat)})
        charts.append({
            "row": anchor.row + 1,
            "to_row": ch.anchor.to.row + 1,
            "to_offset_pt": ch.anchor.to.rowOff / 12700,
            "col": anchor.col + 1,
            "title": rich_text(ch.title),
            "x_title": rich_text(ch.x_axis.title),
            "y_title": rich_text(ch.y_axis.title),
            "series": series,
        })
    out.append({"name": ws.title, "rows": rows, "heights": heights, "charts": charts})
json.dump(out, sys.stdout, default=str)
