#!/usr/bin/python3
"""Plays the reviewer on a review workbook with openpyxl: sorts each sheet's rows by 番号 from the
last to the first, then writes 指摘, 修正案 and 確認者 (and, to fake a tampered row, キー; to
correct a remark in place, 所見) into the rows named in a JSON file: [{"sheet": "国語", "name":
"井上 花子", "comment": "…", "proposal": "…", "reviewer": "教頭", "key": "…", "remark": "…"}]. A
value may be a number, a boolean, {"date": "2026-12-16"} or a formula ("=1+1"), as Excel keeps
what a reviewer types.

Usage: fill_review.py WORKBOOK INSTRUCTIONS [ANSWER]; with ANSWER, "ok" (or the error) is written
there when done (the Windows build's tests, under Wine, cannot wait for a host program)."""
import datetime
import json
import os
import sys

import openpyxl


def main(path, instructions):
    wb = openpyxl.load_workbook(path)
    with open(instructions, encoding="utf-8") as f:
        todo = json.load(f)
    for ws in wb.worksheets:
        heads = {c.value: c.column for c in ws[3] if c.value}
        rows = [[c.value for c in r] for r in ws.iter_rows(min_row=4, max_row=ws.max_row)]
        rows.sort(key=lambda r: r[heads["番号"] - 1] or 0, reverse=True)
        for i, values in enumerate(rows):
            for j, value in enumerate(values):
                # ws.cell(..., value=None) would leave the old value in place.
                ws.cell(row=4 + i, column=1 + j).value = value
        for item in todo:
            if item["sheet"] != ws.title:
                continue
            for r in range(4, ws.max_row + 1):
                if ws.cell(row=r, column=heads["氏名"]).value != item["name"]:
                    continue
                for field, heading in (("comment", "指摘"), ("proposal", "修正案"),
                                       ("reviewer", "確認者"), ("key", "キー"), ("remark", "所見")):
                    if field not in item:
                        continue
                    value = item[field]
                    cell = ws.cell(row=r, column=heads[heading])
                    if isinstance(value, dict) and "date" in value:
                        cell.value = datetime.date.fromisoformat(value["date"])
                        cell.number_format = "yyyy/m/d"
                    else:
                        cell.value = value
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
