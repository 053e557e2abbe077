#!/usr/bin/env python3
"""Writes the small seed files of tests/fuzz/corpus that are made rather than found: files of the
kinds each target reads, written here by hand so that a short run starts from real files. Run it
from anywhere; it rewrites only the files it names (the same bytes every time)."""
import os
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Delimited files: the first byte picks the delimiter (low three bits) and the header (8).
COMMA_HEADER = b"\x08"
TAB_HEADER = b"\x09"
SEMICOLON = b"\x02"
day_first = "Name,When,Amount\r\nAnne,25/12/2020,1.5\r\nBob,01/02/2021 13:45,2\r\nCy,3.4.2021,\r\n"
month_first = "Name,When,Amount\nAnne,12/25/2020,1.5\nBob,02/01/2021 13:45:10,2\nCy,4-3-2021,7\n"
for target in ("fuzz_delimited_day_first", "fuzz_delimited_month_first"):
    write(target, "day-first.csv", COMMA_HEADER + day_first.encode())
    write(target, "month-first.csv", COMMA_HEADER + month_first.encode())
    write(target, "iso-and-text.tsv", TAB_HEADER + b"Id\tDay\tNote\n1\t2020-12-25\tx\n2\t2021-01-31T08:00\t\"a\tb\"\n")
    write(target, "no-header.txt", SEMICOLON + b"31/04/2020;29/02/2021;1/1/2000\n12/13/2020;13/12/2020;2000/1/1\n")

# Convert to Date: the first byte picks the order (0 day, 1 month, 2 year first), a value a line.
write("fuzz_convert_date", "day-first", b"\x00" + b"25/12/2020\n1/2/2021 7:05\n 03.04.2021 \n\n2020-12-25 23:59:59\n")
write("fuzz_convert_date", "month-first", b"\x01" + b"12/25/2020\n2/1/2021 17:05:09\n25/12/2020\n")
write("fuzz_convert_date", "year-first", b"\x02" + b"2020/12/25\n2021-2-1\n0100-01-01\n9999-12-31 23:59\n")

# A person's numbers: the first byte picks a text value (low three bits 0) and the session
# (bits 3-4: English, German, French, Spanish).
for i, (session, text) in enumerate([(0, "1,465E+20"), (0, "$1,234.50"), (1, "1.465E+20"), (1, "1.234,5"),
                                     (1, "-1,5E-07"), (2, "1\u202f234,5 \u20ac"), (2, "24 473 581,25"),
                                     (3, "1.465,24"), (3, "0,125")]):
    write("fuzz_text", "person-number-%d.bin" % (i + 1), bytes([session * 8]) + text.encode("utf-8"))

# ODBC date texts as a driver gives them.
for i, text in enumerate(["2020-12-25 13:45:00", " 45000.5 ", "12/25/2020 1:45 PM", "13:45", "2021-02-29",
                          "1899-12-29T12:00", "2020-1-2 3:04:05.678"]):
    write("fuzz_odbc_dates", "date-%d.txt" % (i + 1), text)

# The key store's file.
write("fuzz_registry", "machine.ini",
      "; installed by setup\r\n"
      "[SOFTWARE\\Quenterra\\Settings]\r\n"
      "\"Language\"=\"EN\"\r\n"
      "@=\"the default\"\r\n"
      "\"JITDebug\"=dword:00000001\r\n"
      "\"Blob\"=hex:01,00,00\r\n"
      "\"Path\"=hex(2):25,00,54,00\r\n"
      "\"Quoted\"=\"a \\\"q\\\" \\\\ b\\r\\nline\"\r\n"
      "Splash=start\r\n"
      "\r\n"
      "[SOFTWARE\\Quenterra\\Settings\\Recent]\r\n"
      "\"1\"=\"C:\\\\Data\\\\a.db\"\r\n"
      "[]\r\n"
      "\"RootValue\"=dword:ffffffff\r\n")
write("fuzz_registry", "lf-only.ini", "[A]\n\"x\"=\"1\"\n[a\\B]\n# comment\n\"y\"=dword:0000000c\n[C]\n")

# HTML pages with a fragments block; the first line is also the table's cell template.
write("fuzz_html_template", "page.html",
      "<td>%cell%</td>\r\n<html><body><h1>%Title%</h1>\r\n%Rows%\r\n"
      "<!-- templates -->\r\n"
      "<!-- template row -->\r\n<tr><td>%Name%</td><td>%Count%</td></tr><p>\r\n<!-- end template row -->\r\n"
      "<!-- TEMPLATE Note -->\r\n<P>%Text%</P>\r\n<!-- end template note -->\r\n"
      "<!-- end templates -->\r\n</body></html>\r\n")
write("fuzz_html_template", "table.txt", "[%cell%]\na\tb\tc\n\t2\n\r\n\r\n\r\n\r\nlast\n")

# A database archive: a database file and the manifest, packed into a cabinet by gcab.
with tempfile.TemporaryDirectory() as tmp:
    files = {"Work.db": b"SQLite format 3\x00" + bytes(100), "TallomirArchive.txt": b"Work.db\r\nNotes.txt\r\n",
             "Notes.txt": b"kept beside the database\r\n"}
    for name, data in files.items():
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        os.utime(os.path.join(tmp, name), (1609459200, 1609459200))
    for compress, name in ((False, "plain.cab"), (True, "compressed.cab")):
        cab = os.path.join(tmp, name)
        subprocess.run(["gcab", "-c"] + (["-z"] if compress else []) + [cab] + sorted(files), cwd=tmp, check=True)
        with open(cab, "rb") as f:
            write("fuzz_database_archive", name, f.read())

# Workbooks: two small XML workbooks beside the one already there.
CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '%s</Types>')
SHEET_CT = '<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>')
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL_NS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def workbook(path_name, sheets, shared, styles):
    names = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1) for i, (n, _) in enumerate(sheets))
    rels = "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                   'Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(sheets)))
    k = len(sheets)
    rels += ('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
             'Target="sharedStrings.xml"/>' % (k + 1))
    rels += ('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
             'Target="styles.xml"/>' % (k + 2))
    parts = {
        "[Content_Types].xml": CT % "".join(SHEET_CT % (i + 1) for i in range(k)),
        "_rels/.rels": RELS,
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook %s %s><sheets>%s</sheets></workbook>' % (NS, REL_NS, names),
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships '
                                      'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % rels,
        "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>'
                                % (NS, len(shared), len(shared), "".join("<si><t>%s</t></si>" % s for s in shared)),
        "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>%s</styleSheet>' % (NS, styles),
    }
    for i, (_, rows) in enumerate(sheets):
        parts["xl/worksheets/sheet%d.xml" % (i + 1)] = (
            '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (NS, rows))
    folder = os.path.join(HERE, "corpus", "fuzz_workbook")
    with zipfile.ZipFile(os.path.join(folder, path_name), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2021, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


STYLES = ('<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/>'
          '<xf numFmtId="22" applyNumberFormat="1"/><xf numFmtId="4" applyNumberFormat="1"/></cellXfs>')
workbook("two-sheets.xlsx", [
    ("Orders", '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>'
               '<row r="2"><c r="A2"><v>1</v></c><c r="B2" s="1"><v>44197</v></c><c r="C2" s="3"><v>1234.5</v></c></row>'
               '<row r="4"><c r="A4"><v>3</v></c><c r="B4" s="2"><v>44197.75</v></c>'
               '<c r="C4"><f>C2*2</f><v>2469</v></c></row>'),
    ("Notes &amp; more", '<row r="1"><c r="B1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
                         '<c r="C1" t="inlineStr"><is><t xml:space="preserve"> padded </t></is></c></row>'),
], ["Id", "Day", "Amount"], STYLES)
workbook("wide-row.xlsx", [
    ("Data", '<row r="1" spans="1:30"><c r="A1" t="s"><v>0</v></c><c r="AD1" t="s"><v>1</v></c></row>'
             '<row r="2"><c r="A2" t="b"><v>0</v></c><c r="Z2" t="e"><v>#DIV/0!</v></c><c r="AD2"><v>-1E-3</v></c></row>'),
], ["First", "Last &lt;col&gt;"], '<cellXfs count="1"><xf numFmtId="0"/></cellXfs>')
