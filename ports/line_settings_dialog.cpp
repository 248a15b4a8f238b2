/*
 * Turns a line settings text into four fields and back. The constructor fills the boxes, parses
 * the given text and lets showSettings() select the matching entries. currentSettings() joins the
 * fields into a text again and parses it, and both settingsText() and accept() rely on that
 * result. EditLineSettings() runs the whole round for a port: it opens the dialog on the port's
 * text and writes the new text back only after OK and only if it differs.
 */
#include "ports/line_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>

#include "link/serial_component.h"

namespace kestrova {

namespace {

constexpr std::array<int, 14> kCommonBauds{110,   300,   600,   1200,  2400,   4800,   9600,
                                           14400, 19200, 38400, 57600, 115200, 128000, 256000};

struct ParityChoice {
    char letter;
    const char* caption;
};
constexpr std::array<ParityChoice, 5> kParities{{
    {'n', "None"},
    {'e', "Even"},
    {'o', "Odd"},
    {'m', "Mark"},
    {'s', "Space"},
}};

struct StopChoice {
    StopBits value;
    const char* caption;
};
constexpr std::array<StopChoice, 3> kStops{{
    {StopBits::One, "1"},
    {StopBits::OneAndHalf, "1.5"},
    {StopBits::Two, "2"},
}};

constexpr int kMinDataBits = 5;
constexpr int kMaxDataBits = 8;
constexpr int kMaxBaud = 4'000'000;

} // namespace

LineSettingsDialog::LineSettingsDialog(const std::string& portName, const std::string& settingsText,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(portName) + QStringLiteral(" Properties"));

    baud_ = new QComboBox(this);
    baud_->setEditable(true);
    baud_->setInsertPolicy(QComboBox::NoInsert);
    // The validator only limits typing: an empty field still gets through to accept(), which is
    // why the text is parsed again there.
    baud_->lineEdit()->setValidator(new QIntValidator(1, kMaxBaud, baud_));
    for (const int rate : kCommonBauds) {
        baud_->addItem(QString::number(rate), rate);
    }
    parity_ = new QComboBox(this);
    for (const ParityChoice& choice : kParities) {
        // The letter kept as item data is what showSettings() matches and currentSettings() writes
        // into the text; the caption is for display only.
        parity_->addItem(QString::fromLatin1(choice.caption), QChar::fromLatin1(choice.letter));
    }
    dataBits_ = new QComboBox(this);
    for (int bits = kMinDataBits; bits <= kMaxDataBits; ++bits) {
        dataBits_->addItem(QString::number(bits), bits);
    }
    stopBits_ = new QComboBox(this);
    for (const StopChoice& choice : kStops) {
        stopBits_->addItem(QString::fromLatin1(choice.caption), static_cast<int>(choice.value));
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Bits per second:"), baud_);
    form->addRow(QStringLiteral("&Data bits:"), dataBits_);
    form->addRow(QStringLiteral("&Parity:"), parity_);
    form->addRow(QStringLiteral("&Stop bits:"), stopBits_);

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LineSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LineSettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    const LineSettingsParse parsed = ParseLineSettings(settingsText);
    if (parsed.ok) {
        showSettings(parsed.settings);
    } else {
        showSettings(LineSettings{});
        problem_->setText(QString::fromStdString(parsed.error) +
                          QStringLiteral("; showing the defaults."));
        problem_->show();
    }
}

void LineSettingsDialog::showSettings(const LineSettings& settings) {
    const int baudIndex = baud_->findData(settings.baud);
    if (baudIndex >= 0) {
        baud_->setCurrentIndex(baudIndex);
    } else {
        // A rate outside the list, such as 7200, is shown as typed text while the current index
        // stays on a list entry. The rate must therefore be read with currentText(), not
        // currentData().
        baud_->setEditText(QString::number(settings.baud));
    }
    for (int i = 0; i < parity_->count(); ++i) {
        if (parity_->itemData(i).toChar() == QChar::fromLatin1(settings.parity)) {
            parity_->setCurrentIndex(i);
        }
    }
    // findData() gives -1 for a value the box does not offer; that leaves the box without a
    // selection and its piece of the text in currentSettings() empty.
    dataBits_->setCurrentIndex(dataBits_->findData(settings.dataBits));
    stopBits_->setCurrentIndex(stopBits_->findData(static_cast<int>(settings.stopBits)));
}

LineSettingsParse LineSettingsDialog::currentSettings() const {
    // The pieces go back through the parser, so the dialog can never hand the component a
    // text it would refuse.
    const QChar parity = parity_->currentData().toChar();
    // Even parity with 9600, 7 and 1 gives "9600,e,7,1". Data bits and stop bits are taken from
    // their captions, so rewording a caption such as "1.5" changes the text that is parsed. Parity
    // without a selection yields a null character, which is left out.
    const QString text = baud_->currentText().trimmed() + QLatin1Char(',') +
                         (parity.isNull() ? QString() : QString(parity)) + QLatin1Char(',') +
                         dataBits_->currentText() + QLatin1Char(',') + stopBits_->currentText();
    return ParseLineSettings(text.toStdString());
}

std::string LineSettingsDialog::settingsText() const {
    const LineSettingsParse parsed = currentSettings();
    return parsed.ok ? FormatLineSettings(parsed.settings) : std::string();
}

void LineSettingsDialog::accept() {
    const LineSettingsParse parsed = currentSettings();
    if (!parsed.ok) {
        // Returning without QDialog::accept() keeps the dialog open with the parser's message. The
        // focus goes to the baud rate because it is the one field that takes free typing.
        problem_->setText(QString::fromStdString(parsed.error));
        problem_->show();
        baud_->setFocus();
        return;
    }
    QDialog::accept();
}

bool EditLineSettings(SerialComponent& port, QWidget* parent) {
    LineSettingsDialog dialog(port.portName(), port.settings(), parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const std::string text = dialog.settingsText();
    // The comparison is by text, so a stored text that the formatter spells differently counts as
    // a change even when no field was touched.
    if (text.empty() || text == port.settings()) {
        return false;
    }
    port.setSettings(text);
    return true;
}

} // namespace kestrova
