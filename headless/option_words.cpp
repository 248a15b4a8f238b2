/*
 * Matches options written as "--name value" or "--name=value" and reads their values and counts.
 * TakeOptionValue tells the two forms apart by length alone, so args[i] must have passed IsOption
 * with the same name.
 */
#include "headless/option_words.h"

#include <charconv>

namespace kestrova {

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

bool HasOption(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& arg : args) {
        if (IsOption(arg, name)) {
            return true;
        }
    }
    return false;
}

bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i,
                     const std::string& name, std::string& value, std::string& error) {
    if (i >= args.size()) {
        value.clear();
    } else if (args[i].size() > name.size()) {
        value = args[i].substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        // Moves the caller's index too; the next word is taken even if it starts with dashes.
        value = args[++i];
    } else {
        value.clear();
    }
    if (value.empty()) {
        error = name + " needs a value";
        return false;
    }
    return true;
}

bool ReadCount(const std::string& text, std::uint64_t least, std::uint64_t most,
               std::uint64_t& count) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses "12x", and a number too large for 64 bits sets error; count is left
    // alone on failure.
    if (error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most) {
        return false;
    }
    count = value;
    return true;
}

} // namespace kestrova
