#!/usr/bin/python3
"""Reads a workbook with openpyxl and prints what the tests compare, as JSON.

With a second argument the JSON goes to that file instead, written whole or not at all (the Windows
build's tests, under Wine, cannot read a host program's output)."""
import json
import os
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def colour(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:].upper()


def cell_info(cell):
    side = lambda s: [s.style, colour(s.color)] if s is not None and s.style else None
    return {
        "value": cell.value,
        "font": [cell.font.name, cell.font.sz, bool(cell.font.b), colour(cell.font.color)],
        "fill": [cell.fill.fill_type, colour(cell.fill.fgColor)] if cell.fill.fill_type else None,
        "border": [side(cell.border.left), side(cell.border.right), side(cell.border.top),
                   side(cell.border.bottom)],
        "align": [cell.alignment.horizontal, cell.alignment.vertical, bool(cell.alignment.wrap_text)],
        "locked": bool(cell.protection.locked),
    }


def main(path, stream):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": []}
    for ws in wb.worksheets:
        sheet = {
            "name": ws.title,
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "max_row": ws.max_row,
            "max_column": ws.max_column,
            "heights": {str(r): d.height for r, d in ws.row_dimensions.items() if d.height},
            "widths": {},
            "hidden_columns": sorted(get_column_letter(c) for letter, d in ws.column_dimensions.items()
                                     if d.hidden and d.min and d.max for c in range(d.min, d.max + 1)),
            "protected": bool(ws.protection.sheet),
            # In the file, sort="1" and autoFilter="1" forbid them on a protected sheet.
            "sort_allowed": not ws.protection.sort,
            "autofilter_allowed": not ws.protection.autoFilter,
            "autofilter": ws.auto_filter.ref,
            "cells": {},
            "page": {
                "orientation": ws.page_setup.orientation,
                "paper": str(ws.page_setup.paperSize),
                "fit_to_page": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
                # Absent attributes take the file format's defaults (1 page wide, 1 tall).
                "fit_width": 1 if ws.page_setup.fitToWidth is None else int(ws.page_setup.fitToWidth),
                "fit_height": 1 if ws.page_setup.fitToHeight is None else int(ws.page_setup.fitToHeight),
                "title_rows": ws.print_title_rows,
                "footer": ws.oddFooter.center.text,
                "centered": bool(ws.print_options.horizontalCentered),
                "margins": [ws.page_margins.left, ws.page_margins.right, ws.page_margins.top,
                            ws.page_margins.bottom],
            },
        }
        for col in range(1, max(ws.max_column, 1) + 1):
            letter = get_column_letter(col)
            dim = ws.column_dimensions.get(letter)
            if dim is not None and dim.width:
                sheet["widths"][letter] = dim.width
        # openpyxl keeps one dimension for a range of columns under its first letter.
        for letter, dim in ws.column_dimensions.items():
            if dim.width and dim.min and dim.max:
                for col in range(dim.min, dim.max + 1):
                    sheet["widths"][get_column_letter(col)] = dim.width
        for row in ws.iter_rows():
            for cell in row:
                if cell.has_style or cell.value is not None:
                    sheet["cells"][cell.coordinate] = cell_info(cell)
        out["sheets"].append(sheet)
    # Dates come as their ISO text.
    json.dump(out, stream, ensure_ascii=False, default=str)


if __name__ == "__main__":
    if len(sys.argv) > 2:
        partial = sys.argv[2] + ".partial"
        with open(partial, "w", encoding="utf-8") as stream:
            try:
                main(sys.argv[1], stream)
            except Exception as e:  # the waiting test needs an answer either way
                stream.seek(0)
                stream.truncate()
                json.dump({"error": repr(e)}, stream)
        os.replace(partial, sys.argv[2])
    else:
        main(sys.argv[1], sys.stdout)
