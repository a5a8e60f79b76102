#!/usr/bin/env python3
"""Reads an .xlsx file the way a spreadsheet would and prints its sheets as JSON:
{"sheets": [{"name": ..., "rows": [[cell, ...], ...]}]}. A text cell is a string, a number cell a
number, a cell whose format shows a date {"date": "YYYY-MM-DDTHH:MM"}. Standard library only."""
import datetime
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def column_index(reference):
    letters = re.match(r"[A-Z]+", reference).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


def date_styles(book):
    styles = ET.fromstring(book.read("xl/styles.xml"))
    formats = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iterfind(".//m:numFmts/m:numFmt", NS)}
    dated = set()
    for i, xf in enumerate(styles.iterfind("m:cellXfs/m:xf", NS)):
        code = formats.get(int(xf.get("numFmtId", "0")), "")
        if "yy" in code:
            dated.add(i)
    return dated


def main(path):
    with zipfile.ZipFile(path) as book:
        if book.testzip() is not None:
            raise SystemExit("corrupt member in " + path)
        shared = []
        if "xl/sharedStrings.xml" in book.namelist():
            for item in ET.fromstring(book.read("xl/sharedStrings.xml")).iterfind("m:si", NS):
                shared.append("".join(t.text or "" for t in item.iterfind(".//m:t", NS)))
        dated = date_styles(book)
        workbook = ET.fromstring(book.read("xl/workbook.xml"))
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
                .iter(REL + "Relationship")}
        sheets = []
        for sheet in workbook.iterfind("m:sheets/m:sheet", NS):
            target = rels[sheet.get("{%s}id" % NS["r"])]
            xml = ET.fromstring(book.read("xl/" + target.lstrip("/").removeprefix("xl/")))
            rows = []
            for row in xml.iterfind("m:sheetData/m:row", NS):
                cells = []
                for cell in row.iterfind("m:c", NS):
                    at = column_index(cell.get("r"))
                    cells.extend([None] * (at - len(cells)))
                    kind = cell.get("t")
                    value = cell.find("m:v", NS)
                    if kind == "inlineStr":
                        cells.append("".join(t.text or "" for t in cell.iterfind(".//m:t", NS)))
                    elif kind == "s":
                        cells.append(shared[int(value.text)])
                    elif value is None:
                        cells.append(None)
                    elif int(cell.get("s", "0")) in dated:
                        # Whole seconds: a serial day number carries float noise in its fraction.
                        seconds = round(float(value.text) * 86400)
                        when = datetime.datetime(1899, 12, 30) + datetime.timedelta(seconds=seconds)
                        cells.append({"date": when.strftime("%Y-%m-%dT%H:%M")})
                    else:
                        number = float(value.text)
                        cells.append(int(number) if number.is_integer() else number)
                rows.append(cells)
            sheets.append({"name": sheet.get("name"), "rows": rows})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
