// Whether a box's control draws in the session's font, as the screen's
// cells do: fixed pitch ("W" as wide as "I"), 14 points high unless the
// session sets a size.
#pragma once

#include "platform/Gdi.h"
#include "platform/Window.h"
#include "tests/control/QtApplication.h"

namespace controltest {

inline bool DrawsInTheSessionFont(HWND control) {
    displaytest::EnsureApplication();  // fonts are measured through it
    const HFONT font = HFONT(SendMessage(control, WM_GETFONT, 0, 0));
    if (!font) return false;
    const HDC dc = GetDC(control);
    SelectObject(dc, font);
    SIZE w{}, i{};
    TEXTMETRIC metrics{};
    const bool measured = GetTextExtentPoint32(dc, u"W", 1, &w) && GetTextExtentPoint32(dc, u"I", 1, &i) &&
                          GetTextMetrics(dc, &metrics);
    ReleaseDC(control, dc);
    return measured && w.cx == i.cx && metrics.tmHeight >= 14 * 96 / 72;
}

}  // namespace controltest
