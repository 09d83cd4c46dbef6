/*
 * Registers the main window's class and creates a popup window, passing `this` as the creation
 * parameter. The static Procedure stores that pointer in the window's user data at WM_CREATE and
 * sends every later message to OnMessage. OnMessage hands mouse input to the skin and most other
 * messages to m_events. Paint, activation, focus and input-panel changes are handled here.
 * Clearing the user data in the destructor sends any later messages straight to DefWindowProc.
 */
#include "panthos/ShellMainWindow.h"

#include <exception>

#include "core/hooks/CoreMessages.h"
#include "platform/InputPanel.h"
#include "platform/Screen.h"
#include "platform/WinConst.h"
#include "shell/ShellUtil.h"

CShellMainWindow::~CShellMainWindow() {
    // A window left behind must not reach this part once it is gone.
    if (m_window && IsWindow(m_window)) SetWindowLongPtr(m_window, GWLP_USERDATA, 0);
    // Destroying the window clears m_window, even when the window is already gone.
    Destroy();
}

HWND CShellMainWindow::Create(const RECT& frame, const std::u16string& title) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CShellMainWindow::Procedure;
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = kMainWindowClass;
    RegisterClass(&wc);  // a second shell object finds it registered
    // `this` arrives as lpCreateParams in WM_CREATE. Messages sent before that, such as
    // WM_NCCREATE, find no user data and go to DefWindowProc.
    return CreateWindowEx(0, kMainWindowClass, title.c_str(), WS_POPUP, frame.left, frame.top, Width(frame),
                          Height(frame), 0, 0, nullptr, this);
}

void CShellMainWindow::Destroy() {
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = 0;
}

// UnregisterClass fails while any window of the class still exists, so this is called after every
// shell window is destroyed.
void CShellMainWindow::Unregister() { UnregisterClass(kMainWindowClass, nullptr); }

LRESULT CShellMainWindow::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The pointer is stored before the lookup below, so WM_CREATE itself reaches OnMessage.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CShellMainWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
    // An exception derived from std::exception stops inside the window procedure: it is logged and
    // the message is answered with 0. Other exception types are not caught here.
    try {
        return self->OnMessage(hwnd, msg, wParam, lParam);
    } catch (const std::exception& e) {
        ShellLog(LOG_ERROR, "Main window message %u failed: %s", msg, e.what());
        return 0;
    }
}

LRESULT CShellMainWindow::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // m_window is set here, during CreateWindowEx, so that handlers run during creation
        // already see it.
        m_window = hwnd;
        m_events.Created(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        if (m_skin) m_skin->OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (m_skin) m_skin->OnLButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (m_skin) m_skin->OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_SOCKET_NOTIFY:
        m_events.SocketNotify(lParam);
        return 0;
    case WM_TIMER:
        m_events.Timer();
        return 0;
    case WM_SOCKET_READABLE:
    case WM_SOCKET_WRITABLE:
        // Both readiness messages posted for the socket lead to the same handler.
        m_events.SocketReadable();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Answering 1 marks the background as erased. WM_PAINT then draws the skin image over the
        // whole client area, without a separate erase first.
        return 1;
    case WM_EDIT_HOST:
        // The sender gives up the CHostEntry in lParam, which must come from new. The unique_ptr
        // takes ownership, so EditHost or its end frees it.
        m_events.EditHost(std::unique_ptr<CHostEntry>(reinterpret_cast<CHostEntry*>(lParam)));
        return 0;
    case WM_COMMAND:
        m_events.Command(LOWORD(wParam));
        return 0;
    case WM_REFRESH_HOSTS:
        m_events.RefreshHosts();
        return 0;
    case WM_NOTIFY:
        return m_events.Notify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_RBUTTONDOWN:  // no context menu
        return 0;
    case WM_DESTROY:
    case WM_CLOSE:
        // WM_CLOSE is not passed to DefWindowProc, so closing does not destroy the window by
        // itself; Closed decides what happens.
        m_events.Closed();
        return 0;
    case WM_QUERY_ASSOCIATION:
        // A null lParam is ignored.
        if (lParam) m_events.QueryAssociation(reinterpret_cast<LONG*>(lParam));
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam);
        return 0;
    case WM_SETFOCUS:
        // Focus goes back to the child that had it at deactivation, but only if that window is
        // still a child.
        if (m_focusChild && IsChild(m_window, m_focusChild)) SetFocus(m_focusChild);
        return 0;
    case WM_SETTINGCHANGE:
        OnSettingChange(wParam);
        return 0;
    case WM_SHELL_INPUT_PANEL:
        // Answers TRUE when SipShowIM succeeds; otherwise answers with SipSetInfo's result.
        return ShowInputPanel(wParam != 0);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void CShellMainWindow::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    if (dc && m_skin && m_skin->IsLoaded()) {
        RECT client;
        GetClientRect(m_window, &client);
        DrawImage(m_skin->SkinImage(), dc, client);
    }
    EndPaint(m_window, &ps);
}

void CShellMainWindow::OnActivate(WPARAM wParam) {
    const bool active = LOWORD(wParam) != 0;
    if (!active) {
        HWND focus = GetFocus();
        // Only a focused child of this window is remembered; focus elsewhere leaves 0.
        m_focusChild = focus && IsChild(m_window, focus) ? focus : 0;
    }
    m_events.Activated(active);
}

void CShellMainWindow::OnSettingChange(WPARAM wParam) {
    // Only changes to the input panel's information are handled here.
    if (wParam != SPI_SETSIPINFO || !m_skin) return;
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    if (!SipGetInfo(&sip)) return;
    RECT work = m_skin->Skin().skin;
    // A skin rectangle that starts above the screen is moved down to top 1; for example, a top of
    // -5 becomes 1.
    if (work.top < 0) work.top = 1;
    const bool shown = (sip.fdwFlags & SIPF_ON) != 0;
    const bool docked = (sip.fdwFlags & SIPF_DOCKED) != 0;
    if (shown && docked) {
        m_events.InputPanelDocked(true);
        // A docked, shown panel shortens the window by the panel's height. For example, a work
        // area 320 tall and a panel 80 tall leave a window 240 tall. A floating panel moves
        // nothing.
        MoveWindow(m_window, work.left, work.top, Width(work), Height(work) - Height(sip.rcSipRect), TRUE);
    } else if (!shown && docked) {
        m_events.InputPanelDocked(false);
        MoveWindow(m_window, work.left, work.top, Width(work), Height(work), TRUE);
    }
    // Once the panel is hidden, the area it covered is invalidated so the window draws it again.
    if (!shown) InvalidateRect(m_window, &sip.rcSipRect, TRUE);
}

LRESULT CShellMainWindow::ShowInputPanel(bool show) {
    if (SipShowIM(show ? SIPF_ON : SIPF_OFF)) return TRUE;
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    // On the fallback path, hiding sets the flags to 0, which clears every other flag that
    // SipGetInfo returned as well.
    sip.fdwFlags = show ? SIPF_ON : 0;
    return SipSetInfo(&sip);
}
