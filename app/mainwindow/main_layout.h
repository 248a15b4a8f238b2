#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "state/twips.h"

// The main window's geometry in twips (1/1440 inch) and the rules that lay it out when the
// window is resized. Plain values only; the window converts to pixels when it places
// its widgets.
namespace kestrova {

// Where each control sits when the window is created (client coordinates, twips).
struct ControlPlacement {
    std::string_view name;
    TwipsRect rect;
};
std::array<ControlPlacement, 12> DesignPlacements();
TwipsRect DesignPlacement(std::string_view name); // an unknown name gives an empty rect

inline constexpr TwipsRect kDesignWindow{60, 435, 9885, 6225};
inline constexpr int kToolbarHeight = 780;
inline constexpr int kStatusBarHeight = 375;
inline constexpr int kMinWindowWidth = 10000;
inline constexpr int kMinWindowHeight = 4900;
inline constexpr int kResetWindowWidth = 11910;
inline constexpr int kResetWindowHeight = 6915;

struct ResizeInput {
    bool minimizedOrMaximized = false;
    int windowWidth = 0; // twips
    int windowHeight = 0;
    int chkClearEachWidth = 0;
    int btnClearSendWidth = 0;
    int lblLineNumberWidth = 0;
};

struct ResizeLayout {
    // Set when the window is below its minimum: the size it must be given. The layout
    // below is already computed for that size.
    std::optional<std::array<int, 2>> snapTo;
    int txtTermWidth = 0;
    int txtTermHeight = 0;
    int cmbCommandWidth = 0;
    int chkClearEachLeft = 0;
    int btnClearSendLeft = 0;
    int lblLineNumberLeft = 0;
};

// Nothing for a minimized or maximized window: it keeps the layout of its last normal size.
std::optional<ResizeLayout> ComputeResizeLayout(const ResizeInput& in);

} // namespace kestrova
