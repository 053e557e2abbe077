#pragma once
// The Gap Analysis dialog: one column of the current table, its first and last value shown for
// information, a preview of the gaps into a grid, and on Finished the worksheet copy, the table
// kept or dropped and the macro line. Opened without a modal loop by name ("frmGaps"), so it
// shows its result in the main window itself when it closes.
//
// A preview replaces the table of the previous one (dropped with its audit entry); a failed
// preview leaves nothing behind and Finished then stops; choosing another column clears the
// preview, so Finished analyses the column it names. Any close drops the last preview's table
// unless "Write Results To Table" is ticked.

#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class frmGaps : public DialogForm {
  Q_OBJECT

 public:
  explicit frmGaps(QWidget* parent = nullptr);
  ~frmGaps() override;

  // (connection, table name, main window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  QComboBox* lstColumns = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QLabel* lblStart = nullptr;
  QLineEdit* txtStart = nullptr;
  QLabel* lblEnd = nullptr;
  QLineEdit* txtEnd = nullptr;
  QDateEdit* DTPStart = nullptr;
  QDateEdit* DTPEnd = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdPreview = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;
  QTableWidget* Grid = nullptr;
  QLabel* StatusBar1 = nullptr;

  // The table of the last successful preview; empty when there is none.
  const QString& PreviewTable() const { return result_; }
  // How many columns have had their range read (each at most once).
  int ProbeCount() const { return probes_; }

 public slots:
  void lstColumns_Click();
  // False when no column is chosen, no output is ticked or the analysis failed.
  bool cmdPreview_Click();
  void cmdDone_Click();

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Range {
    bool probed = false;
    Variant first, last;
  };
  void Probe(const QString& column, const QString& kind, Range& range);
  void FillGrid();
  void ClearPreview();
  // Drops the last preview's table (with its audit entry), or only forgets it.
  void DropPreview();
  void ForgetPreview();
  // The closing steps, once.
  void Closing();

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<frmMain> parentForm_;
  bool initializing_ = true;
  bool previewed_ = false;
  bool closed_ = false;
  QString result_;
  std::vector<Range> ranges_;  // by list position (0 is "None")
  int probes_ = 0;
};

void RegisterGapsForm();

}  // namespace tl
