// The workbook writer: the input decodes to cell values (texts of any UTF-16 units, numbers,
// dates, Booleans, formulas with their cached results) and a sheet name. They are set cell by
// cell on one sheet and through the block writer into the row store of another, the workbook is
// saved as .xlsx and read back with the program's reader: every value must come back as it was
// written (a number to the 16 significant digits the writer puts in the file; a date the 1900
// date system cannot hold as its text; a number the file cannot hold as no value).

#include "FuzzSupport.h"

#include "data/ado/WorkbookReader.h"
#include "excel/XLModel.h"
#include "excel/XLWriter.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <map>

namespace {

using tl::Variant;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Unit() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  double Double() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{Byte()} << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Characters that matter to the file's text escapes, one byte each.
QChar Interesting(uint8_t b) {
  static const char16_t kAlphabet[] = {'_', 'x', '0', '0', '4', '1', '_', 'A', 'f', 'F', 'g', ' ', '\r', '\n', '\t', 0,
                                       1,   31,  127, 0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xE9, '&',
                                       '<', '>', '"', '\''};
  return QChar(kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0])]);
}

Variant PlainValue(Input& in) {
  const uint8_t kind = in.Byte() % 8;
  switch (kind) {
    case 0: {
      QString s;
      for (int n = in.Byte(); n > 0 && in.More(); --n) s += QChar(in.Unit());
      return Variant(s);
    }
    case 1: {
      QString s;
      for (int n = in.Byte() % 40; n > 0 && in.More(); --n) s += Interesting(in.Byte());
      return Variant(s);
    }
    case 2: return Variant(in.Double());
    case 3: return Variant::Date(in.Double());
    case 4: {
      // Days around 1900 with a fraction: where the 1900 system counts differently.
      const int16_t days = static_cast<int16_t>(in.Unit());
      return Variant::Date(days / 64.0);
    }
    case 5: return Variant((in.Byte() & 1) != 0);
    case 6: return Variant();
    default: return Variant(static_cast<double>(static_cast<int16_t>(in.Unit())) / 8.0);
  }
}

bool Close(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-15 * std::max(std::fabs(a), std::fabs(b)) * 8;
}

// What reading back must give for value v written under a date format or not.
Variant Expected(const Variant& v) {
  if (const QString* s = v.StringPtr()) return Variant(s->left(32767));
  if (v.IsDate()) {
    const double d = v.OleValue();
    if (!std::isfinite(d)) return Variant();
    if (!tl::WorkbookSerialFromOleDate(d)) return Variant(Variant::Date(d).ToString());
    return v;
  }
  if (v.IsBool() || v.IsEmpty()) return v;
  const double d = v.ToDouble();
  return std::isfinite(d) ? Variant(d) : Variant();
}

bool Same(const Variant& got, const Variant& want) {
  if (want.IsEmpty()) return got.IsEmpty() || (got.IsString() && got.StringPtr()->isEmpty());
  // An empty text is a blank cell in the file.
  if (want.IsString() && want.StringPtr()->isEmpty()) return got.IsEmpty() || (got.IsString() && got.StringPtr()->isEmpty());
  if (want.IsString()) return got.IsString() && *got.StringPtr() == *want.StringPtr();
  if (want.IsBool()) return got.IsBool() && got.ToBool() == want.ToBool();
  if (want.IsDate()) return got.IsDate() && Close(got.OleValue(), want.OleValue());
  return !got.IsDate() && !got.IsString() && Close(got.ToDouble(), want.ToDouble());
}

std::string Show(const Variant& v) {
  QString s;
  for (QChar c : v.ToString())
    s += c.unicode() < 32 || c.unicode() > 126 ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
  const char* kind = v.IsDate() ? "date " : v.IsString() ? "text " : v.IsEmpty() ? "empty " : v.IsBool() ? "bool " : "number ";
  return kind + s.toStdString();
}

using Rows = std::map<long long, std::vector<Variant>>;

Variant At(const Rows& rows, long long row, int col) {
  auto it = rows.find(row);
  if (it == rows.end() || static_cast<int>(it->second.size()) < col) return Variant();
  return it->second[static_cast<size_t>(col - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8 * 1024) return 0;
  tlfuzz::QuietMessages();
  Input in(data, size);
  QString name;
  for (int n = in.Byte() % 8; n > 0; --n) name += (in.Byte() & 1) ? Interesting(in.Byte()) : QChar(in.Unit());

  // Column 1 plain values, column 2 formulas with a cached result, each in rows from 1.
  std::vector<Variant> values;
  std::vector<std::pair<int, Variant>> formulas;
  while (in.More() && values.size() < 64) {
    const bool formula = (in.Byte() & 7) == 0;
    Variant v = PlainValue(in);
    // A Boolean result has no form in the writer's formula cells: it goes out as its number.
    if (formula && v.IsBool()) v = Variant(v.ToBool() ? -1.0 : 0.0);
    if (formula) formulas.emplace_back(static_cast<int>(formulas.size()) + 1, std::move(v));
    else values.push_back(std::move(v));
  }

  auto app = tl::XLApplication::StartNew();
  auto book = app->AddWorkbook(1);
  auto cells = book->Sheet(1);
  bool renamed = book->Rename(cells.get(), name);
  // The writer leaves an empty sheet of a default name ("Sheet2") out of the file beside one that
  // holds something; this target checks values, so neither sheet has such a name.
  static const QRegularExpression defaultName(QStringLiteral("^Sheet\\d+$"));
  if (!renamed || defaultName.match(cells->Name()).hasMatch()) {
    (void)book->Rename(cells.get(), QStringLiteral("Cells"));
    renamed = false;
  }
  for (size_t i = 0; i < values.size(); ++i) cells->SetValue(static_cast<int>(i + 1), 1, values[i]);
  for (const auto& [row, cached] : formulas) cells->SetFormula(row, 2, QStringLiteral("=A1"), cached);
  // The block writer from row 2001 goes straight to the row store, typing dates as it does.
  auto stored = book->AddSheet(0);
  (void)book->Rename(stored.get(), QStringLiteral("Stored"));
  const int slot = tl::OpenWriter(16, 1, stored, 2001, 1);
  for (size_t i = 0; i < values.size(); ++i) tl::BufferRow(slot, static_cast<long>(i + 1), &values[i], 1);
  if (!tl::CloseWriter(slot)) tlfuzz::Broken("the block writer failed");

  const QString path = tlfuzz::ScratchFolder() + QStringLiteral("/written.xlsx");
  QString error;
  if (!book->SaveAs(path, &error)) tlfuzz::Broken("a workbook of plain values was not saved");
  tl::XLApplication::QuitRunning();

  tl::WorkbookReader reader;
  if (!reader.Open(path)) {
    fprintf(stderr, "%s\n", qPrintable(reader.ErrorText()));
    tlfuzz::Broken("the saved workbook does not open");
  }
  if (reader.SheetCount() != 2) tlfuzz::Broken("a sheet went missing");
  if (renamed && reader.SheetName(0) != name) tlfuzz::Broken("the sheet name read back changed");
  std::vector<Rows> sheets(2);
  for (int i = 0; i < 2; ++i)
    if (!reader.ReadSheet(i, [&](long long row, const std::vector<Variant>& cellsRead) {
          sheets[static_cast<size_t>(i)][row] = cellsRead;
          return true;
        }))
      tlfuzz::Broken("a saved sheet cannot be read");
  const Rows& inMemory = sheets[0];  // the new sheet went after the first
  const Rows& fromStore = sheets[1];

  auto check = [](const Variant& got, const Variant& written, const char* where, long long row) {
    const Variant want = Expected(written);
    if (Same(got, want)) return;
    fprintf(stderr, "%s row %lld: wrote %s, expected %s, read %s\n", where, row, Show(written).c_str(), Show(want).c_str(),
            Show(got).c_str());
    tlfuzz::Broken("a cell value read back changed");
  };
  for (size_t i = 0; i < values.size(); ++i) {
    check(At(inMemory, static_cast<long long>(i + 1), 1), values[i], "cell", static_cast<long long>(i + 1));
    check(At(fromStore, static_cast<long long>(2001 + i), 1), values[i], "stored", static_cast<long long>(2001 + i));
  }
  for (const auto& [row, cached] : formulas) check(At(inMemory, row, 2), cached, "formula", row);
  return 0;
}
