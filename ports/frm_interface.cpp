/*
 * Runs a modeless dialog for choosing and testing a port, working directly on the port list and
 * serial component it shares with its caller through env_. Each window activation refills the list
 * from the port list, and each selection writes the port number and index back there at once. A
 * test opens the selected entry with the opener its kind needs and leaves only flags and a tick
 * count, which the timer turns into the final picture and caption. OK, Cancel, Escape and the
 * close box all end in Form_Unload, which hides the dialog but does not delete it, so a caller can
 * wait for it to become invisible.
 */
#include "ports/frm_interface.h"

#include "state/twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QScreen>
#include <QScrollBar>

#include <optional>

#include "link/port_numbering.h"
#include "ports/line_settings_dialog.h"
#include "ports/open_com_port.h"
#include "ports/open_port_entry.h"
#include "ports/open_udv_port.h"
#include "ports/port_discovery.h"
#include "ports/resources/test_result_pictures.h"

namespace kestrova {

namespace {

// The design's places, in twips; the three test-result controls sit inside Frame1.
constexpr TwipsRect kDialogClient{345, 630, 6015, 2415};
constexpr TwipsRect kLstComPort{120, 120, 5775, 330};
constexpr TwipsRect kFrame1{120, 480, 3615, 1215};
constexpr TwipsRect kBtnTestPort{1080, 240, 2295, 375};
// Only the left, top and width are used: the width is the size handed to the picture drawing, and
// the label then takes the size of the result.
constexpr TwipsRect kPctTestResult{120, 240, 780, 780};
constexpr TwipsRect kLblTestResult{1080, 585, 1740, 435};
constexpr TwipsRect kBtnRescan{120, 1920, 2160, 375};
constexpr TwipsRect kBtnConfigCommPort{4200, 600, 1695, 375};
constexpr TwipsRect kCancelButton{4200, 1260, 1695, 375};
constexpr TwipsRect kOKButton{4200, 1920, 1695, 375};
constexpr int kTimer1IntervalMs = 100;

const QString kNotTested = QStringLiteral("not tested");

// The design's sans-serif face first, then faces of similar width where it is missing.
QFont dialogFont(qreal points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A caption wider than its button (a wider fallback face) gets a smaller size rather than
// being cut off at both ends.
void fitCaption(QPushButton* button) {
    // Both the text and the geometry must be set before this runs. From the dialog's 8 points the
    // loop takes at most four half-point steps and stops at 6, even if the caption is still too
    // wide. With the padding, a 105-pixel caption on a 113-pixel button counts as 117 and is made
    // smaller.
    constexpr qreal kSmallestPoints = 6.0;
    constexpr int kPaddingPx = 12;
    QFont font = button->font();
    while (QFontMetrics(font).horizontalAdvance(button->text()) + kPaddingPx > button->width() &&
           font.pointSizeF() > kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    button->setFont(font);
}

QString fromBytes(const std::string& bytes) {
    // Entries carry registry texts, which are UTF-8; the registry layer hands out well-formed
    // UTF-8 only, so the entry comes back unchanged.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

std::string SystemDeviceForPort(std::int16_t number) {
    return DeviceForPort(number, PortMap{});
}

namespace {

// The port number an entry's tool tip is about; nothing for a UDV entry that names none.
std::optional<std::int16_t> hintPort(const std::string& entry) {
    // This number stands for an ordinary entry; for a UDV entry the number it names replaces it
    // below.
    std::int64_t number = DialogPortNumber(entry);
    if (IsUdvEntry(entry)) {
        const UdvEntryNumber named = UdvEntryPortNumber(entry);
        if (!named.named) {
            return std::nullopt;
        }
        number = named.number;
    }
    return ToPortNumber(number);
}

} // namespace

// The cases are tried in order: a UDV entry without a number, then no device, then the simulator,
// then a real device. A port number of zero or less, or an empty deviceForPort, ends in the
// no-device text without a lookup.
std::string DeviceHint(const std::string& entry,
                       const std::function<std::string(std::int16_t)>& deviceForPort) {
    const std::optional<std::int16_t> named = hintPort(entry);
    if (!named) {
        return "The device driver tells this UDV port's number when it is opened";
    }
    const std::int16_t port = *named;
    const std::string device = port > 0 && deviceForPort ? deviceForPort(port) : std::string();
    if (device.empty()) {
        return "No device on this system for " + PortNameFor(port);
    }
    if (device == kSimulatorTarget) {
        return PortNameFor(port) + " is the simulated PIN-pad";
    }
    return PortNameFor(port) + " is " + device + " on this system";
}

std::string DeviceTip(const std::string& entry,
                      const std::function<std::string(std::int16_t)>& deviceForPort,
                      const std::function<std::string(std::int16_t)>& portFacts) {
    std::string tip = DeviceHint(entry, deviceForPort);
    const std::optional<std::int16_t> port = hintPort(entry);
    // Facts are asked for only when the entry gives a positive number, so a UDV entry without one
    // keeps the plain hint. An empty answer adds no blank line.
    if (port && *port > 0 && portFacts) {
        const std::string facts = portFacts(*port);
        if (!facts.empty()) {
            tip += "\n" + facts;
        }
    }
    return tip;
}

// The order matters: the callbacks get their defaults first because tipFor and the configure
// button use them later, and the controls must exist before Form_Load sets the picture. The timer
// is only prepared here; Form_Activate starts it. env_ keeps references to the port context and
// registry, so both must outlive the dialog.
frmInterface::frmInterface(InterfaceEnvironment environment, QWidget* parent)
    : QDialog(parent), env_(std::move(environment)) {
    if (!env_.configurePort) {
        env_.configurePort = EditLineSettings;
    }
    if (!env_.deviceForPort) {
        env_.deviceForPort = SystemDeviceForPort;
    }
    setWindowTitle(QStringLiteral("Interface selection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowIcon(QApplication::windowIcon());
    buildControls();

    Timer1_.setInterval(kTimer1IntervalMs);
    connect(&Timer1_, &QTimer::timeout, this, &frmInterface::Timer1_Timer);
    if (env_.trackedKeys != nullptr) {
        // Filtering the whole application catches keys whichever control of the dialog has the
        // focus; eventFilter then drops those of other windows.
        qApp->installEventFilter(this);
    }
    Form_Load();
}

frmInterface::~frmInterface() {
    // The same condition as in the constructor, so the filter is removed exactly when it was
    // installed.
    if (env_.trackedKeys != nullptr) {
        qApp->removeEventFilter(this);
    }
}

int frmInterface::px(int twips) const {
    // At 96 dpi a pixel is 15 twips, so the dialog's width of 6015 twips comes to 401 pixels.
    return TwipsScale{static_cast<double>(logicalDpiX())}.toPixels(twips);
}

void frmInterface::buildControls() {
    const auto place = [this](QWidget* widget, const TwipsRect& rect) {
        widget->setGeometry(px(rect.left), px(rect.top), px(rect.width), px(rect.height));
    };
    setFixedSize(px(kDialogClient.width), px(kDialogClient.height));
    // Set before the buttons are created, so they inherit this font and fitCaption starts from its
    // size.
    setFont(dialogFont(8.0, false));

    ui_.lstComPort = new QComboBox(this);
    ui_.lstComPort->setObjectName(QStringLiteral("lstComPort"));
    QFont listFont(QStringLiteral("Courier New"));
    listFont.setStyleHint(QFont::TypeWriter);
    listFont.setPointSizeF(8.25);
    ui_.lstComPort->setFont(listFont);
    place(ui_.lstComPort, kLstComPort);

    ui_.Frame1 = new QGroupBox(QStringLiteral("Test results"), this);
    ui_.Frame1->setObjectName(QStringLiteral("Frame1"));
    place(ui_.Frame1, kFrame1);

    ui_.btnTestPort = new QPushButton(QStringLiteral("TEST"), ui_.Frame1);
    ui_.btnTestPort->setObjectName(QStringLiteral("btnTestPort"));
    place(ui_.btnTestPort, kBtnTestPort);

    ui_.pctTestResult = new QLabel(ui_.Frame1);
    ui_.pctTestResult->setObjectName(QStringLiteral("pctTestResult"));
    ui_.pctTestResult->setAutoFillBackground(true);
    ui_.pctTestResult->setBackgroundRole(QPalette::Window);
    ui_.pctTestResult->move(px(kPctTestResult.left), px(kPctTestResult.top));

    ui_.lblTestResult = new QLabel(kNotTested, ui_.Frame1);
    ui_.lblTestResult->setObjectName(QStringLiteral("lblTestResult"));
    ui_.lblTestResult->setFont(dialogFont(18.0, true));
    place(ui_.lblTestResult, kLblTestResult);
    // The label shrinks or grows to its text, so of the design rectangle only the position lasts;
    // setResultCaption does the same for each new caption.
    ui_.lblTestResult->adjustSize();

    ui_.btnRescan = new QPushButton(QStringLiteral("Rescan for available ports"), this);
    ui_.btnRescan->setObjectName(QStringLiteral("btnRescan"));
    ui_.btnRescan->setToolTip(QStringLiteral("Use this if a USB device has been added/removed"));
    place(ui_.btnRescan, kBtnRescan);

    ui_.btnConfigCommPort = new QPushButton(QStringLiteral("Configure Serial Port"), this);
    ui_.btnConfigCommPort->setObjectName(QStringLiteral("btnConfigCommPort"));
    place(ui_.btnConfigCommPort, kBtnConfigCommPort);
    // Stays hidden until an ordinary entry is selected, since a UDV entry has no line settings to
    // offer here.
    ui_.btnConfigCommPort->hide();

    ui_.CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    ui_.CancelButton->setObjectName(QStringLiteral("CancelButton"));
    place(ui_.CancelButton, kCancelButton);

    ui_.OKButton = new QPushButton(QStringLiteral("OK"), this);
    ui_.OKButton->setObjectName(QStringLiteral("OKButton"));
    ui_.OKButton->setDefault(true);
    place(ui_.OKButton, kOKButton);

    // Runs after every button has its caption and size, as fitCaption compares the two.
    for (QPushButton* button :
         {ui_.btnTestPort, ui_.btnRescan, ui_.btnConfigCommPort, ui_.CancelButton, ui_.OKButton}) {
        fitCaption(button);
    }

    // activated comes only from the operator's choice, also when the same entry is chosen again,
    // and not from setCurrentIndex in code.
    connect(ui_.lstComPort, &QComboBox::activated, this, [this](int) { lstComPort_Click(); });
    // Only the operator's scrolling counts, not the list placing itself when it opens.
    connect(ui_.lstComPort->view()->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int) { lstComPort_Scroll(); });
    // Needed whether or not keys are tracked: the filter also handles the list's focus and wheel
    // events.
    ui_.lstComPort->installEventFilter(this);
    connect(ui_.btnTestPort, &QPushButton::clicked, this, &frmInterface::btnTestPort_Click);
    connect(ui_.btnConfigCommPort, &QPushButton::clicked, this,
            &frmInterface::btnConfigCommPort_Click);
    connect(ui_.btnRescan, &QPushButton::clicked, this, &frmInterface::btnRescan_Click);
    connect(ui_.OKButton, &QPushButton::clicked, this, &frmInterface::OKButton_Click);
    connect(ui_.CancelButton, &QPushButton::clicked, this, &frmInterface::CancelButton_Click);
}

void frmInterface::showPicture(int index) {
    pictureIndex_ = index;
    // The picture box takes the size of its picture.
    ui_.pctTestResult->setPixmap(DrawTestResultPicture(index, px(kPctTestResult.width)));
    ui_.pctTestResult->adjustSize();
}

void frmInterface::setResultCaption(const QString& caption) {
    ui_.lblTestResult->setText(caption);
    ui_.lblTestResult->adjustSize();
}

// On false, entry and index are left as they were. The index comes from the item's data, where
// Form_Activate stored the slot in the port list.
bool frmInterface::selectedEntry(std::string& entry, int& index) const {
    const int item = ui_.lstComPort->currentIndex();
    if (item < 0 || item >= ui_.lstComPort->count()) {
        return false;
    }
    entry = toBytes(ui_.lstComPort->itemText(item));
    index = ui_.lstComPort->itemData(item).toInt();
    return true;
}

// Makes the selected entry the current choice in the shared port list without waiting for OK. With
// nothing selected, the earlier choice and the configure button stay as they are.
void frmInterface::takeSelection() {
    std::string entry;
    int index = 0;
    if (!selectedEntry(entry, index)) {
        return;
    }
    ui_.btnConfigCommPort->setVisible(!IsUdvEntry(entry));
    env_.open.ports.iPortNumber = ToPortNumber(DialogPortNumber(entry));
    env_.open.ports.iPortIndex = static_cast<std::int16_t>(index);
    showDeviceHint();
}

void frmInterface::showDeviceHint() {
    std::string entry;
    int index = 0;
    ui_.lstComPort->setToolTip(selectedEntry(entry, index) ? tipFor(entry) : QString());
}

QString frmInterface::tipFor(const std::string& entry) const {
    // A USB adapter names itself: a description that looks like markup is shown as text.
    const QString tip =
        QString::fromStdString(DeviceTip(entry, env_.deviceForPort, env_.portFacts));
    // Qt would render a text such as "<b>Reader</b>" as bold. Escaping shows the tags literally,
    // and pre-wrap keeps the line break between the hint and the facts, which HTML would otherwise
    // fold into a space.
    return Qt::mightBeRichText(tip) ? QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                          tip.toHtmlEscaped() + QStringLiteral("</p>")
                                    : tip;
}

void frmInterface::Form_Load() {
    showPicture(static_cast<int>(TestResultPicture::Neutral));
    iResultTicks_ = 0;
    bShowFailed_ = false;
    bShowPassed_ = false;
    bBlinkPhase_ = false;
}

// Runs on every activation, so coming back from another window also refills the list. The
// selection is restored from iPortIndex and then treated like a click, which brings the port
// number, configure button and tool tip into line with it.
void frmInterface::Form_Activate() {
    QComboBox* list = ui_.lstComPort;
    {
        // Filling the list is not the operator choosing an entry.
        const QSignalBlocker blocker(list);
        list->clear();
        const PortList& ports = env_.open.ports;
        // The first empty slot ends the list. Filling from slot 0 without gaps makes row and slot
        // equal, which is why iPortIndex can serve as the row below: with two entries, 0 and 1
        // select a row and 2 selects none.
        for (std::size_t i = 0; i < ports.sPortList.size() && !ports.sPortList[i].empty(); ++i) {
            list->addItem(fromBytes(ports.sPortList[i]), static_cast<int>(i));
            list->setItemData(list->count() - 1, tipFor(ports.sPortList[i]), Qt::ToolTipRole);
        }
        const int wanted = ports.iPortIndex;
        list->setCurrentIndex(wanted >= 0 && wanted < list->count() ? wanted : -1);
    }
    if (list->currentIndex() >= 0) {
        lstComPort_Click();
    } else {
        showDeviceHint();
    }
    Timer1_.start();
}

// The common end of every way out. The flag is set before hiding so that a later close event does
// not unload again.
void frmInterface::Form_Unload() {
    env_.open.link.terminal.clear();
    Timer1_.stop();
    unloaded_ = true;
    hide();
}

void frmInterface::lstComPort_Click() {
    takeSelection();
}

// Beyond taking the selection, this drops the shown test result, which belonged to the entry
// selected before.
void frmInterface::lstComPort_Scroll() {
    takeSelection();
    setResultCaption(kNotTested);
    showPicture(static_cast<int>(TestResultPicture::Neutral));
}

void frmInterface::lstComPort_GotFocus() {
    ui_.btnConfigCommPort->setVisible(!IsUdvEntry(toBytes(ui_.lstComPort->currentText())));
}

// Tests the selected entry by really opening it, then closes it again. The result is only noted in
// flags here; Timer1_Timer shows it. testing_ turns away a second call while one is under way.
void frmInterface::btnTestPort_Click() {
    std::string entry;
    int index = 0;
    // With nothing selected there is nothing to test.
    if (testing_ || !selectedEntry(entry, index)) {
        return;
    }
    testing_ = true;
    LinkContext& link = env_.open.link;
    PortList& ports = env_.open.ports;
    SerialComponent& port = link.port;

    showPicture(static_cast<int>(TestResultPicture::Neutral));
    setResultCaption(QStringLiteral("TESTING"));
    link.terminal.clear();

    // Read before setCommPort below replaces it.
    const std::int16_t noted = port.commPort();
    ports.iPortNumber = ToPortNumber(DialogPortNumber(entry));
    ports.iPortIndex = static_cast<std::int16_t>(index);
    // A component keeps its port while open; the openers close it anyway.
    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    port.setCommPort(ports.iPortNumber);

    ui_.btnTestPort->setEnabled(false);
    ui_.btnTestPort->setText(QStringLiteral("Please wait"));
    // Cleared before the opener runs: a timer tick during the test would otherwise put an earlier
    // result over the TESTING caption.
    bShowFailed_ = false;
    bShowPassed_ = false;

    const bool passed = IsUdvEntry(entry) ? Open_UDV_Port(env_.open) : OpenTheComPort(link);
    bShowPassed_ = passed;
    bShowFailed_ = !passed;

    // One tick is left, so the next timer event, about 100 ms later, settles the result. A count
    // of 5 would blink for five ticks first.
    iResultTicks_ = 1;
    ui_.btnTestPort->setEnabled(true);
    ui_.btnTestPort->setText(QStringLiteral("TEST"));
    ports.iPortNumber = noted;
    // A test leaves no port open, whatever its outcome.
    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    testing_ = false;
}

// While a result flag is set, each tick swaps between two pictures and counts iResultTicks_ down.
// On reaching 0 it clears the flag, fixes the final picture and writes the caption. After a failed
// test with the count at 1, the first tick already goes to 0 and shows FAILED.
void frmInterface::Timer1_Timer() {
    if (bShowFailed_) {
        bBlinkPhase_ = !bBlinkPhase_;
        showPicture(static_cast<int>(bBlinkPhase_ ? TestResultPicture::FailedAlt
                                                  : TestResultPicture::Failed));
        // The test for a positive count comes first, so a count already at 0 is not taken below
        // it; the pictures would then go on alternating while the flag is set.
        if (iResultTicks_ > 0 && --iResultTicks_ == 0) {
            bShowFailed_ = false;
            showPicture(static_cast<int>(TestResultPicture::Failed));
            setResultCaption(QStringLiteral("FAILED"));
        }
    }
    if (bShowPassed_) {
        bBlinkPhase_ = !bBlinkPhase_;
        showPicture(static_cast<int>(bBlinkPhase_ ? TestResultPicture::Neutral
                                                  : TestResultPicture::Passed));
        if (iResultTicks_ > 0 && --iResultTicks_ == 0) {
            bShowPassed_ = false;
            showPicture(static_cast<int>(TestResultPicture::Passed));
            setResultCaption(QStringLiteral("PASSED"));
        }
    }
}

void frmInterface::btnConfigCommPort_Click() {
    SerialComponent& port = env_.open.link.port;
    // Closed before the port number changes, because a component keeps its port while it is open.
    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    std::string entry;
    int index = 0;
    // With nothing selected the dialog shows the port the component already has.
    if (selectedEntry(entry, index)) {
        port.setCommPort(ToPortNumber(DialogPortNumber(entry)));
    }
    WritePortOption(port, kOptHandshake);
    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    // The callback changes the component itself through the reference, so its result is not
    // needed. The constructor made sure it is not empty.
    env_.configurePort(port, this);
    activateWindow();
    raise();
}

void frmInterface::btnRescan_Click() {
    // The registry must be read again before the scan, which would otherwise work from the earlier
    // contents and miss a device just plugged in.
    env_.registry.refresh();
    const ScanOutcome outcome =
        ScanForComPorts(env_.open.ports, env_.registry, env_.open.link.port.portNames());
    // Ports that found no room in the list are reported on the terminal rather than left out
    // silently; two of them give "2 port(s) not listed: the port list is full".
    if (outcome.dropped > 0) {
        env_.open.link.terminal.append(std::to_string(outcome.dropped) +
                                       " port(s) not listed: the port list is full" + kCrLf);
    }
}

void frmInterface::OKButton_Click() {
    std::string entry;
    int index = 0;
    // With nothing selected the choice made before stays.
    if (selectedEntry(entry, index)) {
        // Written again although takeSelection stored both, because a test in between sets
        // iPortNumber back to the number the component had before it.
        env_.open.ports.iPortIndex = static_cast<std::int16_t>(index);
        env_.open.ports.iPortNumber = ToPortNumber(DialogPortNumber(entry));
        // Only OK puts the entry on the status bar; selecting or testing one does not.
        env_.open.window.setStatusPanel1(entry);
    }
    Form_Unload();
}

void frmInterface::CancelButton_Click() {
    Form_Unload();
}

// QDialog calls this for Escape; its own version would hide the dialog without stopping the timer
// or clearing the terminal.
void frmInterface::reject() {
    CancelButton_Click();
}

void frmInterface::closeEvent(QCloseEvent* event) {
    // Skips the unload when OK or Cancel has already done it and the dialog is hidden.
    if (!unloaded_ || isVisible()) {
        Form_Unload();
    }
    event->accept();
}

void frmInterface::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog shown again must be able to unload again.
    unloaded_ = false;
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // Lays the dialog's centre on that of the usable screen area: with 1920 by 1040 pixels
        // free and a dialog of 401 by 161, the centres (959, 519) and (200, 80) place its corner
        // at (759, 439).
        move(available.center() - rect().center());
    }
}

bool frmInterface::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return QDialog::event(event);
}

// Watches the list for focus and wheel, and the application for tracked keys. Key events are only
// observed and go on to their widget; a wheel event over the list is delivered from here and then
// consumed.
bool frmInterface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.lstComPort) {
        if (event->type() == QEvent::FocusIn) {
            lstComPort_GotFocus();
        } else if (event->type() == QEvent::Wheel && !inWheel_) {
            // Turning the wheel over the closed list walks through the entries: a scroll.
            const int before = ui_.lstComPort->currentIndex();
            inWheel_ = true;
            // Sending the event again lets the list move first, so the index before and after can
            // be compared. The resent event passes through this filter too, and inWheel_ lets it
            // through instead of sending it without end.
            QCoreApplication::sendEvent(watched, event);
            inWheel_ = false;
            // At either end of the list the wheel changes nothing, and the shown test result then
            // stays.
            if (ui_.lstComPort->currentIndex() != before) {
                lstComPort_Scroll();
            }
            // The list has already handled the event; passing it on would move the selection
            // twice.
            return true;
        }
    }
    if (env_.trackedKeys != nullptr &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Key events also pass through objects that are not widgets and through other windows, and
        // neither count. Auto-repeat is ignored because it can report releases while the key is
        // still held down, which would make it look released.
        if (widget != nullptr && widget->window() == this && !keyEvent->isAutoRepeat()) {
            std::optional<Key> key;
            switch (keyEvent->key()) {
            case Qt::Key_Alt:
                key = Key::Alt;
                break;
            case Qt::Key_O:
                key = Key::O;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                key = Key::Enter;
                break;
            default:
                break;
            }
            // Keys other than Alt, O and the two Enter keys leave this empty and are not reported.
            // Return and the keypad's Enter count as one key.
            if (key) {
                if (event->type() == QEvent::KeyPress) {
                    env_.trackedKeys->press(*key);
                } else {
                    env_.trackedKeys->release(*key);
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrova
