#pragma once
// The manager's parameter area: the current test set's parameters edited one at a time with
// native controls. A list of the parameters, one frame per parameter kind in a stacked widget
// (only the frame of the chosen parameter is in view, "no configurable parameters" when the set
// has none), the switch that enables the set, and the Save, Run and Edit buttons, whose work the
// manager does (it owns the database and the tree).
//
// Typing stores into the test-set object at once (a number only once it reads as one);
// StoreParameterFrame writes the whole frame and refuses a Number or Range text that is no number
// with the message the page's form gives. Showing another set drops a change still pending in the
// frame: it belongs to the set that was shown, never to the new one.

#include <QGroupBox>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace tl {

class clsTestSetParameter;
namespace ts {
class clsTestSet;
}

class ParameterFrames : public QWidget {
  Q_OBJECT

 public:
  // The frame captions, which are the parameter kinds they edit, in frame order.
  static const QStringList& FrameCaptions();
  static constexpr int kListRows = 64;

  explicit ParameterFrames(QWidget* parent = nullptr);

  // Resets the area for set (none: an empty area): list refilled, first parameter shown, nothing
  // pending, Save disabled.
  void ShowTestSet(const std::shared_ptr<ts::clsTestSet>& set);
  // Shows parameter index (1-based) in its frame.
  void ShowParameter(int index);
  // Writes the shown frame into its parameter. False (after the message) when a number box holds
  // text that is no number; nothing of the frame is stored then.
  bool StoreParameterFrame();
  void MarkParameterChanged(bool flag);

  // The frame shown, -1 for none (no parameters, or a kind outside the ten).
  int CurrentFrameIndex = -1;
  int CurrentParamIndex = 0;
  bool bLoading = false;
  bool bDirty = false;  // the shown frame has changes StoreParameterFrame has not written yet
  std::shared_ptr<ts::clsTestSet> testSet;

  QGroupBox* frameParamaters;
  QListWidget* lstParams;
  QCheckBox* chkEnabled;
  QStackedWidget* frames;
  QLabel* Label5;  // the text of FrameNone
  QGroupBox* FrameParameter[10];
  QLabel* lblDescription[10];
  QLineEdit *txtNumber, *txtTxt, *txtNumber1, *txtNumber2, *txtFile, *txtFolder;
  QDateEdit *dt, *dt1, *dt2;
  QCheckBox* chkYesNo;
  QListWidget* lstCheck;
  QTableWidget* gridList;
  QPushButton *cmdBrowseFile, *cmdBrowseFolder;
  QPushButton *cmdSave, *cmdRun, *cmdEdit;

 signals:
  void SaveRequested();
  void RunRequested();
  void EditRequested();

 private:
  clsTestSetParameter* Current() const;
  void Changed(const std::function<void(clsTestSetParameter&)>& store);
  void LoadListGrid(const clsTestSetParameter& p);
  void StoreListValues(clsTestSetParameter& p);
  void LoadCheckList(const clsTestSetParameter& p);
  void StoreCheckListValues(clsTestSetParameter& p);
};

}  // namespace tl
