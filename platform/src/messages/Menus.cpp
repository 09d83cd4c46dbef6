// Menus: a table of items behind each handle, and TrackPopupMenuEx's own
// loop over pop-up windows of the class "#32768".
#include "platform/Menu.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/Screen.h"

namespace {

// One menu entry: flags as given, without MF_BYPOSITION, and text with its '&' marks and any '\t'
// part.
struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;  // the command; for MF_POPUP the submenu
    std::u16string text;
};

// One table for every menu, guarded by mutex; next numbers new handles, and a set chooser takes
// the place of the shown pop-ups.
struct Menus {
    std::mutex mutex;
    std::unordered_map<HMENU, std::vector<Item>> table;
    uint64_t next = 1;
    plat::menu::Chooser chooser;
};

Menus& menus() {
    // Allocated once and never freed, so it stays usable through static destruction.
    static Menus* m = new Menus;
    return *m;
}

// Menu handles stand apart from small numbers, which are control ids.
constexpr HMENU kMenuTag = HMENU(uint64_t(0x4D454E) << 32);

// The class of the pop-up windows that runShown registers.
constexpr const char16_t* kMenuClass = u"#32768";
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 7;
constexpr int kCheckWidth = 16;
constexpr int kArrowWidth = 14;

// Each handle is kMenuTag ORed with a counter from 1, never reused; table[h] makes an empty entry,
// so the new menu counts as existing with 0 items.
HMENU make() {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    const HMENU h = kMenuTag | HMENU(m.next++);
    m.table[h];
    return h;
}

// The item by command (searching submenus too) or by position; lock held.
std::pair<std::vector<Item>*, size_t> findLocked(Menus& m, HMENU menu, UINT item, UINT flags, int depth = 0) {
    // By position, only this menu's own items. By command, depth first through submenus, the first
    // match winning. The result is the vector holding the item and its index, so callers edit it
    // in place while holding the lock. The depth limit of 16 stops on a cycle of submenus.
    auto it = m.table.find(menu);
    if (it == m.table.end() || depth > 16) return {nullptr, 0};
    auto& items = it->second;
    if (flags & MF_BYPOSITION) return item < items.size() ? std::pair{&items, size_t(item)} : std::pair{nullptr, size_t(0)};
    for (size_t i = 0; i < items.size(); ++i) {
        // A submenu item is only searched inside; its own id is a handle and is never compared
        // with the command.
        if (items[i].flags & MF_POPUP) {
            auto found = findLocked(m, HMENU(items[i].id), item, flags, depth + 1);
            if (found.first) return found;
        } else if (!(items[i].flags & MF_SEPARATOR) && items[i].id == item) {
            return {&items, i};
        }
    }
    return {nullptr, 0};
}

// The items are moved out before the entry is erased, so the recursive calls never touch the
// erased entry; submenus go with their menu.
void destroyLocked(Menus& m, HMENU menu, int depth = 0) {
    auto it = m.table.find(menu);
    if (it == m.table.end() || depth > 16) return;
    const std::vector<Item> items = std::move(it->second);
    m.table.erase(it);
    for (const Item& i : items)
        if (i.flags & MF_POPUP) destroyLocked(m, HMENU(i.id), depth + 1);
}

// A copy taken under the lock, so tracking can read the items without holding it.
std::vector<Item> snapshot(HMENU menu) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto it = m.table.find(menu);
    return it == m.table.end() ? std::vector<Item>{} : it->second;
}

// "&File" shows as "File"; "&&" as "&".
std::u16string shown(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // '&' skips to the character after it, so "&&" shows one '&', and a '&' at the very end is
        // kept. Example: "&Open\tCtrl+O" shows as "Open".
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        // The part after a tab is not shown.
        if (text[i] == u'\t') break;
        out.push_back(text[i]);
    }
    return out;
}

int heightOf(const Item& i) { return (i.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight; }
bool choosable(const Item& i) { return !(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// ---- tracking ----

struct Level {
    // One open pop-up: its menu, a copy of its items, its window and the highlighted row.
    HMENU menu = 0;
    std::vector<Item> items;
    std::vector<LONG> tops;  // each item's top in the window, then the last one's bottom
    HWND wnd = 0;
    // -1 highlights no row.
    int hot = -1;
};

// Lives on the stack of runShown while the menu runs; each pop-up window's GWLP_USERDATA points at
// it.
struct Tracking {
    HWND owner = 0;
    UINT flags = 0;
    std::vector<Level> levels;
    bool done = false;
    bool pressed = false;    // a tap went down while the menu was open
    bool closedByTap = false;  // ended by a tap outside every menu
    // 0 when nothing was chosen.
    UINT chosen = 0;
};

// Destroys the deepest levels first, down to index level; 0 closes them all.
void closeFrom(Tracking& t, size_t level) {
    while (t.levels.size() > level) {
        DestroyWindow(t.levels.back().wnd);
        t.levels.pop_back();
    }
}

void initPopup(const Tracking& t, HMENU menu, int position) {
    if (!(t.flags & TPM_NONOTIFY)) SendMessage(t.owner, WM_INITMENUPOPUP, WPARAM(menu), MAKELPARAM(position, FALSE));
}

// Opens a menu at (x, y), aligned by flags, kept on the screen.
void open(Tracking& t, HMENU menu, int x, int y, UINT align) {
    Level level;
    level.menu = menu;
    level.items = snapshot(menu);
    // An empty menu opens no window, so the caller sees no new level.
    if (level.items.empty()) return;
    level.wnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kMenuClass, u"", WS_POPUP | WS_BORDER, 0, 0, 1, 1,
                               GetAncestor(t.owner, GA_ROOT), 0, nullptr, nullptr);
    if (!level.wnd) return;
    // Set before the window shows; messages that come before it reach menuProc with no Tracking
    // and go to DefWindowProc.
    SetWindowLongPtr(level.wnd, GWLP_USERDATA, LONG_PTR(&t));
    level.tops.reserve(level.items.size() + 1);
    // Rows start below the 1-pixel border. Example: an item, a separator, an item give tops 1, 19,
    // 26 and 44.
    LONG bottom = 1;
    for (const Item& i : level.items) {
        level.tops.push_back(bottom);
        bottom += heightOf(i);
    }
    level.tops.push_back(bottom);
    // No taller than the screen: the items past it are never seen (nor
    // measured, nor drawn), and the window's buffer stays the screen's size.
    const SIZE screen = plat::screen::ScreenSize();
    // At least 60 wide; one more row of pixels for the bottom border.
    int width = 60, height = int(bottom) + 1;
    if (screen.cy > 0) height = std::min(height, int(screen.cy));
    HDC dc = GetDC(level.wnd);
    for (size_t k = 0; k < level.items.size() && level.tops[k] < height; ++k) {
        SIZE size{};
        const std::u16string text = shown(level.items[k].text);
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
        // Room for the text, the check column, the arrow column and both borders.
        width = std::max(width, int(size.cx) + kCheckWidth + kArrowWidth + 2);
    }
    ReleaseDC(level.wnd, dc);
    if (align & TPM_CENTERALIGN) x -= width / 2;
    else if (align & TPM_RIGHTALIGN) x -= width;
    if (align & TPM_VCENTERALIGN) y -= height / 2;
    else if (align & TPM_BOTTOMALIGN) y -= height;
    // Kept on the screen; a menu wider or taller than the screen sits at 0.
    x = std::clamp(x, 0, std::max(0, int(screen.cx) - width));
    y = std::clamp(y, 0, std::max(0, int(screen.cy) - height));
    SetWindowPos(level.wnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    t.levels.push_back(std::move(level));
    // The capture goes to the newest window, so taps reach menuProc and tap converts them from
    // that window's client area.
    SetCapture(t.levels.back().wnd);
}

// The row of one item, one pixel in from the side borders.
RECT itemRect(const Level& level, int index) {
    RECT r;
    GetClientRect(level.wnd, &r);
    return RECT{1, level.tops[size_t(index)], r.right - 1, level.tops[size_t(index) + 1]};
}

// The open level and item under a screen point: {-1, -1} outside them all.
std::pair<int, int> hit(const Tracking& t, POINT screen) {
    // Deepest level first, since a submenu can overlap its parent.
    for (int l = int(t.levels.size()) - 1; l >= 0; --l) {
        const Level& level = t.levels[size_t(l)];
        RECT wr;
        GetWindowRect(level.wnd, &wr);
        if (!PtInRect(&wr, screen)) continue;
        POINT p = screen;
        ScreenToClient(level.wnd, &p);
        // The one row whose span holds the point's height, if it holds the point.
        const int i = int(std::upper_bound(level.tops.begin(), level.tops.end(), p.y) - level.tops.begin()) - 1;
        if (i < 0 || i >= int(level.items.size())) return {l, -1};
        const RECT r = itemRect(level, i);
        return {l, PtInRect(&r, p) ? i : -1};
    }
    return {-1, -1};
}

void tap(Tracking& t, HWND from, LPARAM l, bool up) {
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // The window that got the message gives the coordinates their origin.
    ClientToScreen(from, &p);
    // The lift of the tap that opened the menu is not a choice.
    if (up && !std::exchange(t.pressed, false)) return;
    if (!up) t.pressed = true;
    const auto [levelIndex, itemIndex] = hit(t, p);
    if (levelIndex < 0) {
        if (!up) t.done = t.closedByTap = true;  // a tap outside every menu: no choice
        return;
    }
    Level& level = t.levels[size_t(levelIndex)];
    // The highlight follows both press and lift.
    if (level.hot != itemIndex) {
        level.hot = itemIndex;
        InvalidateRect(level.wnd, nullptr, TRUE);
    }
    if (!up || itemIndex < 0) return;
    const Item item = level.items[size_t(itemIndex)];
    // Separators, grayed and disabled items ignore the lift, and the menu stays open.
    if (!choosable(item)) return;
    if (item.flags & MF_POPUP) {
        // Deeper levels close; the submenu opens against the parent's right edge, level with the
        // item, and WM_INITMENUPOPUP gets the item's position.
        closeFrom(t, size_t(levelIndex) + 1);
        RECT wr;
        GetWindowRect(t.levels[size_t(levelIndex)].wnd, &wr);
        const RECT r = itemRect(t.levels[size_t(levelIndex)], itemIndex);
        initPopup(t, HMENU(item.id), itemIndex);
        open(t, HMENU(item.id), wr.right - 2, wr.top + r.top, 0);
        return;
    }
    // The command is cut to a UINT.
    t.chosen = UINT(item.id);
    t.done = true;
}

void paintMenu(HWND h, const Level& level) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ oldPen = SelectObject(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The border, drawn with a null brush so the filled background stays.
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < int(level.items.size()); ++i) {
        const Item& item = level.items[size_t(i)];
        const RECT row = itemRect(level, i);
        if (row.top >= r.bottom) break;  // below the window
        if (item.flags & MF_SEPARATOR) {
            const int y = int(row.top + row.bottom) / 2;
            MoveToEx(dc, row.left + 2, y, nullptr);
            LineTo(dc, row.right - 2, y);
            continue;
        }
        // Only a choosable item shows as highlighted.
        const bool hot = i == level.hot && choosable(item);
        if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        const COLORREF colour = !choosable(item) ? GetSysColor(COLOR_GRAYTEXT) : hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
        SetTextColor(dc, colour);
        const HGDIOBJ markPen = SelectObject(dc, CreatePen(PS_SOLID, 1, colour));
        const int cy = int(row.top + row.bottom) / 2;
        if (item.flags & MF_CHECKED) {
            if (item.flags & MFT_RADIOCHECK) {
                const RECT dot{row.left + 5, cy - 2, row.left + 10, cy + 3};
                FillRect(dc, &dot, CreateSolidBrush(colour));
            } else {
                const POINT mark[] = {{row.left + 4, cy}, {row.left + 7, cy + 3}, {row.left + 12, cy - 3}};
                Polyline(dc, mark, 3);
            }
        }
        if (item.flags & MF_POPUP) {
            // Four vertical strokes, each shorter than the last, forming a triangle pointing
            // right.
            for (int k = 0; k < 4; ++k) {
                MoveToEx(dc, row.right - 8 + k, cy - 3 + k, nullptr);
                LineTo(dc, row.right - 8 + k, cy + 4 - k);
            }
        }
        SelectObject(dc, markPen);
        // The text lies between the check column and the arrow column.
        RECT text{row.left + kCheckWidth, row.top, row.right - kArrowWidth, row.bottom};
        const std::u16string s = shown(item.text);
        DrawText(dc, s.c_str(), int(s.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    EndPaint(h, &ps);
}

LRESULT menuProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* t = reinterpret_cast<Tracking*>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (!t) return DefWindowProc(h, msg, w, l);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: tap(*t, h, l, msg == WM_LBUTTONUP); return 0;
    case WM_PAINT:
        // Paints the level whose window this is; a window that is not one of them goes to
        // DefWindowProc.
        for (const Level& level : t->levels)
            if (level.wnd == h) {
                paintMenu(h, level);
                return 0;
            }
        return DefWindowProc(h, msg, w, l);
    default: return DefWindowProc(h, msg, w, l);
    }
}

void registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        // CS_GLOBALCLASS makes the class usable whatever instance creates the window.
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = menuProc;
        wc.hCursor = IDC_ARROW;
        wc.lpszClassName = kMenuClass;
        RegisterClass(&wc);
    });
}

// The mouse messages from WM_MOUSEMOVE through WM_RBUTTONUP, a double click among them.
bool isTap(UINT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_RBUTTONUP; }

bool ownsWindow(const Tracking& t, HWND h) {
    return std::any_of(t.levels.begin(), t.levels.end(), [h](const Level& level) { return level.wnd == h; });
}

// Runs its own message loop until a choice, a tap outside, Escape, WM_QUIT or the owner's end;
// returns the chosen command or 0.
UINT runShown(HMENU menu, UINT flags, int x, int y, HWND owner) {
    registerClass();
    Tracking t;
    t.owner = owner;
    t.flags = flags;
    open(t, menu, x, y, flags);
    // An empty menu, or a window that could not be made, gives 0.
    if (t.levels.empty()) return 0;
    MSG m;
    while (!t.done && IsWindow(owner)) {
        const BOOL got = GetMessage(&m, 0, 0, 0);
        if (got == 0) {
            // WM_QUIT is posted again, so the loop outside this one still ends.
            PostQuitMessage(int(m.wParam));  // for the loop that called us
            break;
        }
        if (got < 0) break;
        // Escape closes with no choice; other keys are dispatched as usual.
        if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE) break;
        if (isTap(m.message) && !ownsWindow(t, m.hwnd)) {
            // Routed to a window before the menu took the capture: the menu
            // has it all the same, and it reaches that window never.
            if (m.message != WM_MOUSEMOVE && m.message != WM_RBUTTONUP)
                tap(t, m.hwnd, m.lParam, m.message == WM_LBUTTONUP);
            continue;
        }
        DispatchMessage(&m);
    }
    // The capture goes first, then every pop-up window.
    ReleaseCapture();
    closeFrom(t, 0);
    // The lift of a tap that closed the menu goes nowhere either.
    if (t.closedByTap) PeekMessage(&m, 0, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
    return t.chosen;
}

}  // namespace

// Bars and pop-ups are the same kind of handle.
HMENU CreateMenu() { return make(); }
HMENU CreatePopupMenu() { return make(); }

// An unknown handle gives FALSE; the menu's submenus are destroyed with it.
BOOL DestroyMenu(HMENU menu) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    if (!m.table.count(menu)) return FALSE;
    destroyLocked(m, menu);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char16_t* text) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto it = m.table.find(menu);
    if (it == m.table.end()) return FALSE;
    // A submenu must be an existing menu and not the menu itself.
    if ((flags & MF_POPUP) && (!m.table.count(HMENU(id)) || HMENU(id) == menu)) return FALSE;
    std::vector<Item>* items = &it->second;
    size_t at = items->size();
    // Position -1 appends to this menu. By command, the new item goes before the found one, in
    // whatever submenu holds it; a position past the end appends.
    if (position != UINT(-1)) {
        auto found = findLocked(m, menu, position, flags);
        if (found.first) {
            items = found.first;
            at = found.second;
        } else if (!(flags & MF_BYPOSITION)) {
            return FALSE;
        }
    }
    // A separator, or a null text, keeps no text.
    Item item{flags & ~MF_BYPOSITION, id, (flags & MF_SEPARATOR) || !text ? std::u16string() : std::u16string(text)};
    items->insert(items->begin() + std::ptrdiff_t(at), std::move(item));
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char16_t* text) {
    // Always by position -1, so the item goes to the end.
    return InsertMenu(menu, UINT(-1), flags | MF_BYPOSITION, id, text);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, position, flags);
    if (!items) return FALSE;
    const Item gone = (*items)[at];
    items->erase(items->begin() + std::ptrdiff_t(at));
    // Deleting a submenu's item destroys the submenu too.
    if (gone.flags & MF_POPUP) destroyLocked(m, HMENU(gone.id));
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto it = m.table.find(menu);
    // -1 for a handle that is no menu.
    return it == m.table.end() ? -1 : int(it->second.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, UINT(position), MF_BYPOSITION);
    // -1 for no item or a submenu's item.
    if (!items || position < 0 || ((*items)[at].flags & MF_POPUP)) return UINT(-1);
    return UINT((*items)[at].id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, UINT(position), MF_BYPOSITION);
    if (!items || position < 0 || !((*items)[at].flags & MF_POPUP)) return 0;
    return HMENU((*items)[at].id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, item, flags);
    // All of the item's flags, or -1 for no item.
    return items ? (*items)[at].flags : UINT(-1);
}

std::u16string plat::menu::ItemText(HMENU menu, UINT position) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, position, MF_BYPOSITION);
    return items ? (*items)[at].text : std::u16string();
}

namespace {

// Sets the item's flags under mask to value; the old ones, or -1 for no item.
UINT replaceFlags(HMENU menu, UINT item, UINT by, UINT mask, UINT value) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, at] = findLocked(m, menu, item, by & MF_BYPOSITION);
    if (!items) return UINT(-1);
    UINT& f = (*items)[at].flags;
    const UINT old = f & mask;
    f = (f & ~mask) | (value & mask);
    return old;
}

}  // namespace

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    return replaceFlags(menu, item, enable, MF_GRAYED | MF_DISABLED, enable);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) { return replaceFlags(menu, item, check, MF_CHECKED, check); }

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    Menus& m = menus();
    std::lock_guard lock(m.mutex);
    auto [items, a] = findLocked(m, menu, first, flags);
    auto [sameItems, b] = findLocked(m, menu, last, flags);
    auto [checkItems, c] = findLocked(m, menu, check, flags);
    // All three must lie in one vector, with first <= check <= last by index.
    if (!items || items != sameItems || items != checkItems || a > b || c < a || c > b) return FALSE;
    for (size_t i = a; i <= b; ++i) {
        Item& it = (*items)[i];
        // Separators and submenu items are left as they are; the others lose MF_CHECKED but keep
        // MFT_RADIOCHECK.
        if (it.flags & (MF_SEPARATOR | MF_POPUP)) continue;
        it.flags &= ~MF_CHECKED;
        if (i == c) it.flags |= MF_CHECKED | MFT_RADIOCHECK;
    }
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
    if (GetMenuItemCount(menu) < 0 || !IsWindow(owner)) return FALSE;
    // The top menu's WM_INITMENUPOPUP goes before any choice, with position 0.
    if (!(flags & TPM_NONOTIFY)) SendMessage(owner, WM_INITMENUPOPUP, WPARAM(menu), MAKELPARAM(0, FALSE));
    plat::menu::Chooser chooser;
    {
        Menus& m = menus();
        std::lock_guard lock(m.mutex);
        // A copy taken under the lock; the call then runs without it, so the chooser can itself
        // use these menu functions.
        chooser = m.chooser;
    }
    UINT chosen = 0;
    if (chooser) {
        chosen = chooser(menu, owner);
        // Only what the user could have chosen counts.
        if (chosen && !(GetMenuState(menu, chosen, MF_BYCOMMAND) != UINT(-1) &&
                        !(GetMenuState(menu, chosen, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))))
            chosen = 0;
    } else {
        chosen = runShown(menu, flags, x, y, owner);
    }
    // TPM_RETURNCMD returns the command, 0 for none; otherwise a choice is posted to the owner as
    // WM_COMMAND unless TPM_NONOTIFY.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    if (chosen && !(flags & TPM_NONOTIFY)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

void plat::menu::SetChooser(Chooser chooser) {
    Chooser old;
    {
        Menus& m = menus();
        std::lock_guard lock(m.mutex);
        // old is destroyed when the function ends, after the lock is released.
        old = std::exchange(m.chooser, std::move(chooser));
    }
    // The old one, and what it holds, goes after the lock.
}

namespace {

// A submenu is built in full before its item is appended, following the resource's tree.
void appendItems(HMENU menu, const plat::res::MenuItem* items, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const plat::res::MenuItem& item = items[i];
        if (item.flags & MF_POPUP) {
            const HMENU sub = CreatePopupMenu();
            appendItems(sub, item.items, item.itemCount);
            AppendMenu(menu, item.flags, UINT_PTR(sub), item.text);
        } else {
            AppendMenu(menu, item.flags, item.id, item.text);
        }
    }
}

}  // namespace

HMENU LoadMenu(HINSTANCE module, UINT id) {
    const plat::res::Menu* record = plat::res::FindMenu(module, id);
    // 0 when the module has no such menu.
    if (!record) return 0;
    const HMENU bar = CreateMenu();
    appendItems(bar, record->items, record->itemCount);
    return bar;
}
