/*
 * Chooses a system-information program and starts it. StartSysInfo() tries the registry through
 * registeredTool() and then the findOtherTool hook; if no program gets started, it shows the
 * message.
 */
#include "app/about/sys_info.h"

namespace kestrova {

namespace {

// The program the registry names, or nothing.
std::optional<std::string> registeredTool(const Registry& registry, const SysInfoHooks& hooks) {
    // Returned without a file check, unlike the path built below.
    if (auto path = GetKeyValue(registry, RegRoot::LocalMachine, kSysInfoKey, kSysInfoValue)) {
        return path;
    }
    auto folder =
        GetKeyValue(registry, RegRoot::LocalMachine, kSysInfoLocationKey, kSysInfoLocationValue);
    if (!folder) {
        return std::nullopt;
    }
    std::string program = *folder + kSysInfoProgramName;
    if (hooks.fileExists && hooks.fileExists(program)) {
        return program;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> GetKeyValue(const Registry& registry, RegRoot root,
                                       std::string_view keyPath, std::string_view valueName) {
    const std::optional<RegValue> value = registry.query(root, keyPath, valueName);
    // The size counts the terminating zero: 1024 bytes pass, 1025 do not. The test for empty also
    // keeps back() below valid.
    if (!value || value->type != kRegSz || value->bytes.empty() ||
        value->bytes.size() > kKeyValueBufferSize) {
        return std::nullopt;
    }
    std::string text = value->bytes;
    if (text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

SysInfoStarted StartSysInfo(const Registry& registry, const SysInfoHooks& hooks) {
    std::optional<std::string> program = registeredTool(registry, hooks);
    if (!program && hooks.findOtherTool) {
        program = hooks.findOtherTool();
    }
    // A registered PATH holding only a zero byte arrives here as empty text. It counts as found,
    // so findOtherTool is not asked and the message appears.
    if (program && !program->empty() && hooks.startProgram && hooks.startProgram(*program)) {
        return program;
    }
    if (hooks.showMessage) {
        hooks.showMessage(kSysInfoUnavailable);
    }
    return std::nullopt;
}

} // namespace kestrova
