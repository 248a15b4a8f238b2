/*
 * Holds the starting rectangles of the controls and works out their sizes and left edges for a new
 * window size. It only computes values in twips, and the caller applies them.
 */
#include "app/mainwindow/main_layout.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

std::array<ControlPlacement, 12> DesignPlacements() {
    return {{
        {"btnSend", {0, 840, 1335, 255}},
        {"btnSendNext", {1440, 840, 1935, 255}},
        {"btnReadCommand", {3480, 840, 1935, 255}},
        {"Label1", {0, 1220, 3735, 195}},
        {"lblLineNumber", {9480, 1200, 240, 195}},
        {"cmbCommand", {0, 1420, 9855, 360}},
        {"lblCmdDesc", {0, 1785, 135, 240}},
        {"lblCmdFmt", {0, 2030, 135, 240}},
        {"btnClearSend", {4260, 2275, 1335, 375}},
        {"chkClearEach", {5640, 2395, 3255, 255}},
        {"txtTerm", {0, 2670, 9855, 3105}},
        {"Toolbar1", {0, 0, 9855, kToolbarHeight}},
    }};
}

TwipsRect DesignPlacement(std::string_view name) {
    for (const ControlPlacement& p : DesignPlacements()) {
        if (p.name == name) {
            return p.rect;
        }
    }
    return {};
}

std::optional<ResizeLayout> ComputeResizeLayout(const ResizeInput& in) {
    if (in.minimizedOrMaximized) {
        return std::nullopt;
    }
    ResizeLayout out;
    const int width = std::max(in.windowWidth, kMinWindowWidth);
    const int height = std::max(in.windowHeight, kMinWindowHeight);
    if (width != in.windowWidth || height != in.windowHeight) {
        out.snapTo = std::array<int, 2>{width, height};
    }
    // At the minimum size of 10000 by 4900 the terminal gets 9850 by 900, so the raised size keeps
    // both results positive.
    out.txtTermWidth = width - 150;
    out.txtTermHeight = height - 4000;
    out.cmbCommandWidth = out.txtTermWidth;
    // Placed from the right edge leftwards, so the check box must come before the button. With
    // width 10000 and control widths 3255 and 1335, the left edges are 6595 and 5110.
    out.chkClearEachLeft = width - in.chkClearEachWidth - 150;
    out.btnClearSendLeft = out.chkClearEachLeft - in.btnClearSendWidth - 150;
    out.lblLineNumberLeft = out.txtTermWidth - in.lblLineNumberWidth;
    return out;
}

} // namespace kestrova
