/*
 * Builds a fixed-size dialog from twip measurements and fills in its texts in Initialize, after
 * the constructor has made the controls. Its buttons report back through globals: Updates sets
 * bAboutUpdates and closes, leaving the check itself to whoever opened the box. An event filter on
 * that button sees the mouse press before the click and translates it into numeric button and
 * shift codes. The contact address goes through a replaceable opener, so the browser is only the
 * fallback.
 */
#include "shell/windows/frmAbout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

bool bAboutUpdates = false;
bool bForceUpdateOffer = false;

namespace {

// Design places and sizes, twips.
struct Box {
  int left, top, width, height;
};
// Only the width and height are used; the position of the window is not set from here.
constexpr Box kAboutForm{0, 0, 8130, 5925};
constexpr Box kFrameMain{120, 120, 6135, 3495};
constexpr Box kPicture2{120, 240, 5910, 2715};
constexpr Box kFrame3{120, 3660, 6135, 2115};
// Relative to Frame3, just as kPicture2 is relative to FrameMain, because setGeometry works in the
// coordinates of the parent widget.
constexpr Box kLblReg{180, 1740, 5775, 315};
constexpr Box kFrame2{6360, 120, 1635, 5655};
// The button column inside Frame2: Close at the top, Contact 480 below, Updates 960 below.
constexpr int kButtonLeft = 120;
constexpr int kButtonTop = 240;
constexpr int kButtonWidth = 1395;
constexpr int kAboutButtonHeight = 375;

void PlaceAbout(QWidget* w, const Box& b) {
  w->setGeometry(TwipsToPixels(b.left), TwipsToPixels(b.top), TwipsToPixels(b.width), TwipsToPixels(b.height));
}

// The artwork: the program's title on a band of its colours.
QPixmap Artwork(int width, int height) {
  QPixmap pixmap(width, height);
  QPainter p(&pixmap);
  QLinearGradient band(0, 0, width, height);
  band.setColorAt(0.0, QColor(0x1d, 0x4f, 0x7a));
  band.setColorAt(1.0, QColor(0x6f, 0xa8, 0xd6));
  p.fillRect(pixmap.rect(), band);
  p.setPen(Qt::white);
  QFont font = p.font();
  // Scales the default font instead of fixing a size: a 9 point font gives a title of 19.8 points.
  font.setPointSizeF(font.pointSizeF() * 2.2);
  font.setBold(true);
  p.setFont(font);
  p.drawText(pixmap.rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, ProductTitle);
  return pixmap;
}

// A static inside the function is constructed on first use, so the opener can be installed from
// any other static initialiser without depending on initialisation order.
AddressOpener& InstalledOpener() {
  static AddressOpener opener;
  return opener;
}

}  // namespace

AddressOpener SetAddressOpener(AddressOpener opener) {
  // The old opener is moved out before the new one is stored, so the caller can put it back later
  // by passing it to this function again.
  AddressOpener previous = std::move(InstalledOpener());
  InstalledOpener() = std::move(opener);
  return previous;
}

void OpenAddress(const QString& address) {
  if (InstalledOpener())
    InstalledOpener()(address);
  else
    ShellOpen(address);
}

QString MainProgramFile() { return JoinPath(QCoreApplication::applicationDirPath(), QStringLiteral("brivex")); }

QString BuildDateOf(const QString& file) {
  const QFileInfo info(file);
  // A missing file, or a folder of that name, gives an empty string, which leaves the brackets of
  // the version line empty.
  if (!info.exists() || !info.isFile()) return QString();
  // The date alone in the short format: cutting the date-and-time text at its first blank would
  // cut dates whose own format holds blanks ("12. 12. 26").
  return QLocale::system().toString(info.lastModified().date(), QLocale::ShortFormat);
}

QString AboutVersionLine(const QString& buildDate) {
  // Uses the version constants and not AppRevision, so lowering AppRevision with the mouse gesture
  // does not change this line.
  return GetMessageText(433, QStringLiteral("Version ")) + QString::number(kVersionMajor) + QLatin1Char('.') +
         QString::number(kVersionMinor) + QLatin1Char('.') + QString::number(kVersionRevision) +
         QStringLiteral(" (") + buildDate + QStringLiteral(") ");
}

frmAbout::frmAbout(QWidget* parent) : DialogForm(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(TwipsToPixels(kAboutForm.width), TwipsToPixels(kAboutForm.height));

  FrameMain = new QGroupBox(this);
  FrameMain->setObjectName(QStringLiteral("FrameMain"));
  PlaceAbout(FrameMain, kFrameMain);
  Picture2 = new QLabel(FrameMain);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  PlaceAbout(Picture2, kPicture2);
  Picture2->setPixmap(Artwork(TwipsToPixels(kPicture2.width), TwipsToPixels(kPicture2.height)));

  Frame3 = new QGroupBox(this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  PlaceAbout(Frame3, kFrame3);
  lblReg1 = new QLabel(Frame3);
  lblReg1->setObjectName(QStringLiteral("lblReg1"));
  lblReg1->setAlignment(Qt::AlignCenter);
  QFont bold = lblReg1->font();
  bold.setBold(true);
  lblReg1->setFont(bold);
  PlaceAbout(lblReg1, kLblReg);

  Frame2 = new QGroupBox(this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  PlaceAbout(Frame2, kFrame2);
  auto button = [this](const char* name, const QString& caption, const QString& tip, int offset) {
    auto* b = new QPushButton(caption, Frame2);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Buttons in a dialog are auto-default otherwise, and one with the focus would take over the
    // Enter key from Close.
    b->setAutoDefault(false);
    // The offset counts from the top of the column: Updates, with 960, lands at 240 + 960 = 1200
    // twips.
    PlaceAbout(b, Box{kButtonLeft, kButtonTop + offset, kButtonWidth, kAboutButtonHeight});
    return b;
  };
  cmdDone = button("cmdDone", QStringLiteral("&Close"), QString(), 0);
  cmdContact = button("cmdContact", QStringLiteral("Con&tact"), QStringLiteral("Go to contact web page"), 480);
  cmdUpdates =
      button("cmdUpdates", QStringLiteral("&Updates"), QStringLiteral("Check for updates to the software"), 960);
  cmdDone->setDefault(true);

  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdContact, &QPushButton::clicked, this, [this] { cmdContact_Click(); });
  connect(cmdUpdates, &QPushButton::clicked, this, [this] { cmdUpdates_Click(); });
  // The press arrives before the click, as the gesture needs.
  cmdUpdates->installEventFilter(this);
}

bool frmAbout::Initialize(const std::vector<Variant>& args) {
  Q_UNUSED(args);
  // Runs before the texts below are set, so that the composed title, version line and closing line
  // are what remains in the controls.
  LocalizeShellForm(this);
  setWindowTitle(GetMessageText(432, QStringLiteral("About ")) + ProductTitle);
  FrameMain->setTitle(AboutVersionLine(BuildDate()));
  lblReg1->setText(GetMessageText(443, QStringLiteral("Thank You For Choosing ")) + AppTitle + QLatin1Char('!'));
  return true;
}

QString frmAbout::BuildDate() const { return BuildDateOf(MainProgramFile()); }

void frmAbout::cmdDone_Click() { close(); }

void frmAbout::cmdContact_Click() {
  const QString text = QStringLiteral("%contacturl%");
  // The placeholder is resolved at each click, so the address follows the resource variables as
  // they are at that moment.
  OpenAddress(oResourceVariables ? oResourceVariables->SubstituteVariables(text) : text);
}

void frmAbout::cmdUpdates_Click() {
  // Set before close(), so the flag is already in place when the modal call returns to its opener.
  bAboutUpdates = true;
  close();
}

void frmAbout::cmdUpdates_MouseDown(int Button, int Shift) {
  // An exact comparison, not a bit test: Ctrl with Shift arrives as 2 + 1 = 3 and does nothing
  // here.
  if (Button == 1 && Shift == 2) {
    --AppRevision;
    bForceUpdateOffer = true;
  }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cmdUpdates && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Left, right and middle become 1, 2 and 4; other mouse buttons stay 0 and so cannot match the
    // gesture.
    int button = 0;
    if (mouse->button() == Qt::LeftButton) button = 1;
    else if (mouse->button() == Qt::RightButton) button = 2;
    else if (mouse->button() == Qt::MiddleButton) button = 4;
    // The modifiers add up as bits: Shift 1, Ctrl 2, Alt 4, so Ctrl with Alt gives 6.
    int shift = 0;
    if (mouse->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (mouse->modifiers() & Qt::ControlModifier) shift |= 2;
    if (mouse->modifiers() & Qt::AltModifier) shift |= 4;
    cmdUpdates_MouseDown(button, shift);
  }
  // The press is passed on rather than consumed here, so the button can still produce its normal
  // click and run cmdUpdates_Click.
  return DialogForm::eventFilter(watched, event);
}

void RegisterAboutForm() {
  RegisterFormFactory(QStringLiteral("frmAbout"), [] { return std::make_unique<frmAbout>(); });
}

}  // namespace tl
