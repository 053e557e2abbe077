#pragma once
// Shared set-up of the workbook-output tests: a fresh workbook application per test, messages
// recorded instead of shown, workbooks never opened, and the independent read-back of written
// files through openpyxl.

#include "TestEnv.h"
#include "data/access/DataAccess.h"
#include "excel/XLModel.h"
#include "excel/XLUtils.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tltest {

// The JSON that read_workbook.py prints for path; fails the test when the reader fails.
QJsonObject ReadBack(const QString& path, int maxRows = 0);

inline QJsonObject SheetOf(const QJsonObject& book, const QString& name) {
  for (const auto& s : book[QStringLiteral("sheets")].toArray())
    if (s.toObject()[QStringLiteral("name")].toString() == name) return s.toObject();
  ADD_FAILURE() << "no sheet " << name.toStdString();
  return {};
}

inline QStringList SheetNames(const QJsonObject& book) {
  QStringList names;
  for (const auto& s : book[QStringLiteral("sheets")].toArray()) names << s.toObject()[QStringLiteral("name")].toString();
  return names;
}

inline QJsonObject CellOf(const QJsonObject& sheet, const QString& a1) {
  return sheet[QStringLiteral("cells")].toObject()[a1].toObject();
}

// The spreadsheet program that proves a written workbook opens (libreoffice-calc-nogui), or
// empty when it is not installed.
inline QString SpreadsheetProgram() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

// The lines of sheet `sheet` of workbook `file` as the spreadsheet program `soffice` converts it,
// headless, to CSV in workDir (its profile there too); empty when it could not (the reason in
// *error).
inline QStringList SheetAsConvertedCsv(const QString& soffice, const QString& file, const QString& workDir,
                                       const QString& sheet, QString* error) {
  const QString out = workDir + QStringLiteral("/converted");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), workDir);
  // The file reads the same in every session; the CSV it is converted to is written in the
  // spreadsheet program's locale, which the expected texts are in.
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
  p.setProcessEnvironment(env);
  // Every sheet to its own file (the last filter option -1): name-Sheet.csv.
  p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/lo-profile"),
                    QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                    QStringLiteral("--outdir"), out, file});
  p.waitForFinished(180000);
  QFile f(out + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('-') + sheet + QStringLiteral(".csv"));
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QString::fromLocal8Bit(p.readAllStandardError());
    return {};
  }
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class ExcelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::XLApplication::SetStartRefused(false);
    tl::XLApplication::SetDefaultVersion(QStringLiteral("16.0"));
    tl::ExcelVersion.clear();
    tl::ExcelObject().reset();
    tl::bTestSetRunning = false;
    tl::bUseColumnOrder = false;
    tl::ColumnOrder.clear();
    oldSink_ = tl::SetMessageSink(&messages_);
    oldStatus_ = tl::SetStatusSink(&status_);
    dir_ = FreshDir(QStringLiteral("xl"));
  }
  void TearDown() override {
    tl::SetMessageSink(oldSink_);
    tl::SetStatusSink(oldStatus_);
    tl::XLApplication::QuitRunning();
    tl::XLApplication::SetDefaultVersion(QStringLiteral("16.0"));
    tl::ExcelObject().reset();
    tl::bTestSetRunning = false;
  }
  // A started clsExcel on a fresh workbook application.
  tl::clsExcel& Started(const QString& version = QStringLiteral("16.0")) {
    tl::XLApplication::SetDefaultVersion(version);
    ex_ = std::make_shared<tl::clsExcel>();
    tl::ExcelObject() = ex_;
    EXPECT_TRUE(ex_->Start(false, false));
    return *ex_;
  }
  // Saves the active workbook into the test folder and reads it back.
  QJsonObject SaveAndRead(const QString& file = QStringLiteral("out.xlsx"), int maxRows = 0) {
    const QString path = dir_ + QLatin1Char('/') + file;
    QString error;
    EXPECT_TRUE(ex_->xlApp->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
    return ReadBack(path, maxRows);
  }
  QStringList Prompts() const {
    QStringList p;
    for (const auto& c : messages_.calls) p << c.prompt;
    return p;
  }

  tl::RecordingMessageSink messages_;
  tl::RecordingStatusSink status_;
  tl::MessageSink* oldSink_ = nullptr;
  tl::StatusSink* oldStatus_ = nullptr;
  std::shared_ptr<tl::clsExcel> ex_;
  QString dir_;
};

}  // namespace tltest
