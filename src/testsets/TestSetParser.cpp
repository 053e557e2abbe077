/*
 * Passes each call on to the free function of the same name in tl, positions and output arguments
 * included, so results match those of calling the functions directly.
 */
#include "testsets/TestSetParser.h"

#include "shared/ScriptTags.h"

namespace tl {

// The tl:: is needed in all of these: a bare name would find the method itself and recurse without
// end.
QString clsTestSetParser::GetNextLine(int& p, const QString& txt) const { return tl::GetNextLine(p, txt); }
QString clsTestSetParser::GetNextLine1(int& p1, const QString& txt) const { return tl::GetNextLine1(p1, txt); }
QString clsTestSetParser::GetNextLine2(int& p1, const QString& txt) const { return tl::GetNextLine2(p1, txt); }
QString clsTestSetParser::GetNextDelimitedLine(int& p1, const QString& txt, const QString& delimiter) const {
  return tl::GetNextDelimitedLine(p1, txt, delimiter);
}
QStringList clsTestSetParser::GetTagContents(const QString& txt, int& nItems, QString& Tag, QString& tagParms) const {
  return tl::GetTagContents(txt, nItems, Tag, tagParms);
}
QString clsTestSetParser::ConvertToVBStatement(const QString& txt) const { return tl::ConvertToVBStatement(txt); }
QString clsTestSetParser::ConvertToVBScript(const QString& txt) const { return tl::ConvertToVBScript(txt); }

}  // namespace tl
