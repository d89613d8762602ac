#!/usr/bin/python3
"""Plays the subject teacher on a workbook for shared entry with openpyxl: sorts each sheet's rows
by 番号 from the last to the first, then writes into the rows named in a JSON file:
[{"sheet": "5年1組", "name": "井上 空", "column": "音楽", "value": "…"}]; a column "キー:音楽"
fakes a tampered key.

Usage: fill_share.py WORKBOOK INSTRUCTIONS [ANSWER]; with ANSWER, "ok" (or the error) is written
there when done (the Windows build's tests, under Wine, cannot wait for a host program)."""
import json
import os
import sys

import openpyxl

HEADING_ROW = 3


def main(path, instructions):
    wb = openpyxl.load_workbook(path)
    with open(instructions, encoding="utf-8") as f:
        todo = json.load(f)
    for ws in wb.worksheets:
        # A heading's first line names its column ("音楽\n目安 …").
        heads = {str(c.value).split("\n")[0]: c.column for c in ws[HEADING_ROW] if c.value}
        if "番号" not in heads:
            continue
        first = HEADING_ROW + 1
        rows = [[c.value for c in r] for r in ws.iter_rows(min_row=first, max_row=ws.max_row)]
        rows.sort(key=lambda r: r[heads["番号"] - 1] or 0, reverse=True)
        for i, values in enumerate(rows):
            for j, value in enumerate(values):
                ws.cell(row=first + i, column=1 + j).value = value
        for item in todo:
            if item["sheet"] != ws.title:
                continue
            for r in range(first, ws.max_row + 1):
                if ws.cell(row=r, column=heads["氏名"]).value == item["name"]:
                    ws.cell(row=r, column=heads[item["column"]]).value = item["value"]
    wb.save(path)


if __name__ == "__main__":
    if len(sys.argv) > 3:
        partial = sys.argv[3] + ".partial"
        with open(partial, "w", encoding="utf-8") as stream:
            try:
                main(sys.argv[1], sys.argv[2])
                stream.write("ok")
            except Exception as e:
                stream.write(repr(e))
        os.replace(partial, sys.argv[3])
    else:
        main(sys.argv[1], sys.argv[2])
        print("ok")
