#!/usr/bin/python3
"""Writes the roster fixtures of this folder. Run with Debian's python3 (python3-openpyxl) from here.

roster_libreoffice.xlsx is the openpyxl workbook roster_two_sheets.xlsx saved again by LibreOffice
(`soffice --headless --convert-to xlsx`), and roster_libxlsxwriter.xlsx was written with libxlsxwriter;
both are kept as they came out of those programs.
"""
import io
import zipfile

import openpyxl


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# CSV rosters
write("sjis_excel.csv", "番号,氏名\r\n1,青木\r\n2,井上 ソラ\r\n3,表 一郎\r\n".encode("shift_jis"))
write("utf8_bom.csv", "\ufeffNo.,名前\n1,田中\n2,中村\n".encode("utf-8"))
write("no_headings.csv", "3,山田\n5,鈴木\n".encode("utf-8"))
write("name_twice.csv", "氏名,番号,氏名\n山本,7,佐々木\n".encode("utf-8"))
write("quoted.csv", '出席番号,氏名\n1,"山田, 花子"\n2,"中村 ""ハナ"""\n3,"改行\nあり"\nx,田中\n,\n4,\n５,　小林　\n'.encode("utf-8"))
write("cp932.csv", "番号,氏名\r\n1,髙橋\r\n2,①組の子\r\n".encode("cp932"))
write("truncated.csv", "番号,氏名\r\n1,青木".encode("shift_jis") + b"\x82")

# A workbook from openpyxl: floats in the number column, a formula without a stored result.
wb = openpyxl.Workbook()
memo = wb.active
memo.title = "メモ"
memo["A1"] = "このシートは名簿ではありません"
roster = wb.create_sheet("名簿")
roster.append(["出席番号", "氏名"])
roster.append([12.0, "青木"])
roster.append([12.7, "井上"])
roster.append(["=1+2", "上田"])
roster.append([None, "江口"])
wb.active = 1
wb.save("roster_two_sheets.xlsx")


def xlsx(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)
    return buffer.getvalue()


CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/content-types"/>')


def workbook(active_tab, sheets):
    entries = "".join(f'<sheet name="{n}" sheetId="{sid}" r:id="{rid}"/>' for n, sid, rid in sheets)
    return ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
            f'relationships"><bookViews><workbookView activeTab="{active_tab}"/></bookViews><sheets>{entries}'
            '</sheets></workbook>')


def rels(targets):
    entries = "".join(f'<Relationship Id="{rid}" Type="http://schemas.openxmlformats.org/officeDocument/'
                      f'2006/relationships/worksheet" Target="{t}"/>' for rid, t in targets)
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            f'package/2006/relationships">{entries}</Relationships>')


SHEET_OTHER = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
               '<row r="1"><c r="A1" t="inlineStr"><is><t>別のシート</t></is></c></row></sheetData></worksheet>')
# Cells out of order and with gaps, furigana in a shared string, rich-text runs, a formula's text result.
SHEET_ROSTER = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                '<row r="1"><c r="C1" t="s"><v>0</v></c><c r="A1" t="s"><v>1</v></c></row>'
                '<row r="3"><c r="C3" t="s"><v>2</v></c><c r="A3"><v>8</v></c></row>'
                '<row r="4"><c r="A4" t="str"><f>"1"&amp;"0"</f><v>10</v></c>'
                '<c r="C4" t="inlineStr"><is><r><t>佐藤</t></r><r><rPr><b/></rPr><t> 一</t></r></is></c></row>'
                '<row r="5"><c r="A5" t="b"><v>1</v></c><c r="C5"><v>42</v></c></row>'
                '</sheetData></worksheet>')
SHARED = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<si><t>氏名</t><rPh sb="0" eb="2"><t>シメイ</t></rPh></si>'
          '<si><r><t>出席</t></r><r><t>番号</t></r></si>'
          '<si><t>鈴木</t><rPh sb="0" eb="2"><t>スズキ</t></rPh></si></sst>')

write("roster_handmade.xlsx", xlsx({
    "[Content_Types].xml": CONTENT_TYPES,
    # The active tab counts the <sheets> order, not sheetId; the target is absolute.
    "xl/workbook.xml": workbook(1, [("表紙", 2, "rId7"), ("名簿", 1, "rId3")]),
    "xl/_rels/workbook.xml.rels": rels([("rId3", "/xl/worksheets/data.xml"), ("rId7", "worksheets/other.xml")]),
    "xl/sharedStrings.xml": SHARED,
    "xl/worksheets/data.xml": SHEET_ROSTER,
    "xl/worksheets/other.xml": SHEET_OTHER,
}))

# Damaged and foreign files.
write("damaged_not_zip.xlsx", "番号,氏名\n1,青木\n".encode("utf-8"))
write("damaged_no_workbook.xlsx", xlsx({"hello.txt": "just a zip"}))
write("damaged_broken_xml.xlsx", xlsx({
    "xl/workbook.xml": workbook(0, [("名簿", 1, "rId1")]),
    "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheets/sheet1.xml")]),
    "xl/worksheets/sheet1.xml": SHEET_ROSTER[:180],
}))
write("damaged_missing_sheet.xlsx", xlsx({
    "xl/workbook.xml": workbook(3, [("名簿", 1, "rId1")]),
    "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheets/sheet1.xml")]),
    "xl/worksheets/sheet1.xml": SHEET_OTHER,
}))
write("damaged_bomb.xlsx", xlsx({
    "xl/workbook.xml": workbook(0, [("名簿", 1, "rId1")]),
    "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheets/sheet1.xml")]),
    "xl/worksheets/sheet1.xml": " " * (65 * 1024 * 1024),
}))

# A workbook whose first row is empty: the headings in row 2 are then data, as a spreadsheet
# library reads the sheet from row 1.
wb = openpyxl.Workbook()
ws = wb.active
ws["A2"] = "番号"
ws["B2"] = "氏名"
ws["A3"] = 4
ws["B3"] = "森"
wb.save("first_row_empty.xlsx")

# Stock phrases as Excel on a Japanese PC saves a CSV.
write("phrases_sjis.csv",
      "校種,教科・領域,文例\r\n小学校,国語,すらすらと音読しました。\r\n中学校,部活動の記録,練習に励みました。\r\n"
      .encode("shift_jis"))

# The program's own phrase file saved again by Windows in CP932: its wave dash and minus come back
# as the full-width forms (～ U+FF5E, － U+FF0D); one new phrase, twice.
write("phrases_cp932.csv",
      "校種,教科・領域,文例\r\n小学校,国語,～ができました。\r\n小学校,算数,－1と1を比べました。\r\n"
      "小学校,国語,新しい文例です。\r\n小学校,国語,新しい文例です。\r\n".encode("cp932"))
