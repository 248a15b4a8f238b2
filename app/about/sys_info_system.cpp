/*
 * Supplies working callbacks for StartSysInfo(), built on Qt. Paths cross between std::string and
 * QString in the local 8-bit encoding, in both directions.
 */
#include "app/about/sys_info_system.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kestrova {

namespace {

QString toQString(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SysInfoHooks SystemSysInfoHooks(std::function<void(const std::string& text)> showMessage) {
    SysInfoHooks hooks;
    hooks.fileExists = [](const std::string& path) {
        const QFileInfo file(toQString(path));
        return file.exists() && file.isFile();
    };
    // The program is started as a path, not a command line, so a folder with spaces in its
    // name needs no quoting.
    hooks.startProgram = [](const std::string& program) {
        // Detached, so the tool keeps running when this program ends. The result only tells
        // whether it started.
        return QProcess::startDetached(toQString(program), {});
    };
    hooks.findOtherTool = []() -> std::optional<std::string> {
        // The first name found wins, so the order of the list decides; an empty list gives
        // nothing.
        for (const std::string& name : OtherSysInfoTools()) {
            const QString found = QStandardPaths::findExecutable(toQString(name));
            if (!found.isEmpty()) {
                return found.toLocal8Bit().toStdString();
            }
        }
        return std::nullopt;
    };
    hooks.showMessage = std::move(showMessage);
    return hooks;
}

SysInfoHooks SystemSysInfoHooks(MessagePrompts& prompts) {
    // Holds `prompts` by reference, and each copy of the hooks refers to that same object.
    return SystemSysInfoHooks([&prompts](const std::string& text) {
        prompts.message(text, std::string(), PromptButtons::Ok, PromptIcon::None);
    });
}

} // namespace kestrova
