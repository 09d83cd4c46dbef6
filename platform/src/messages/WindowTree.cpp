// The window tree: classes, creation and destruction, the parent, owner
// and sibling links, text and slots. Procedures are always called with the
// lock released; see State.h for the discipline.
#include <algorithm>
#include <cstring>
#include <utility>

#include "WindowModel.h"
#include "platform/Controls.h"
#include "platform/Window.h"

using namespace plat::detail;
using namespace plat::window;

namespace {

// Upper bound on live windows in the table: CreateMessageWindow and CreateWindowEx return 0 once
// it holds this many.
constexpr size_t kMaxWindows = 16384;
// Used when CW_USEDEFAULT is passed as the width; the height argument is then ignored as well.
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;

// Guards g_backend; SetWindowBackend updates both g_backend and g_hasBackend while holding it.
std::mutex g_backendMutex;
std::shared_ptr<WindowBackend> g_backend;  // guarded by g_backendMutex
// Whether there is one, read without the lock: without a backend (the
// headless tool) telling it about every change costs nothing.
std::atomic<bool> g_hasBackend{false};

}  // namespace

namespace plat::detail {

// Only ASCII A to Z are lowered. Every other character must match exactly, so names differing in
// an accented capital are different classes.
std::u16string fold(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return out;
}

// GetWindowBackend hands back a copy of the shared pointer, so the backend stays alive for this
// call even if it is replaced meanwhile. With none set, nothing happens.
void notify(HWND hwnd, unsigned what) {
    if (const auto backend = GetWindowBackend()) backend->Notify(hwnd, what);
}

// Returns a copy of the shared procedure so the caller can run it after the lock is released. An
// unknown handle gives null.
Proc procOf(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    return w ? w->proc : nullptr;
}

Proc wrap(WNDPROC proc) {
    return std::make_shared<const WindowProc>([proc](HWND h, UINT m, WPARAM w, LPARAM l) { return proc(h, m, w, l); });
}

bool ownedByMe(const Window& w) { return w.owner == myQueue(); }

// Walks up from hwnd through parents, comparing each handle before moving on; owners are not
// followed. Example: with A the parent of B and B the parent of C, isDescendant(A, C) compares C,
// then B, then A, and returns true. A handle missing from the table gives false even when it
// equals ancestor, because the loop body never runs.
bool isDescendant(HWND ancestor, HWND hwnd) {
    for (const Window* w = findWindow(hwnd); w; w = findWindow(w->parent)) {
        if (hwnd == ancestor) return true;
        hwnd = w->parent;
    }
    return false;
}

LRESULT call(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(hwnd, msg, wParam, lParam); }

}  // namespace plat::detail

// The flag is written under the same mutex as the pointer, so a reader that sees true finds the
// current pointer once it takes the lock.
void plat::window::SetWindowBackend(std::shared_ptr<WindowBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_backend = std::move(backend);
    g_hasBackend = g_backend != nullptr;
}

// With no backend, the answer comes from the atomic alone and no lock is taken.
std::shared_ptr<WindowBackend> plat::window::GetWindowBackend() {
    if (!g_hasBackend) return nullptr;
    std::lock_guard lock(g_backendMutex);
    return g_backend;
}

// ---- classes ----

ATOM RegisterClass(const WNDCLASS* wc) {
    // A procedure and a non-empty name are required. Neither extra count may be negative, and
    // per-window extra bytes are capped at 1024.
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    if (wc->cbWndExtra < 0 || wc->cbClsExtra < 0 || wc->cbWndExtra > 1024) return 0;
    // Atoms start at 0xC000 and rise by one per successful registration. Once 0xFFFF is reached,
    // that value is returned for each later class, so the counter never wraps to 0, which signals
    // failure.
    static ATOM nextAtom = 0xC000;
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->background = wc->hbrBackground;
    cls->cursor = wc->hCursor;
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Keys are folded names, so registering "Button" after "BUTTON" returns 0 and the new class
    // object is discarded.
    if (!s.classes.emplace(fold(cls->name), std::move(cls)).second) return 0;
    return nextAtom == 0xFFFF ? nextAtom : nextAtom++;
}

BOOL UnregisterClass(const char16_t* className, HINSTANCE) {
    if (!className) return FALSE;
    State& s = state();
    // Declared before the lock_guard, so the class's last reference is dropped after the lock is
    // released.
    std::shared_ptr<const WindowClass> gone;  // released after the lock
    std::lock_guard lock(s.mutex);
    auto it = s.classes.find(fold(className));
    if (it == s.classes.end()) return FALSE;
    // A class still used by a live window of any thread cannot be unregistered.
    for (const auto& [h, w] : s.windows)
        if (w.cls == it->second) return FALSE;
    gone = std::move(it->second);
    s.classes.erase(it);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char16_t* className, WNDCLASS* wc) {
    if (!className) return FALSE;
    // Registers the standard control classes first, so they can be looked up before any such
    // control exists.
    RegisterStandardControls();
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.classes.find(fold(className));
    if (it == s.classes.end()) return FALSE;
    if (wc) {
        const WindowClass& c = *it->second;
        *wc = WNDCLASS{c.style, c.proc, c.clsExtra, c.wndExtra, nullptr, 0, c.cursor, c.background, nullptr, nullptr};
        // The name pointer returned is the caller's own argument, not the stored name, so it is
        // valid only as long as that string is.
        wc->lpszClassName = className;
    }
    return TRUE;
}

int GetClassName(HWND hwnd, char16_t* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    if (!w || !w->cls) {
        buffer[0] = 0;
        return 0;
    }
    // Leaves room for the terminator. With maxCount 4 and the class "Button", "But" is copied and
    // 3 is returned.
    const size_t n = std::min(w->cls->name.size(), size_t(maxCount - 1));
    std::copy_n(w->cls->name.data(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

// ---- creation and destruction ----

HWND CreateMessageWindow(WindowProc proc) {
    const std::shared_ptr<Queue>& q = myQueue();
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A null procedure or a full table gives 0.
    if (!proc || s.windows.size() >= kMaxWindows) return 0;
    // Handles count up and wrap, skipping live ones, so a destroyed handle is
    // not handed out again for a long time.
    const HWND hwnd = newHandleLocked();
    Window w;
    w.owner = q;
    w.proc = std::make_shared<const WindowProc>(std::move(proc));
    w.messageOnly = true;
    // No sibling list receives the new window, so findTopLevel and GetTopWindow never return it.
    // CreateWindowEx refuses it as a parent.
    s.windows.emplace(hwnd, std::move(w));
    return hwnd;
}

HWND CreateWindowEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (!className) return 0;
    RegisterStandardControls();
    const std::shared_ptr<Queue>& q = myQueue();
    State& s = state();
    HWND hwnd;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.classes.find(fold(className));
        if (it == s.classes.end() || s.windows.size() >= kMaxWindows) return 0;
        Window* p = parent ? findWindow(parent) : nullptr;
        // A given parent must exist, must not be under destruction and must not be message-only. A
        // child style also requires a parent.
        if (parent && (!p || p->destroying || p->messageOnly)) return 0;
        if ((style & WS_CHILD) && !p) return 0;
        // CW_USEDEFAULT in x puts the window at 0,0 whatever y was. In width it gives 320 by 240
        // whatever height was.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = kDefaultWidth;
            height = kDefaultHeight;
        }
        // Clamping happens after the defaults, so right = x + width below stays within 2^21 and
        // cannot overflow.
        x = boundedCoordinate(x);
        y = boundedCoordinate(y);
        width = boundedExtent(width);
        height = boundedExtent(height);
        hwnd = newHandleLocked();
        Window w;
        w.owner = q;
        w.cls = it->second;
        w.wndproc = it->second->proc;
        w.proc = wrap(w.wndproc);
        // The window stays hidden through WM_NCCREATE and WM_CREATE; the ShowWindow call at the
        // end makes it visible.
        w.style = style & ~WS_VISIBLE;  // shown below, after creation
        w.exStyle = exStyle;
        // For a child, the menu argument is its control ID. For a top-level window, the parent
        // argument becomes the owner instead.
        if (style & WS_CHILD) {
            w.parent = parent;
            w.id = LONG_PTR(menu);
        } else {
            HWND top = parent;
            // Climbs from the given parent to its top-level ancestor, so the owner is always a
            // top-level window. Example: if C is a child of B, and B a child of top-level A,
            // passing C makes A the owner.
            for (const Window* x = p; x && x->parent; x = findWindow(top)) top = x->parent;
            w.ownerWnd = top;
        }
        w.extra.assign(size_t(it->second->wndExtra), 0);
        w.rect = RECT{x, y, x + width, y + height};
        w.text = windowName ? windowName : u"";
        auto& slot = s.windows.emplace(hwnd, std::move(w)).first->second;
        // New children go to the bottom of their parent's list; new top-level windows go to the
        // top.
        if (slot.parent)
            placeInZ(p->children, hwnd, HWND_BOTTOM);
        else
            placeInZ(s.topLevels, hwnd, HWND_TOP);
    }
    // The lock is released from here on, because the backend and the procedures may call back into
    // these functions.
    notify(hwnd, kWindowCreated);
    if (!(style & WS_CHILD)) startRemoteListener();
    // Carries x, y, width and height after defaulting and clamping, not the values passed in.
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
    // If WM_NCCREATE returns 0 or WM_CREATE returns -1, creation is abandoned: the half-made
    // window is destroyed and 0 is returned.
    if (!call(hwnd, WM_NCCREATE, 0, LPARAM(&cs)) || call(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    // A handler may have destroyed the window during creation; it is then not sized, moved or
    // shown.
    if (!IsWindow(hwnd)) return 0;
    call(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    call(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // Checked again because the WM_SIZE, WM_MOVE and show handlers can destroy the window.
    return IsWindow(hwnd) ? hwnd : 0;
}

namespace {

// Frees one window whose WM_DESTROY and children are done. The procedure
// goes to the graveyard.
void freeWindow(HWND hwnd, Graveyard& graves) {
    // Drops every reference the owning queue holds to the handle (posted and input messages,
    // timers, pending repaint, focus, activation, capture), plus the global foreground.
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return;
    Window& w = it->second;
    if (auto* sib = siblingsOf(w)) std::erase(*sib, hwnd);
    Queue& q = *w.owner;
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(q.input, [&](const InputEvent& e) { return e.msg.hwnd == hwnd; });
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase(q.dirty, hwnd);
    if (q.focus == hwnd) q.focus = 0;
    if (q.active == hwnd) q.active = 0;
    if (q.capture == hwnd) q.capture = 0;
    if (s.foreground == hwnd) s.foreground = 0;
    // The procedure is moved out rather than destroyed here, so whatever it captured is released
    // with the graveyard, after the lock.
    graves.procs.push_back(std::move(w.proc));
    s.eraseWindow(it);
    ++s.generation;
}

// The root's destruction was begun by DestroyWindow; a child's begins here,
// unless a handler destroyed it first.
void destroyTree(HWND hwnd, Graveyard& graves, bool root = true) {
    // A child is marked here, so one that a handler already destroyed is skipped rather than
    // destroyed twice.
    if (!root) {
        std::lock_guard lock(state().mutex);
        Window* w = findWindow(hwnd);
        if (!w || w->destroyBegun) return;
        w->destroyBegun = true;
    }
    // A parent gets WM_DESTROY before its children and WM_NCDESTROY after them. Children are
    // therefore freed before their parent.
    call(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(state().mutex);
        // The child list is copied under the lock because handlers, run without it, may change the
        // list. A window already gone yields no children.
        if (const Window* w = findWindow(hwnd)) children = w->children;
    }
    for (HWND c : children) destroyTree(c, graves, false);
    call(hwnd, WM_NCDESTROY, 0, 0);
    freeWindow(hwnd, graves);
    notify(hwnd, kWindowDestroyed);
}

}  // namespace

// Only the thread whose queue owns the window may destroy it, and only once. A repeated call,
// including one from a handler during destruction, returns FALSE.
BOOL DestroyWindow(HWND hwnd) {
    const std::shared_ptr<Queue>& q = myQueue();
    State& s = state();
    std::vector<HWND> owned;
    HWND parent = 0;
    bool hadFocus = false, wasActive = false;
    HWND ownerWnd = 0;
    {
        std::lock_guard lock(s.mutex);
        Window* w = findWindow(hwnd);
        if (!w || w->owner != q || w->destroyBegun) return FALSE;
        w->destroyBegun = true;
        // Mark the whole tree so nothing new is created under it.
        std::vector<HWND> stack{hwnd};
        while (!stack.empty()) {
            Window* x = findWindow(stack.back());
            stack.pop_back();
            if (!x) continue;
            x->destroying = true;
            stack.insert(stack.end(), x->children.begin(), x->children.end());
        }
        // Collects owned windows of the same thread that are not already being destroyed. Each is
        // destroyed whole before this window.
        for (const auto& [h, other] : s.windows)
            if (other.ownerWnd == hwnd && other.owner == q && !other.destroying) owned.push_back(h);
        parent = w->parent;
        ownerWnd = w->ownerWnd;
        // If focus lies inside the tree, SetFocus is given the parent (0 for a top-level window)
        // before any WM_DESTROY is sent.
        hadFocus = q->focus && isDescendant(hwnd, q->focus);
        wasActive = q->active == hwnd;
        // Capture inside the tree is dropped silently, with no message.
        if (q->capture && isDescendant(hwnd, q->capture)) q->capture = 0;
    }
    // Declared after the lock scope, so every procedure collected during destruction is released
    // at return with no lock held.
    Graveyard graves;  // released last, with no lock held
    for (HWND o : owned) DestroyWindow(o);
    if (hadFocus) SetFocus(parent);
    // Activation state is cleared before WM_ACTIVATE with WA_INACTIVE is sent. Activation then
    // passes to the owner, if it is visible.
    if (wasActive) {
        {
            std::lock_guard lock(s.mutex);
            q->active = 0;
            if (s.foreground == hwnd) s.foreground = 0;
        }
        call(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        if (ownerWnd && IsWindowVisible(ownerWnd)) SetActiveWindow(ownerWnd);
    }
    destroyTree(hwnd, graves);
    return TRUE;
}

// Checks the local table first. An unknown handle counts as a window only if remoteCall succeeds
// and reports that it exists.
BOOL IsWindow(HWND hwnd) {
    {
        std::lock_guard lock(state().mutex);
        if (findWindow(hwnd)) return TRUE;
    }
    LRESULT exists = FALSE;
    return remoteCall(RemoteOp::kExists, hwnd, 0, 0, 0, &exists) && exists ? TRUE : FALSE;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The copied shared procedure stays alive for the call even if the window's procedure is
    // replaced meanwhile.
    Proc proc = procOf(hwnd);
    return proc ? callProc(proc, hwnd, msg, wParam, lParam) : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Returns the previous callable, or null for a null proc or an unknown handle. Because wndproc is
// cleared, GWLP_WNDPROC reads 0 afterwards.
WindowProc plat::window::SetWindowProcedure(HWND hwnd, WindowProc proc) {
    if (!proc) return nullptr;
    Proc old;  // released after the lock
    auto fresh = std::make_shared<const WindowProc>(std::move(proc));
    {
        std::lock_guard lock(state().mutex);
        Window* w = findWindow(hwnd);
        if (!w) return nullptr;
        old = std::exchange(w->proc, std::move(fresh));
        w->wndproc = nullptr;
        ++state().generation;
    }
    return old ? *old : nullptr;
}

// ---- tree ----

HWND GetParent(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    // Returns the parent for a child, the owner for a top-level window, and 0 for an unknown
    // handle.
    return w ? (w->parent ? w->parent : w->ownerWnd) : 0;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    // Any flag other than GA_PARENT walks parents up to the root; owners are not followed.
    if (flags == GA_PARENT) return w ? w->parent : 0;
    while (w && w->parent) {
        hwnd = w->parent;
        w = findWindow(hwnd);
    }
    return w ? hwnd : 0;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    if (!w) return 0;
    if (cmd == GW_OWNER) return w->ownerWnd;
    if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    // The remaining commands work on the sibling list. NEXT and PREV give 0 at either end or when
    // hwnd is not in the list.
    const std::vector<HWND>* sib = siblingsOf(*w);
    if (!sib || sib->empty()) return 0;
    auto it = std::find(sib->begin(), sib->end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return it != sib->end() && it + 1 != sib->end() ? *(it + 1) : 0;
    case GW_HWNDPREV: return it != sib->end() && it != sib->begin() ? *(it - 1) : 0;
    default: return 0;
    }
}

// With 0, returns the front of the top-level list; otherwise, the window's first child.
HWND GetTopWindow(HWND hwnd) {
    if (hwnd) return GetWindow(hwnd, GW_CHILD);
    std::lock_guard lock(state().mutex);
    return state().topLevels.empty() ? 0 : state().topLevels.front();
}

BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard lock(state().mutex);
    // A window is not its own child here, although isDescendant counts it.
    return parent != hwnd && isDescendant(parent, hwnd) ? TRUE : FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(dialog);
    if (!w) return 0;
    // Searches only direct children and returns the first match in sibling order.
    for (HWND c : w->children)
        if (const Window* cw = findWindow(c); cw && cw->id == id) return c;
    return 0;
}

int GetDlgCtrlID(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    // A top-level window reports 0 even if an ID was stored through SetWindowLongPtr.
    return w && w->parent ? int(w->id) : 0;
}

HWND plat::detail::findTopLevel(const char16_t* className, const char16_t* windowName) {
    // The class name is folded once, and each candidate's name is folded per comparison. Window
    // names must match exactly, and windows under destruction are skipped.
    const std::u16string cls = className ? fold(className) : std::u16string();
    std::lock_guard lock(state().mutex);
    for (HWND h : state().topLevels) {
        const Window* w = findWindow(h);
        if (!w || w->destroying) continue;
        if (className && (!w->cls || fold(w->cls->name) != cls)) continue;
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return 0;
}

HWND FindWindow(const char16_t* className, const char16_t* windowName) {
    // This program's windows first, then the other programs' of the device root.
    const HWND mine = findTopLevel(className, windowName);
    return mine ? mine : remoteFind(className, windowName);
}

// The task is queued for the owner's thread, not run here. Returns FALSE for an unknown handle, an
// empty task or a dead owner.
BOOL plat::window::RunOnWindowThread(HWND hwnd, std::function<void()> task) {
    std::lock_guard lock(state().mutex);
    Window* w = findWindow(hwnd);
    if (!w || !task || w->owner->dead) return FALSE;
    runOnOwnerLocked(*w->owner, std::move(task));
    return TRUE;
}

BOOL plat::window::IsMessageOnlyWindow(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    return w && w->messageOnly ? TRUE : FALSE;
}

DWORD plat::window::GetWindowThreadId(HWND hwnd) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    return w ? w->owner->threadId : 0;
}

// ---- text and slots ----

BOOL SetWindowText(HWND hwnd, const char16_t* text) {
    // Goes through WM_SETTEXT so the procedure sees the change. A null text is sent as an empty
    // string.
    return IsWindow(hwnd) && call(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char16_t* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // The buffer is terminated first, so it holds an empty string if no procedure writes to it.
    buffer[0] = 0;
    return int(call(hwnd, WM_GETTEXT, WPARAM(maxCount), LPARAM(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return int(call(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::u16string plat::window::GetWindowString(HWND hwnd) {
    // Sized one past the reported length for the terminator, then cut to the count GetWindowText
    // returned, with a negative count taken as 0.
    std::u16string text(size_t(std::max(GetWindowTextLength(hwnd), 0)) + 1, u'\0');
    text.resize(size_t(std::max(GetWindowText(hwnd, text.data(), int(text.size())), 0)));
    return text;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    std::lock_guard lock(state().mutex);
    const Window* w = findWindow(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return LONG_PTR(w->wndproc);
    case GWLP_HWNDPARENT: return LONG_PTR(w->parent ? w->parent : w->ownerWnd);
    default:
        // Other indexes are byte offsets into the extra bytes, and a whole LONG_PTR must fit.
        // Example: with 16 extra bytes and an 8-byte LONG_PTR, index 8 reads the last slot, while
        // 9 returns 0 because 9 + 8 > 16.
        if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
        LONG_PTR v;
        // memcpy permits an offset that is not aligned for LONG_PTR.
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    Proc old;  // released after the lock
    LONG_PTR previous = 0;
    unsigned changed = 0;
    {
        std::lock_guard lock(state().mutex);
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        switch (index) {
        case GWL_STYLE:
            previous = LONG_PTR(w->style);
            w->style = DWORD(value);
            // A style change may toggle WS_VISIBLE, so it is reported as kWindowShown. The backend
            // is told only after the lock is released.
            changed = kWindowShown;
            break;
        case GWL_EXSTYLE:
            previous = LONG_PTR(w->exStyle);
            w->exStyle = DWORD(value);
            changed = kWindowZOrder;  // top-most or not
            break;
        case GWLP_ID: previous = std::exchange(w->id, value); break;
        case GWLP_USERDATA: previous = std::exchange(w->userData, value); break;
        case GWLP_WNDPROC:
            // A null procedure is refused and the current one is kept.
            if (!value) return 0;
            previous = LONG_PTR(w->wndproc);
            w->wndproc = WNDPROC(value);
            // Unlike SetWindowProcedure, this keeps the raw pointer, so GWLP_WNDPROC reads back
            // the new value. The replaced wrapper is released after the lock.
            old = std::exchange(w->proc, wrap(w->wndproc));
            ++state().generation;
            break;
        default:
            if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
            std::memcpy(&previous, w->extra.data() + index, sizeof previous);
            std::memcpy(w->extra.data() + index, &value, sizeof value);
            break;
        }
    }
    if (changed) notify(hwnd, changed);
    return previous;
}
