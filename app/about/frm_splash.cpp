/*
 * Builds the splash window and runs the start-up wait on it. The constructor lays out a frame with
 * labels and a logo from boxes in twips, makes the window the event filter of itself and its
 * descendants, and centres it on the screen. A key press or click caught by eventFilter() closes
 * the window; ShowSplash() polls its visibility, so that ends the wait early. The window lives on
 * the stack of ShowSplash() and is destroyed when that returns.
 */
#include "app/about/frm_splash.h"

#include "state/twips.h"

#include "app/about/resources/program_pictures.h"
#include "app/about/splash_wait.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

namespace kestrova {

namespace {

// In twips: at 96 dpi the window is 7770 / 15 = 518 by 7395 / 15 = 493 pixels.
constexpr int kWindowWidth = 7770;
constexpr int kWindowHeight = 7395;
constexpr TwipsRect kFrame{120, 60, 7545, 7275};
// Inside the frame.
constexpr TwipsRect kCompanyProduct{165, 120, 3480, 480};
// For the left-aligned labels only the left and top of the box count, because placeLabel() sizes
// each label to its text. In kWarning the width matters too, as it sets the right edge.
constexpr TwipsRect kProductName{165, 690, 915, 285};
constexpr TwipsRect kPartNum{165, 1092, 1440, 285};
constexpr TwipsRect kVersion{165, 1494, 885, 285};
constexpr TwipsRect kPlatform{165, 1896, 960, 285};
constexpr TwipsRect kLogo{165, 2298, 7215, 4545};
constexpr TwipsRect kCopyright{165, 6960, 690, 210};
constexpr TwipsRect kWarning{6840, 6960, 600, 210};

// "Arial" where the system has it; otherwise the font matcher picks a sans-serif face.
QFont designFont(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // The F variant takes fractions, which the sizes 20.25 and 8.25 need.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, double points,
                  bool bold) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(points, bold));
    return label;
}

QString fromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

frmSplash::frmSplash(VersionInfo info, QWidget* parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint), info_(std::move(info)) {
    setObjectName(QStringLiteral("frmSplash"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(px(kWindowWidth), px(kWindowHeight));

    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("fraMainFrame"));
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame_->setGeometry(px(kFrame.left), px(kFrame.top), px(kFrame.width), px(kFrame.height));

    lblCompanyProduct_ = makeLabel(frame_, "lblCompanyProduct", "CompanyProduct", 20.25, true);
    lblProductName_ = makeLabel(frame_, "lblProductName", "Product", 12, true);
    lblPartNum_ = makeLabel(frame_, "lblPartNum", "Part Number", 12, true);
    lblVersion_ = makeLabel(frame_, "lblVersion", "Version", 12, true);
    lblPlatform_ = makeLabel(frame_, "lblPlatform", "Platform", 12, true);
    lblCopyright_ = makeLabel(frame_, "lblCopyright", "", 8.25, false);
    lblWarning_ = makeLabel(frame_, "lblWarning", "Warning", 8.25, false);
    lblWarning_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    imgLogo_ = new QLabel(frame_);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setFrameStyle(QFrame::Box | QFrame::Plain);
    imgLogo_->setScaledContents(true);
    imgLogo_->setGeometry(px(kLogo.left), px(kLogo.top), px(kLogo.width), px(kLogo.height));
    // The picture is drawn at the size inside the label's border, so frame style and geometry have
    // to be set first. At 96 dpi the label is 481 by 303 pixels and the picture 479 by 301, which
    // needs no stretching.
    imgLogo_->setPixmap(ProgramLogo(imgLogo_->contentsRect().size()));

    fillLabels();

    // Keys and clicks reach the window before its controls do, wherever they land.
    installEventFilter(this);
    // findChildren() searches recursively, so it also finds the labels inside frame_. A widget
    // added after this loop would not be filtered.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    if (QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect available = where->availableGeometry();
        // rect() starts at 0, 0, so the difference of the centres is the window's top left corner;
        // the size must be final by now. With 1920 by 1080 pixels available from 0, 0 and a window
        // of 518 by 493, that is 959 - 258 = 701 and 539 - 246 = 293.
        move(available.center() - rect().center());
    }
}

int frmSplash::px(int twips) const {
    return TwipsScale{static_cast<double>(logicalDpiY())}.toPixels(twips);
}

// Shrinks or grows the label to its text, then moves it. With keepRightEdge, `left` is not used
// and the label's current geometry decides: the warning box ends at pixel 456 + 40 = 496 at 96
// dpi, so a text 170 pixels wide starts at 326.
void frmSplash::placeLabel(QLabel* label, int left, int top, bool keepRightEdge) {
    // Read before adjustSize() changes the width.
    const int right = label->x() + label->width();
    label->adjustSize();
    if (keepRightEdge) {
        // A text wider than the space to its left starts at 0 instead of a negative position.
        label->move(std::max(0, right - label->width()), px(top));
    } else {
        label->move(px(left), px(top));
    }
}

// Runs in the constructor and again on every show, so it must give the same result when repeated.
void frmSplash::fillLabels() {
    lblCompanyProduct_->setText(fromBytes(info_.companyName));
    lblProductName_->setText(fromBytes(info_.title));
    lblPartNum_->setText(QStringLiteral("P/N: ") + fromBytes(info_.comments));
    lblVersion_->setText(QStringLiteral("Version: ") + fromBytes(FormatVersion(info_)));
    lblPlatform_->setText(QString());
    lblCopyright_->setText(fromBytes(info_.legalCopyright));
    lblWarning_->setText(fromBytes(info_.legalNotice));

    const struct {
        QLabel* label;
        TwipsRect box;
    } placements[] = {{lblCompanyProduct_, kCompanyProduct},
                      {lblProductName_, kProductName},
                      {lblPartNum_, kPartNum},
                      {lblVersion_, kVersion},
                      {lblPlatform_, kPlatform},
                      {lblCopyright_, kCopyright}};
    for (const auto& placement : placements) {
        placeLabel(placement.label, placement.box.left, placement.box.top);
    }
    // Right-aligned: it grows to the left from the design's right edge.
    lblWarning_->setGeometry(px(kWarning.left), px(kWarning.top), px(kWarning.width),
                             px(kWarning.height));
    // The design box is set again just before this call because placeLabel() takes the right edge
    // from the label's current geometry.
    placeLabel(lblWarning_, kWarning.left, kWarning.top, true);
}

void frmSplash::showEvent(QShowEvent* event) {
    fillLabels();
    QFrame::showEvent(event);
}

// Sees the events of the window and of the children it was installed on. Returning true stops the
// event there, so the widget under the pointer never handles it. Any key counts, even Shift alone.
bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        unload();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void frmSplash::unload() {
    // close() only hides the window, since it is not set to delete itself on closing. That matters
    // because ShowSplash() holds it on the stack.
    close();
}

void ShowSplash(EventPump& pump) {
    frmSplash splash;
    splash.show();
    splash.activateWindow();
    splash.setFocus();
    const auto visible = [&splash] { return splash.isVisible(); };
    SplashWait(pump, visible);
    // Runs after a dismissal as well as after the time limit. In the first case the window is
    // already hidden, closing it again changes nothing, and the wait ends at its first test.
    UnloadSplash(
        pump, [&splash] { splash.unload(); }, visible);
}

} // namespace kestrova
