// Geometry, z-order and visibility: where a window stands, which sibling it
// stands above, and whether it is shown.
#include <algorithm>
#include <utility>

#include "WindowModel.h"
#include "platform/Screen.h"
#include "platform/Window.h"

using namespace plat::detail;
using namespace plat::window;

namespace plat::detail {

// Returns the z-order list the window stands in: its parent's children, or the top-level list.
// Message-only windows and children whose parent is gone have none (null). The lock must be held
// while the pointer is used.
std::vector<HWND>* siblingsOf(const Window& w) {
    if (w.messageOnly) return nullptr;
    if (w.parent) {
        Window* p = findWindow(w.parent);
        return p ? &p->children : nullptr;
    }
    return &state().topLevels;
}

namespace {

// Owned windows stand above their owner: hwnd no lower than its owner, and
// the windows it owns (and theirs) moved just above it, in their order, when
// they stand in the same band (top-most or not). Lock held.
template <class TopMost>
void keepOwnedAbove(std::vector<HWND>& list, HWND hwnd, const TopMost& topmost) {
    // hwnd is raised just above its owner when the owner stands higher in the same band. For
    // example, [O, W] with W owned by O becomes [W, O]. Then every window hwnd owns is lifted, in
    // list order, to just above hwnd.
    const Window* w = findWindow(hwnd);
    if (!w) return;
    auto me = std::find(list.begin(), list.end(), hwnd);
    const auto owner = std::find(list.begin(), list.end(), w->ownerWnd);
    if (w->ownerWnd && owner != list.end() && owner < me && topmost(w->ownerWnd) == topmost(hwnd)) {
        list.erase(me);
        me = list.insert(std::find(list.begin(), list.end(), w->ownerWnd), hwnd);
    }
    std::vector<HWND> owned;
    for (HWND h : list) {
        const Window* o = findWindow(h);
        if (o && o->ownerWnd == hwnd && topmost(h) == topmost(hwnd)) owned.push_back(h);
    }
    for (HWND o : owned) std::erase(list, o);
    list.insert(std::find(list.begin(), list.end(), hwnd), owned.begin(), owned.end());
    // Each owned window in turn pulls its own owned windows above itself, so whole ownership
    // chains stay in order.
    for (HWND o : owned) keepOwnedAbove(list, o, topmost);
}

}  // namespace

void placeInZ(std::vector<HWND>& list, HWND hwnd, HWND after) {
    // hwnd is removed first, so it can never serve as its own anchor.
    std::erase(list, hwnd);
    // Only top-level windows count as top-most, so for children the band is the whole list.
    // Top-most windows form the front of the top-level list. SetWindowPos sets WS_EX_TOPMOST
    // before calling here, so the new flag decides the band.
    const auto topmost = [](HWND h) {
        const Window* w = findWindow(h);
        return w && !w->parent && (w->exStyle & WS_EX_TOPMOST);
    };
    const bool mine = topmost(hwnd);
    // The band the window may stand in.
    auto first = list.begin();
    if (!mine) first = std::find_if_not(list.begin(), list.end(), topmost);
    auto last = mine ? std::find_if_not(list.begin(), list.end(), topmost) : list.end();
    auto at = first;
    // HWND_BOTTOM means the end of the band. HWND_TOP, HWND_TOPMOST, HWND_NOTOPMOST and an anchor
    // not in the list all mean its start.
    if (after == HWND_BOTTOM) {
        at = last;
    } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        auto it = std::find(list.begin(), list.end(), after);
        // The clamp keeps the window inside its band. For example, with [T1, T2, N1, N2] (T
        // top-most), placing N3 after T1 gives it+1 at index 1, clamped to the band's start at
        // index 2: [T1, T2, N3, N1, N2].
        if (it != list.end()) at = std::clamp(it + 1, first, last);
    }
    list.insert(at, hwnd);
    if (&list == &state().topLevels) keepOwnedAbove(list, hwnd, topmost);
}

// The client area is the whole window, with no frame: same size, origin 0,0.
RECT clientOf(const Window& w) { return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// Adds up the offsets of the window and each ancestor, up to the top-level window whose rect is
// already in screen coordinates. For example, a child at (10,5) in a top-level window at (100,200)
// has its origin at (110,205). Lock held.
POINT screenOrigin(HWND hwnd) {
    POINT p{0, 0};
    for (const Window* w = findWindow(hwnd); w; w = findWindow(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        if (!w->parent) break;
    }
    return p;
}

// Visible only when the window and every ancestor have WS_VISIBLE; message-only windows never are.
bool visibleLocked(HWND hwnd) {
    const Window* w = findWindow(hwnd);
    if (!w || w->messageOnly) return false;
    for (; w; w = findWindow(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!w->parent) break;
    }
    return true;
}

}  // namespace plat::detail

// ---- geometry ----

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // NOMOVE and NOSIZE fill in the current values, so that WM_WINDOWPOSCHANGING sees the whole
    // result and may change it. The handler runs without the lock.
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard lock(state().mutex);
        const Window* w = findWindow(hwnd);
        if (!w || w->messageOnly) return FALSE;
        if (flags & SWP_NOMOVE) {
            pos.x = w->rect.left;
            pos.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = w->rect.right - w->rect.left;
            pos.cy = w->rect.bottom - w->rect.top;
        }
    }
    call(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&pos));
    pos.x = boundedCoordinate(pos.x);
    pos.y = boundedCoordinate(pos.y);
    pos.cx = boundedExtent(pos.cx);
    pos.cy = boundedExtent(pos.cy);
    unsigned changed = 0;
    bool showing = false;
    {
        std::lock_guard lock(state().mutex);
        Window* w = findWindow(hwnd);
        // The handler may have destroyed the window, so it is looked up again.
        if (!w) return FALSE;
        const RECT r{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        const bool resized = r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
        if (r.left != w->rect.left || r.top != w->rect.top || resized) changed |= kWindowGeometry;
        w->rect = r;
        // Z-order and show/hide follow pos.flags as the handler left them. Activation, further
        // down, follows the caller's flags.
        if (!(pos.flags & SWP_NOZORDER)) {
            if (!w->parent) {
                // HWND_TOPMOST and HWND_NOTOPMOST change the band only of top-level windows,
                // before placeInZ reads the flag.
                if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
                if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            }
            if (auto* sib = siblingsOf(*w)) placeInZ(*sib, hwnd, insertAfter);
            changed |= kWindowZOrder;
        }
        if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            changed |= kWindowShown;
            showing = true;
        }
        if ((pos.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            changed |= kWindowShown;
        }
        // A resize repaints unless SWP_NOREDRAW is given; a window being shown always repaints,
        // with erase.
        if ((resized && !(pos.flags & SWP_NOREDRAW)) || showing) markDirty(*w, hwnd, nullptr, true);
    }
    // Everything newly visible below the window needs painting too.
    if (showing) {
        std::vector<HWND> stack{hwnd};
        std::lock_guard lock(state().mutex);
        // Only visible children are marked and descended into, so a hidden child's whole subtree
        // is skipped.
        while (!stack.empty()) {
            Window* x = findWindow(stack.back());
            stack.pop_back();
            if (!x) continue;
            for (HWND c : x->children) {
                Window* cw = findWindow(c);
                if (cw && (cw->style & WS_VISIBLE)) {
                    markDirty(*cw, c, nullptr, true);
                    stack.push_back(c);
                }
            }
        }
    }
    // The backend gets one notification with every change bit, after the lock is released, and
    // before WM_WINDOWPOSCHANGED.
    if (changed) notify(hwnd, changed);
    call(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&pos));
    // Without SWP_NOACTIVATE a shown top-level window of this thread is activated.
    bool activate = false;
    if (!(flags & SWP_NOACTIVATE)) {
        std::lock_guard lock(state().mutex);
        const Window* w = findWindow(hwnd);
        activate = w && !w->parent && ownedByMe(*w) && !(w->exStyle & WS_EX_NOACTIVATE) && visibleLocked(hwnd) &&
                   w->owner->active != hwnd && !(w->style & WS_DISABLED);
    }
    if (activate) SetActiveWindow(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // MoveWindow never changes z-order or activation; a repaint of FALSE maps to SWP_NOREDRAW.
    return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    // For the desktop handle, the window rect is the screen.
    if (hwnd == kDesktopHandle) return GetClientRect(hwnd, rect);
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    const POINT o = screenOrigin(hwnd);
    *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    if (hwnd == kDesktopHandle) {
        const SIZE screen = plat::screen::ScreenSize();
        *rect = RECT{0, 0, screen.cx, screen.cy};
        return TRUE;
    }
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    *rect = clientOf(*w);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(state().mutex);
    if (!findWindow(hwnd)) return FALSE;
    // The point is changed in place; for an unknown window it is left as it was and FALSE is
    // returned.
    const POINT o = screenOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(state().mutex);
    if (!findWindow(hwnd)) return FALSE;
    const POINT o = screenOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// BringWindowToTop has no SWP_NOACTIVATE, so a shown top-level window of this thread is also
// activated.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- visibility and state ----

BOOL ShowWindow(HWND hwnd, int cmd) {
    bool was, child, mine, never;
    {
        std::lock_guard lock(state().mutex);
        const Window* w = findWindow(hwnd);
        // A handle not in this process's table is handed to the process of its slot. When no such
        // process answers, the result is FALSE.
        if (!w) {
            LRESULT shown = FALSE;  // another program's window: its owner thread shows it
            return remoteCall(RemoteOp::kShow, hwnd, 0, WPARAM(cmd), 0, &shown) ? TRUE : FALSE;
        }
        if (w->messageOnly) return FALSE;
        was = (w->style & WS_VISIBLE) != 0;
        child = w->parent != 0;
        mine = ownedByMe(*w);
        never = (w->exStyle & WS_EX_NOACTIVATE) != 0;
    }
    const bool show = cmd != SW_HIDE;
    // Only a change of visibility sends WM_SHOWWINDOW and flips the style. Showing a window that
    // is already visible can still activate it below.
    if (show != was) {
        call(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!show) {
            // The focus leaves a window that disappears.
            HWND focus = GetFocus();
            bool inside;
            {
                std::lock_guard lock(state().mutex);
                inside = focus && isDescendant(hwnd, focus);
            }
            // Focus inside the window being hidden moves to its parent for a child, and is cleared
            // for a top-level window.
            if (inside) SetFocus(child ? GetParent(hwnd) : 0);
        }
        SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    // These commands show a window without activating it, and WS_EX_NOACTIVATE windows are never
    // activated here.
    const bool activate = !never && cmd != SW_HIDE && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_MINIMIZE &&
                          cmd != SW_SHOWMINIMIZED;
    if (show && activate && !child && mine) SetActiveWindow(hwnd);
    // Hiding the active top-level window hands activation to its owner when the owner is visible;
    // otherwise it stays where it was.
    if (!show && !child && mine && GetActiveWindow() == hwnd) {
        const HWND owner = GetWindow(hwnd, GW_OWNER);
        if (owner && IsWindowVisible(owner)) SetActiveWindow(owner);
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    return visibleLocked(hwnd) ? TRUE : FALSE;
}
