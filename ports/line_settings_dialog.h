#pragma once

#include <QDialog>

#include <string>

#include "link/line_settings.h"

class QComboBox;
class QLabel;

// The serial component's own settings dialog: baud rate, parity, data bits and stop bits of
// the line settings text ("9600,e,7,1").
namespace kestrova {

class SerialComponent;

class LineSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // `portName` goes into the title. A text that does not parse starts from the defaults and
    // says so.
    LineSettingsDialog(const std::string& portName, const std::string& settingsText,
                       QWidget* parent = nullptr);

    // The settings as the fields hold them now; not ok when the baud rate field is not a
    // usable number.
    LineSettingsParse currentSettings() const;
    // The text the fields give, for the component (empty when they give none).
    std::string settingsText() const;

    QComboBox* baudField() const { return baud_; }
    QComboBox* parityField() const { return parity_; }
    QComboBox* dataBitsField() const { return dataBits_; }
    QComboBox* stopBitsField() const { return stopBits_; }

    void accept() override;

private:
    void showSettings(const LineSettings& settings);

    QComboBox* baud_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QLabel* problem_ = nullptr;
};

// Shows the dialog for the component's current port and writes the new settings back when the
// operator presses OK. True when the settings were changed.
bool EditLineSettings(SerialComponent& port, QWidget* parent);

} // namespace kestrova
