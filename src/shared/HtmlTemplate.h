#pragma once
// HTML page templates: the page files shipped in the program's data folder, the named fragments a
// page carries between comment markers, and two small routines that turn text into HTML.
//
// A page file holds its visible HTML and, usually, a block
//   <!-- templates --> ... <!-- end templates -->
// of fragments, each between "<!-- template NAME -->" and "<!-- end template NAME -->". A page
// builder cuts the fragments out, fills their %Name% placeholders, repeats them as needed and
// removes the block before the page is written to the temporary folder and shown. Marker texts
// must match exactly (one blank on each side of the name); letter case is ignored.
//
// Nothing here reports a failure: a missing page gives an empty page, a missing fragment an empty
// fragment, a page without the block comes back as it was.

#include <QString>

#include "shared/Variant.h"

namespace tl {

// The page file DataSubFolder + name + ".html" in ProgramFolder, every line followed by CR LF;
// empty when the file is missing. The same folder serves every interface language.
QString ReadTemplateFile(const QString& name);

// The fragment named name. Without bClean it runs from its start marker (included) up to its end
// marker (excluded). With bClean the start marker's line is dropped (everything up to and
// including the first LF) and every lower-case "<p>" is removed; "<P>" stays. Empty when either
// marker is missing or the end marker comes first. The first start marker and the first end
// marker of that name count, wherever they stand in the page.
QString GetHtmlTemplate(const QString& html, const QString& name, bool bClean);

// The page without its fragments block. The end marker takes the two characters after it with it
// (normally its CR LF), whatever they are. Unchanged when either block marker is missing or the
// end marker comes first.
QString RemoveTemplatesBlock(const QString& html);

// Plain text as HTML paragraphs: three CR LF in a row count as two, and every two CR LF become
// "<p>" + CR LF; a single line break stays. Null or Empty gives the empty text.
QString ParagraphsToHtml(const Variant& text);

// Table rows from a two-dimensional array of cell texts (rows in the first dimension, columns in
// the second, index 0 of either unused): per row "<tr>", cellTemplate once per cell with every
// "%cell%" replaced by the cell's text ("&nbsp;" for an empty cell, wrapped in <b></b> in row 1),
// then "</tr>" and CR LF. Anything but a two-dimensional array gives the empty text.
QString HtmlTableRows(const Variant& cells, const QString& cellTemplate);

}  // namespace tl
