/*
 * Answers the program's prompts with modal Qt dialogs, translating the requests into Qt's terms
 * and the results back into the program's own types. Both file prompts share one routine and
 * differ only in the accept mode. Strings are UTF-8 on the program's side, and a cancelled file or
 * font dialog comes back as nullopt. Each call blocks until the operator has answered.
 */
#include "app/mainwindow/qt_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QMessageBox>

namespace kestrova {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon toQtIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Exclamation:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// "Description (*.txt)|*.txt" in the form the Qt dialog shows: the description, which
// already names the pattern.
QString toQtFilter(const std::string& filter) {
    // "Text (*.txt)|*.txt" becomes "Text (*.txt)"; Qt takes the pattern from the parentheses.
    // Without a bar the whole string is used.
    const auto bar = filter.find('|');
    return fromUtf8(bar == std::string::npos ? filter : filter.substr(0, bar));
}

std::optional<std::string> runFileDialog(QWidget* parent, const FileDialogRequest& request,
                                         QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, fromUtf8(request.title));
    dialog.setAcceptMode(mode);
    // AnyFile lets the operator enter a name that does not exist yet, in the open dialog too.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(toQtFilter(request.filter));
    const QString preset = fromUtf8(request.fileName);
    // A pattern such as "*.txt" is not a file name, so it is not put in the name field; the dialog
    // then just starts in the request's folder.
    const bool isPattern = preset.contains(QLatin1Char('*')) || preset.contains(QLatin1Char('?'));
    const QFileInfo presetInfo(preset);
    // An absolute preset brings its own folder, which wins over request.folder. A bare name such
    // as "log.txt" is selected within request.folder instead.
    if (!preset.isEmpty() && !isPattern && presetInfo.isAbsolute()) {
        dialog.setDirectory(presetInfo.absolutePath());
        dialog.selectFile(presetInfo.fileName());
    } else {
        dialog.setDirectory(fromUtf8(request.folder));
        if (!preset.isEmpty() && !isPattern) {
            dialog.selectFile(preset);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Qt gives paths with forward slashes; the caller gets the platform's separators.
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
}

} // namespace

PromptAnswer QtPrompts::message(const std::string& text, const std::string& title,
                                PromptButtons buttons, PromptIcon icon) {
    QMessageBox box(toQtIcon(icon),
                    title.empty() ? QString::fromLatin1(kDefaultPromptTitle) : fromUtf8(title),
                    fromUtf8(text), QMessageBox::NoButton, parent_);
    // Messages carry paths, device answers and store errors: shown as they are.
    box.setTextFormat(Qt::PlainText);
    if (buttons == PromptButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Enter means Yes, while Escape or closing the box means Cancel, so dismissing the
        // question never counts as consent.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    // The Ok button ends here. With three buttons, a result that is none of them counts as Cancel.
    default:
        return buttons == PromptButtons::YesNoCancel ? PromptAnswer::Cancel : PromptAnswer::Ok;
    }
}

void QtPrompts::beep() {
    QApplication::beep();
}

std::optional<std::string> QtPrompts::openFileName(const FileDialogRequest& request) {
    return runFileDialog(parent_, request, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtPrompts::saveFileName(const FileDialogRequest& request) {
    return runFileDialog(parent_, request, QFileDialog::AcceptSave);
}

std::optional<FontSpec> QtPrompts::chooseFont(const FontSpec& current) {
    QFont preset(fromUtf8(current.name));
    // Qt accepts only point sizes above zero; with zero or less the font keeps its default size.
    if (current.size > 0) {
        preset.setPointSizeF(current.size);
    }
    preset.setBold(current.bold);
    preset.setItalic(current.italic);
    preset.setStrikeOut(current.strikethru);
    preset.setUnderline(current.underline);
    // On cancel getFont still returns a font, the preset, so only this flag tells a cancel from a
    // choice.
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset, parent_);
    if (!ok) {
        return std::nullopt;
    }
    FontSpec result;
    result.name = chosen.family().toStdString();
    result.size = chosen.pointSizeF();
    result.bold = chosen.bold();
    result.italic = chosen.italic();
    result.strikethru = chosen.strikeOut();
    result.underline = chosen.underline();
    return result;
}

} // namespace kestrova
