#pragma once
// python's own reading of an .odt file, one line per block: "P:" text (a bold paragraph "B:"),
// "BREAK" for a page break, "T:" a table (cells joined by "|", rows by "/", "!" before a table
// whose first row is bold). The archive must start with the uncompressed media type.
#include <QString>

namespace tltest {

inline QString OdtReaderScript() {
  return QStringLiteral(R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED, 'mimetype first'
assert z.read('mimetype') == b'application/vnd.oasis.opendocument.text'
assert 'META-INF/manifest.xml' in z.namelist()
ns = {'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}
root = ET.fromstring(z.read('content.xml'))
brk, bold = set(), set()
for s in root.iter('{%s}style' % ns['style']):
    name = s.get('{%s}name' % ns['style'])
    for p in s.iter('{%s}paragraph-properties' % ns['style']):
        if p.get('{%s}break-after' % ns['fo']) == 'page': brk.add(name)
    for t in s.iter('{%s}text-properties' % ns['style']):
        if t.get('{%s}font-weight' % ns['fo']) == 'bold': bold.add(name)
def text_of(e):
    out = e.text or ''
    for c in e:
        tag = c.tag.split('}')[1]
        if tag == 's': out += ' ' * int(c.get('{%s}c' % ns['text'], '1'))
        elif tag == 'tab': out += '\t'
        elif tag == 'line-break': out += '\n'
        else: out += text_of(c)
        out += c.tail or ''
    return out
body = root.find('office:body/office:text', ns)
for e in body:
    tag = e.tag.split('}')[1]
    style = e.get('{%s}style-name' % ns['text'])
    if tag == 'p':
        if style in brk: print('BREAK')
        else: print(('B:' if style in bold else 'P:') + text_of(e))
    elif tag == 'table':
        rows = e.findall('table:table-row', ns)
        first = rows[0].find('table:table-cell/text:p', ns) if rows else None
        mark = '!' if first is not None and first.get('{%s}style-name' % ns['text']) in bold else ''
        print('T:' + mark + '/'.join('|'.join(text_of(p) for c in r.findall('table:table-cell', ns) for p in c.findall('text:p', ns)) for r in rows))
)PY");
}

}  // namespace tltest
