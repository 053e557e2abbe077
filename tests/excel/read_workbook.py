#!/usr/bin/env python3
"""Reads an .xlsx file with openpyxl and prints what the tests compare, as JSON.

usage: read_workbook.py FILE [MAX_ROWS]
Per sheet: name, freeze pane, merged ranges, used size, column widths, page setup and, for the
first MAX_ROWS rows (all when omitted), every cell that holds a value or a comment: its value (a
date as ISO text), kind (n, s, b, d, f), number format, bold, font, fill colour, comment and the
place in the workbook its hyperlink leads to.
The cached values of formula cells come from a second, data-only load.
"""
import datetime
import json
import sys

import openpyxl

path = sys.argv[1]
max_rows = int(sys.argv[2]) if len(sys.argv) > 2 else None
wb = openpyxl.load_workbook(path)
cached = openpyxl.load_workbook(path, data_only=True)
out = {"active": wb.active.title, "sheets": []}
for ws in wb.worksheets:
    cws = cached[ws.title]
    sheet = {
        "name": ws.title,
        "freeze": ws.freeze_panes,
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "max_row": ws.max_row,
        "max_col": ws.max_column,
        "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.width},
        "orientation": ws.page_setup.orientation,
        "footer_center": ws.oddFooter.center.text,
        "footer_right": ws.oddFooter.right.text,
        "center_h": bool(ws.print_options.horizontalCentered),
        "cells": {},
    }
    for row in ws.iter_rows(max_row=max_rows):
        for c in row:
            solid = c.fill is not None and c.fill.fill_type == "solid"
            if c.value is None and c.comment is None and not solid:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                v = v.isoformat()
            cv = cws[c.coordinate].value
            if isinstance(cv, (datetime.datetime, datetime.date, datetime.time)):
                cv = cv.isoformat()
            fill = None
            if c.fill is not None and c.fill.fill_type == "solid":
                fill = c.fill.fgColor.rgb
            sheet["cells"][c.coordinate] = {
                "v": v,
                "cached": cv,
                "t": c.data_type,
                "fmt": c.number_format,
                "bold": bool(c.font.b),
                "font": c.font.name,
                "size": c.font.sz,
                "color": c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None,
                "fill": fill,
                "comment": c.comment.text if c.comment else None,
                "date": c.is_date,
                "link": c.hyperlink.location if c.hyperlink is not None else None,
            }
    out["sheets"].append(sheet)
json.dump(out, sys.stdout)
