/*
 * Builds the text of a script error box, one "\r" before each added line: 12 errors give the lead,
 * ten error lines and "(2 more)", while exactly ten give no count.
 */
#include "app/mainwindow/script_errors_text.h"

namespace kestrova {

namespace {

constexpr std::size_t kShownScriptErrors = 10;

} // namespace

std::string ScriptErrorsMessage(const std::string& lead, const std::vector<ScriptError>& errors) {
    std::string text = lead;
    for (std::size_t i = 0; i < errors.size() && i < kShownScriptErrors; ++i) {
        text += "\r" + errors[i].text();
    }
    if (errors.size() > kShownScriptErrors) {
        text += "\r(" + std::to_string(errors.size() - kShownScriptErrors) + " more)";
    }
    return text;
}

} // namespace kestrova
