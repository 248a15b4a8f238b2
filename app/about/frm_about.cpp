/*
 * Builds the About window from coordinates in twips and runs it in an event loop of its own. The
 * constructor creates the widgets with placeholder captions, fillLabels() replaces these from the
 * version data, and paintEvent() draws the separator in the strip between the description and the
 * disclaimer. AboutCommand() shows the window, pumps events while it is visible and then deletes
 * it. Hiding the window is therefore what ends the command, however it comes about.
 */
#include "app/about/frm_about.h"

#include "state/twips.h"

#include "app/about/resources/program_pictures.h"
#include "app/about/splash_wait.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace kestrova {

namespace {

// There are 1440 twips to the inch, so 15 make one pixel at 96 dpi: the window is 5655 / 15 = 377
// by 3630 / 15 = 242 pixels there.
constexpr int kWindowWidth = 5655;
constexpr int kWindowHeight = 3630;
// Only the left and top of this box last. Its 540 twips would be 36 pixels at 96 dpi, but
// adjustSize() gives the label the size of the 32-pixel picture.
constexpr TwipsRect kIcon{240, 240, 540, 540};
constexpr TwipsRect kTitle{1050, 240, 3885, 480};
constexpr TwipsRect kVersion{1050, 780, 3885, 225};
constexpr TwipsRect kDescription{1050, 1125, 3885, 1170};
constexpr TwipsRect kDisclaimer{255, 2625, 3870, 825};
constexpr TwipsRect kOK{4245, 2625, 1260, 345};
constexpr TwipsRect kSysInfo{4260, 3075, 1245, 345};

// The etched separator: a grey line with a wider white one just below it.
constexpr int kGreyLineY = 2430;
constexpr int kGreyLineLeft = 225;
constexpr int kWhiteLineY = 2445;
constexpr int kWhiteLineLeft = 240;
constexpr int kLinesRight = 5450;

constexpr int kIconPixels = 32;
const QColor kIconBackground(192, 192, 192);

constexpr const char* kDescriptionText =
    "This program is used to send commands and receive responses from the Kestrova.";

// The length is passed on, so the text does not end at a zero byte inside it.
QString fromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// `sysInfo` and `info` are moved from before the body runs, so the body has to use the members.
frmAbout::frmAbout(const Registry& registry, SysInfoHooks sysInfo, QWidget* parent,
                   VersionInfo info)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      registry_(registry), sysInfo_(std::move(sysInfo)), info_(std::move(info)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Kestrova Terminal"));
    setModal(false);
    setFixedSize(px(kWindowWidth), px(kWindowHeight));

    const auto place = [this](QWidget* widget, const char* name, const TwipsRect& box) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(px(box.left), px(box.top), px(box.width), px(box.height));
    };

    picIcon_ = new QLabel(this);
    place(picIcon_, "picIcon", kIcon);
    // A label does not paint its own background unless told to. The icon is transparent around the
    // keypad, and the grey shows there.
    picIcon_->setAutoFillBackground(true);
    QPalette grey = picIcon_->palette();
    grey.setColor(QPalette::Window, kIconBackground);
    picIcon_->setPalette(grey);
    picIcon_->setPixmap(ProgramIcon(kIconPixels));
    picIcon_->adjustSize(); // the box takes the picture's size

    lblTitle_ = new QLabel(QStringLiteral("Application Title"), this);
    place(lblTitle_, "lblTitle", kTitle);
    lblVersion_ = new QLabel(QStringLiteral("Version"), this);
    place(lblVersion_, "lblVersion", kVersion);
    lblDescription_ = new QLabel(QStringLiteral("App Description"), this);
    place(lblDescription_, "lblDescription", kDescription);
    lblDescription_->setWordWrap(true);
    lblDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDisclaimer_ = new QLabel(QStringLiteral("Warning: ..."), this);
    place(lblDisclaimer_, "lblDisclaimer", kDisclaimer);
    lblDisclaimer_->setWordWrap(true);
    lblDisclaimer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK_, "cmdOK", kOK);
    cmdOK_->setDefault(true);
    cmdSysInfo_ = new QPushButton(QStringLiteral("&System Info..."), this);
    place(cmdSysInfo_, "cmdSysInfo", kSysInfo);
    // Buttons in a dialog are auto-default, which would make this one the default while it has the
    // focus. Switched off, Enter goes to OK even then.
    cmdSysInfo_->setAutoDefault(false);

    // OK unloads (hides) the window; Esc reaches reject(), which does the same.
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo_, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    // Needs all four text labels to exist, so it comes after they are created.
    fillLabels();
    cmdOK_->setFocus();
}

// The vertical resolution serves for widths as well as heights, so the layout keeps its
// proportions.
int frmAbout::px(int twips) const {
    return TwipsScale{static_cast<double>(logicalDpiY())}.toPixels(twips);
}

void frmAbout::fillLabels() {
    lblTitle_->setText(fromBytes(info_.title));
    lblVersion_->setText(QStringLiteral("Version ") + fromBytes(FormatVersion(info_)));
    lblDescription_->setText(QString::fromLatin1(kDescriptionText));
    lblDisclaimer_->setText(fromBytes(info_.legalCopyright) + QLatin1Char('\n') +
                            fromBytes(info_.legalNotice));
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo(registry_, sysInfo_);
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(px(kGreyLineLeft), px(kGreyLineY), px(kLinesRight), px(kGreyLineY));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(px(kWhiteLineLeft), px(kWhiteLineY), px(kLinesRight), px(kWhiteLineY));
}

void AboutCommand(QWidget* mainWindow, EventPump& pump, const Registry& registry,
                  SysInfoHooks sysInfo) {
    // Guarded: the main window may be destroyed while events run, and takes its children
    // with it.
    QPointer<frmAbout> about = new frmAbout(registry, std::move(sysInfo), mainWindow);
    about->show();
    about->activateWindow();
    // `about` is tested first because a pass of event processing may have destroyed the window
    // with its parent. show() has to come before the loop, or the first test would end it at once.
    while (about && about->isVisible()) {
        pump.processEvents();
        pump.sleepMs(kIdlePauseMs);
    }
    // Without this the hidden window would stay a child of the main window, one more for each use
    // of the command. If the parent has already destroyed it, the pointer is null and the delete
    // does nothing.
    delete about.data();
}

} // namespace kestrova
