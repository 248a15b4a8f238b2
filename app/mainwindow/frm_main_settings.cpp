// The settings file as it meets the window: modes, last file, terminal font, placement,
// and the shutdown that writes them.
#include "app/mainwindow/frm_main.h"

#include "app/mainwindow/recent_scripts.h"
#include "state/profile_file.h"

#include <QCheckBox>
#include <QFont>
#include <QPlainTextEdit>

#include <cmath>

namespace kestrova {

namespace {

// Sizes beyond what any screen font dialog offers are ignored rather than handed to the
// text engine.
constexpr double kMaxFontPoints = 500.0;

} // namespace

FontSpec frmMain::terminalFont() const {
    const QFont font = txtTerm_.widget()->font();
    FontSpec spec;
    spec.name = font.family().toStdString();
    spec.size = font.pointSizeF();
    spec.bold = font.bold();
    spec.italic = font.italic();
    spec.strikethru = font.strikeOut();
    spec.underline = font.underline();
    return spec;
}

void frmMain::setTerminalFont(const FontSpec& spec) {
    QFont font = txtTerm_.widget()->font();
    if (!spec.name.empty()) {
        font.setFamily(QString::fromStdString(spec.name));
    }
    if (std::isfinite(spec.size) && spec.size > 0 && spec.size <= kMaxFontPoints) {
        font.setPointSizeF(spec.size);
    }
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setStrikeOut(spec.strikethru);
    font.setUnderline(spec.underline);
    txtTerm_.widget()->setFont(font);
}

LoadedSettings frmMain::windowSettings() const {
    LoadedSettings values;
    values.headerMode = state_.HeaderMode;
    values.viewMode = state_.ViewMode;
    values.clearMode = state_.ClearMode;
    values.lastFileOpened = state_.LastFileOpened;
    values.font = terminalFont();
    return values;
}

LoadedSettings frmMain::LoadSettings(const ProfileText& profile) {
    // What the file does not say keeps the window's value.
    LoadedSettings values = windowSettings();
    kestrova::LoadSettings(profile, values);
    state_.HeaderMode = values.headerMode;
    state_.ViewMode = values.viewMode;
    state_.ClearMode = values.clearMode;
    state_.LastFileOpened = values.lastFileOpened;
    setTerminalFont(values.font);
    recentScripts_ = LoadRecentScripts(profile);
    showRecentScripts();
    return values;
}

void frmMain::SaveSettings(ProfileText& profile, std::int16_t comPort,
                           const std::string& settings) const {
    LoadedSettings values = windowSettings();
    values.comPort = comPort;
    values.settings = settings;
    kestrova::SaveSettings(profile, values);
    SaveRecentScripts(profile, recentScripts_);
}

void frmMain::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    if (!iniFileName_.empty()) {
        const ProfileFile file(std::filesystem::u8path(iniFileName_));
        const std::int16_t port = MsComm1_.commPort();
        const std::string settings = MsComm1_.settings();
        std::string error;
        const bool written = file.update(
            [&](ProfileText& profile) {
                SaveSettings(profile, port, settings);
                SaveWindowPlacement(profile);
                return true;
            },
            error);
        if (!written && !error.empty()) {
            // The old file stays as it was; the operator learns that this run's settings
            // were not kept, and why.
            prompts_.message("The settings file could not be written.\n" + error, "",
                             PromptButtons::Ok, PromptIcon::Exclamation);
        }
    }
    if (MsComm1_.portOpen()) {
        MsComm1_.setPortOpen(false);
    }
}

} // namespace kestrova
