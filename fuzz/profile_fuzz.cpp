// Random bytes as a settings file: reads must not crash, a write must change only its own
// line (or add lines), every other key must read as before, and the settings and placement
// loaders must keep their promises on any input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/profile_file.h"
#include "state/settings_io.h"

namespace {

using kestrova::LoadedSettings;
using kestrova::Placement;
using kestrova::ProfileText;

// The message goes out before the abort, so a crash report names the property that failed.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Section and key names share one pool, so both picks can be equal, and two spellings of one name
// put the case rules to use.
constexpr std::array<std::string_view, 10> kNames{
    "COMSettings", "comsettings", "MenuSettings", "FontSettings", "WindowSettings",
    "Settings",    "HeaderMode",  "ComPort",      "WindowState",  "PortMap"};

// Only ASCII letters are folded, independent of the locale; bytes above 0x7F stay as they are.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes must be compared first: this form of std::equal reads as many characters from b as a
// has.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

std::string toUpper(std::string text) {
    for (char& c : text) {
        c = upper(c);
    }
    return text;
}

// What the profile functions give back for a value written as is: blanks around it dropped,
// then one pair of matching quotes.
std::string readBackForm(std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!value.empty() && blank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && blank(value.back())) {
        value.remove_suffix(1);
    }
    // A lone quote has size 1 and stays. Only one pair goes, and blanks inside it are kept: a
    // value of blank, "'x'", blank becomes 'x' with its single quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The random branch can give an empty name or one with brackets, quotes or line breaks, which
// leads checkSet into its refusal branch.
std::string pickName(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) {
        return std::string(kNames[data.ConsumeIntegralInRange<std::size_t>(0, kNames.size() - 1)]);
    }
    return data.ConsumeRandomLengthString(12);
}

using Sections =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Vectors keep the file's order and repeated names, so comparing two snapshots also notices keys
// or sections that moved, vanished or doubled.
Sections snapshot(const ProfileText& profile) {
    Sections sections;
    for (const std::string& name : profile.sectionNames()) {
        sections.emplace_back(name, profile.getSection(name));
    }
    return sections;
}

// Writes one key and compares the profile with a model of the result, built from the state before
// the write. It leaves the profile changed, so the loaders run after it see the written text.
void checkSet(ProfileText& profile, const std::string& section, const std::string& key,
              const std::string& value) {
    const std::string before = profile.bytes();
    const Sections sectionsBefore = snapshot(profile);
    if (!profile.set(section, key, value)) {
        check(profile.bytes() == before, "a refused write changed the text");
        // These are the only grounds for refusing. The readBackForm tests cover names that would
        // lose blanks or paired quotes on reading; the tests of the first character also cover a
        // quote that has no partner.
        check(value.find_first_of("\r\n") != std::string::npos || section.empty() || key.empty() ||
                  section.find_first_of("]\r\n") != std::string::npos ||
                  key.find_first_of("=\r\n") != std::string::npos || key.front() == '[' ||
                  key.front() == ';' || readBackForm(section) != section ||
                  readBackForm(key) != key || section.front() == '"' || section.front() == '\'' ||
                  key.front() == '"' || key.front() == '\'',
              "a valid write was refused");
        return;
    }
    const std::string& after = profile.bytes();
    const std::string expected = readBackForm(value);
    // An optional without a value is unequal to any string, so a key that cannot be found fails
    // here too.
    check(profile.get(section, key) == expected, "a written value does not read back");
    check(profile.get(toUpper(section), toUpper(key)) == expected, "names depend on case");

    // Only one stretch changed, and no line break of the old text went away.
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The suffix may only use what the prefix left over. From "aa" to "aaa" the prefix is 2 and
    // the suffix 0, so "a" was added; without the bound the suffix would be 2 as well and the
    // length of removed would wrap around.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view removed(before.data() + prefix, before.size() - prefix - suffix);
    // A replaced value may lose characters within its line, but a lost line break would have
    // joined two lines.
    check(removed.find('\n') == std::string_view::npos, "a write removed a line break");
    const std::string_view added(after.data() + prefix, after.size() - prefix - suffix);
    check(std::count(added.begin(), added.end(), '\n') <= 3, "a write added too many lines");

    // Every other key reads as before; the written key is the first of its name in the
    // first section of its name, or a new last key there, or a new last section.
    Sections expectedSections = sectionsBefore;
    // find_if stops at the first match, which is the section that a write has to reach when the
    // name occurs more than once.
    auto target = std::find_if(expectedSections.begin(), expectedSections.end(),
                               [&](const auto& s) { return sameName(s.first, section); });
    if (target == expectedSections.end()) {
        // A new section takes the caller's spelling. For an existing section or key only the value
        // changes in the model, so the spelling in the file has to survive the write.
        expectedSections.emplace_back(
            section, std::vector<std::pair<std::string, std::string>>{{key, expected}});
    } else {
        auto& keys = target->second;
        auto entry = std::find_if(keys.begin(), keys.end(),
                                  [&](const auto& k) { return sameName(k.first, key); });
        if (entry == keys.end()) {
            keys.emplace_back(key, expected);
        } else {
            entry->second = expected;
        }
        // Later sections of the same name are copies of the first in the snapshot.
        for (auto& s : expectedSections) {
            // The loop also meets target itself; assigning a vector to itself leaves it as it was.
            if (sameName(s.first, section)) {
                s.second = target->second;
            }
        }
    }
    check(snapshot(profile) == expectedSections, "a write changed another key");

    // Writing the same again changes nothing.
    const std::string once = profile.bytes();
    // The second write must be accepted as well as leave the bytes alone, so a refusal does not
    // pass as no change.
    check(profile.set(section, key, value) && profile.bytes() == once, "a rewrite changed bytes");
}

// Loads settings and placement, then saves them into a copy and loads them again. The caller's
// profile stays untouched, which checkSet needs for its own comparison.
void checkLoaders(const ProfileText& profile, FuzzedDataProvider& data) {
    LoadedSettings settings;
    settings.font.name = "Courier New";
    settings.font.size = 8.25;
    (void)kestrova::LoadSettings(profile, settings);
    check(settings.settings.size() <= kestrova::kValueReadLimit, "line settings past the limit");
    check(settings.lastFileOpened.size() <= kestrova::kLastFileReadLimit, "path past the limit");
    check(settings.font.name.size() <= kestrova::kValueReadLimit, "font name past the limit");

    // Zero is allowed, so a screen without area is covered: the checks below then force position
    // and size to 0. The upper end is 16777216.
    const std::int32_t screenWidth = data.ConsumeIntegralInRange<std::int32_t>(0, 1 << 24);
    const std::int32_t screenHeight = data.ConsumeIntegralInRange<std::int32_t>(0, 1 << 24);
    Placement current;
    // The current placement takes values from the whole range, negative ones included, so the
    // loader may not count on a sensible one.
    current.top = data.ConsumeIntegral<std::int32_t>();
    current.left = data.ConsumeIntegral<std::int32_t>();
    current.width = data.ConsumeIntegral<std::int32_t>();
    current.height = data.ConsumeIntegral<std::int32_t>();
    current.windowState = data.ConsumeIntegral<std::int16_t>();
    const Placement p = kestrova::LoadWindowPlacement(profile, current, screenWidth, screenHeight);
    check(p.top >= 0 && p.left >= 0 && p.width >= 0 && p.height >= 0, "negative placement");
    // The sum is made in 64 bits, because two large int32 values could overflow and seem to fit.
    check(std::int64_t{p.left} + p.width <= screenWidth, "placement past the right edge");
    check(std::int64_t{p.top} + p.height <= screenHeight, "placement past the bottom edge");
    // A negative state may only be the one passed in as current; the file must not bring in
    // another.
    check(p.windowState >= 0 || p.windowState == current.windowState, "negative window state");

    // What is saved loads back: the placement exactly when it fits the screen.
    ProfileText copy = profile;
    const bool written = kestrova::SaveWindowPlacement(copy, p);
    check(written, "placement not written");
    // The same current placement and screen size are used again, so a difference can only come
    // from saving and reading.
    const Placement back = kestrova::LoadWindowPlacement(copy, current, screenWidth, screenHeight);
    check(back.top == p.top && back.left == p.left && back.width == p.width &&
              back.height == p.height && (p.windowState < 0 || back.windowState == p.windowState),
          "saved placement reads back differently");

    // Settings that fit their limits and have no surrounding blanks or quotes load back.
    if (kestrova::SaveSettings(copy, settings)) {
        // Loading into a new object keeps values from the first load from hiding a field that was
        // not saved.
        LoadedSettings reloaded;
        const bool stopped = kestrova::LoadSettings(copy, reloaded);
        // Reading strips outer blanks and one pair of quotes, so text that has them cannot come
        // back equal. Empty line settings or an empty font name also exempt the input from the
        // comparison.
        const bool plain = settings.settings == readBackForm(settings.settings) &&
                           settings.lastFileOpened == readBackForm(settings.lastFileOpened) &&
                           settings.font.name == readBackForm(settings.font.name) &&
                           !settings.settings.empty() && !settings.font.name.empty();
        if (plain) {
            check(!stopped, "saved settings overflow on reading");
            check(reloaded.comPort == settings.comPort && reloaded.settings == settings.settings &&
                      reloaded.headerMode == settings.headerMode &&
                      reloaded.viewMode == settings.viewMode &&
                      reloaded.clearMode == settings.clearMode &&
                      reloaded.font.name == settings.font.name &&
                      reloaded.font.size == settings.font.size &&
                      reloaded.font.bold == settings.font.bold &&
                      reloaded.font.italic == settings.font.italic &&
                      reloaded.font.strikethru == settings.font.strikethru &&
                      reloaded.font.underline == settings.font.underline,
                  "saved settings read back differently");
            // An empty path is left out of the comparison, while the other fields are still
            // compared.
            if (!settings.lastFileOpened.empty()) {
                check(reloaded.lastFileOpened == settings.lastFileOpened, "last file differs");
            }
        }
    }
}

} // namespace

// The order of the Consume calls decides which bytes become which value, so changing it gives
// stored inputs another meaning. When the bytes run out, the numeric calls return the least value
// of their range, such as 0 for the screen width.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string section = pickName(data);
    const std::string key = pickName(data);
    const std::string value = data.ConsumeRandomLengthString(64);
    const std::string text = data.ConsumeRandomLengthString(4096);

    ProfileText profile(text);
    // Parsing must keep the text byte for byte, damaged lines included, or the comparison of bytes
    // in checkSet would mean nothing.
    check(profile.bytes() == text, "parsing changed the bytes");
    for (const std::string& name : profile.sectionNames()) {
        for (const auto& [k, v] : profile.getSection(name)) {
            // Only presence is tested, not v: where a name is repeated, the listed value need not
            // be the one that get returns.
            check(profile.get(name, k).has_value(), "a listed key cannot be found");
        }
    }
    // The parsed number goes on unchecked, so rounding meets whatever magnitude the parser can
    // give.
    const double number = kestrova::parseNumber(value).value;
    (void)kestrova::roundHalfEven(number);
    (void)kestrova::toUint8(value);
    (void)kestrova::toInt16(value);
    (void)kestrova::GetIniFileName(value);

    // The loaders run before and after the write; the second call draws a new screen size and
    // placement from the remaining bytes.
    checkLoaders(profile, data);
    checkSet(profile, section, key, value);
    checkLoaders(profile, data);
    return 0;
}
