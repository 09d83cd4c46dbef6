// What the main window's messages ask of the shell object: the window shows
// the host list or, during a session, the client control; its timer polls
// the socket, the socket's notifications carry the host's bytes into the
// control, the menu commands switch views and end sessions, and the list's
// notifications start connections. The window itself is the main-window part.
#include <algorithm>
#include <memory>
#include <string>

#include "ShellObj.h"
#include "control/SessionWindow.h"
#include "platform/CommandBar.h"
#include "platform/DeviceFs.h"
#include "platform/InputPanel.h"
#include "platform/Message.h"
#include "platform/MsgBox.h"
#include "platform/WinConst.h"
#include "shell/ExternalHosts.h"
#include "shell/HostDlg.h"
#include "shell/ShellUtil.h"

using plat::com::CBstr;
using plat::com::CPtr;

namespace {

using sessionwindow::kMenuBarHeight;

// A name a host or a hosts file gave, as one folder name of the program
// folder: separators and the "." and ".." names cannot leave it.
std::u16string SessionFolderName(std::u16string name) {
    // Each backslash, slash or zero character becomes an underscore, so "a/b\c" gives "a_b_c". The
    // result names one folder directly under the program folder.
    for (char16_t& c : name)
        if (c == u'\\' || c == u'/' || c == 0) c = u'_';
    // An empty name, "." or ".." gets an underscore in front: "" gives "_" and ".." gives "_..".
    // None of them can then name the program folder itself or its parent.
    if (name.empty() || name == u"." || name == u"..") name = u"_" + name;
    return name;
}

// Around a modal dialog or sheet over the main window: the child that had the
// keys (the host list, or the session) has them again when it ends, for a
// user who has no stylus to tap it.
class KeepFocus {
public:
    // The focused window is captured at construction, before the dialog takes the keys, and the
    // destructor gives focus back to it.
    explicit KeepFocus(HWND main) : m_main(main), m_focus(GetFocus()) {}
    KeepFocus(const KeepFocus&) = delete;
    KeepFocus& operator=(const KeepFocus&) = delete;
    ~KeepFocus() {
        // Focus goes back only while the saved window is still a visible child of the main window.
        // A window destroyed or hidden while the dialog ran is not refocused.
        if (m_focus && IsChild(m_main, m_focus) && IsWindowVisible(m_focus)) SetFocus(m_focus);
    }

private:
    HWND m_main;
    HWND m_focus;
};

}  // namespace

// Whether the taskbar was visible is recorded so Closed can show it again. The menu comes from the
// resource library with Disconnect and Host Properties off until a session or a configured host
// selection turns them on.
void COVCShellObj::Created(HWND hwnd) {
    m_taskbarWasVisible = m_taskbar.IsTaskbarVisible() != 0;
    m_menu.Create(hwnd, GetShellResources());
    m_menu.Enable(ID_DISCONNECT, false);
    m_menu.Enable(ID_HOST_PROPERTIES, false);
    // A zero exit-menu setting removes the Exit item and clears m_exitAllowed, so Command ignores
    // ID_EXIT even when it arrives another way.
    if (m_settings.IsZero(SETTING_EXIT_MENU)) {
        m_menu.Remove(ID_EXIT);
        m_exitAllowed = 0;
    }
}

// On each poll timer tick the session, if any, polls its socket. The control then gets its tick
// whether or not a session exists.
void COVCShellObj::Timer() {
    if (m_session) m_session->Poll();
    m_control.Tick();
}

// Notifications are ignored without a session. The event value is compared whole against FD_READ,
// FD_CONNECT and FD_CLOSE, and any other value falls to default.
void COVCShellObj::SocketNotify(LPARAM event) {
    if (!m_session) return;
    switch (event) {
    case FD_READ:
        m_session->OnRead();
        break;
    case FD_CONNECT: {
        // The local address that OnConnected returns is handed to the classic control as text.
        const std::u16string local = m_session->OnConnected();
        if (IOVCClassic* control = m_control.Classic()) control->put_IPAddressAsString(CBstr(local).Get());
        break;
    }
    case FD_CLOSE:
        // When OnClosed returns true, ID_SESSION_ENDED is posted so that Command ends the session
        // through OnSessionEnd, and the user sees resource string 6075.
        if (m_session->OnClosed()) {
            PostMessage(m_main.Window(), WM_COMMAND, ID_SESSION_ENDED, 0);
            // The box's own loop runs the timer: the session's connection is
            // closed already, or it would be read as closed again, with a
            // second box.
            const std::u16string text = LoadResourceText(6075, 200);
            MessageBox(m_main.Window(), text.c_str(), u"", MB_OK);
            // Clears the cursor shape left after the box.
            SetCursor(0);
        }
        // Whether or not the close was announced, the host list gets the keys back if it is
        // showing.
        if (m_hosts.IsShown()) SetFocus(m_hosts.Window());
        break;
    default:
        break;
    }
}

// A readable socket takes the same polling path as the timer.
void COVCShellObj::SocketReadable() {
    if (m_session) m_session->Poll();
}

// Nothing happens while the list is searching or hidden. Otherwise the list is refilled from its
// current source between BeginRefill and EndRefill, and Host Properties goes off because the
// selection is gone.
void COVCShellObj::RefreshHosts() {
    if (m_hosts.IsSearching() || !m_hosts.IsShown()) return;
    m_hosts.BeginRefill();
    m_menu.Enable(ID_HOST_PROPERTIES, false);
    // The menu offers the other source. In Programs view, Discovered is on only when autodiscovery
    // is on and Programs is off; in Discovered view it is the reverse. The allow-host-edit setting
    // goes to AddPrograms.
    if (m_hosts.GetSource() == CHostListView::Source::Programs) {
        m_menu.Enable(ID_HOSTS_DISCOVERED, !m_settings.IsZero(SETTING_AUTODISCOVERY));
        m_menu.Enable(ID_HOSTS_PROGRAMS, false);
        m_hosts.AddPrograms(!m_settings.IsZero(SETTING_ALLOW_HOST_EDIT));
    } else {
        m_menu.Enable(ID_HOSTS_DISCOVERED, false);
        m_menu.Enable(ID_HOSTS_PROGRAMS, true);
        m_hosts.AddDiscovered(m_discovery.Shown());
    }
    m_menu.Draw();
    m_hosts.EndRefill();
}

LRESULT COVCShellObj::Notify(const NMHDR* header) {
    // Only notifications from the host list control are handled, and every notification returns 0.
    if (!header || header->idFrom != UINT_PTR(CHostListView::kId)) return 0;
    switch (header->code) {
    case NM_DBLCLK:
    case NM_RETURN:
        ConnectSelectedHost();
        break;
    case LVN_DELETEITEM:
        m_hosts.OnDeleteItem(header);
        break;
    case LVN_ITEMCHANGED:
        // Host Properties is turned off first and back on only for a configured host while host
        // editing is allowed. Selecting any other item leaves it off.
        m_menu.Enable(ID_HOST_PROPERTIES, false);
        if (m_hosts.Selected().image == CHostListView::kImageConfigured)
            m_menu.Enable(ID_HOST_PROPERTIES, !m_settings.IsZero(SETTING_ALLOW_HOST_EDIT));
        m_menu.Draw();
        break;
    default:
        break;
    }
    return 0;
}

void COVCShellObj::ConnectSelectedHost() {
    const CHostListView::Selection selected = m_hosts.Selected();
    // A negative index means nothing is selected. An item without a record is either the add-new
    // item, which posts WM_EDIT_HOST with a zero LPARAM to open the dialog for a new host, or is
    // ignored.
    if (selected.index < 0) return;
    if (!selected.record) {
        if (selected.image == CHostListView::kImageAddNew) PostMessage(m_main.Window(), WM_EDIT_HOST, 0, 0);
        return;
    }
    // A copy: a search by name below empties the list, and the item's record with it.
    std::unique_ptr<CHostEntry> record = std::make_unique<CHostEntry>(*selected.record);
    // Port 0 means the address still has to be found. A configured host is looked up again by
    // name, which can return null, and any other host is resolved through discovery.
    if (record->GetPort() == 0 && selected.image == CHostListView::kImageConfigured) {
        record = FindHostByName(record->GetHost());
    } else if (record->GetPort() == 0) {
        m_discovery.Resolve(*record);
    }
    // The connect is dropped without a message when the lookup found nothing, the port is still 0,
    // or there is no session object.
    if (!record || record->GetPort() == 0 || !m_session) return;
    ConnectTo(record->GetHost(), record->GetPort(), record->GetDescription());
}

bool COVCShellObj::ConnectTo(const char16_t* host, int32_t port, const char16_t* sessionName) {
    // The client view is shown before the open so a failed open can go back through ShowHostList.
    // Only NotCreated shows the connect-failure box; other failures return to the list silently.
    PrepareToConnectAndShowClient();
    const CShellSession::Opened opened = m_session->Open(host, port);
    if (opened != CShellSession::Opened::Connected) {
        if (opened == CShellSession::Opened::NotCreated)
            m_session->ShowConnectFailure(m_main.Window());
        ShowHostList();
        return false;
    }
    m_session->SetName(sessionName);
    // After a successful open, a folder for the session is made under the program folder: the name
    // "Lab/1" gives "<program folder>\Lab_1". The classic control gets that folder and then
    // connects with the session name.
    const std::u16string folder = m_programFolder + u"\\" + SessionFolderName(m_session->Name());
    plat::fs::CreateDirectory(folder);
    if (IOVCClassic* control = m_control.Classic()) {
        control->put_bstrAppDirectory(CBstr(folder).Get());
        control->Connect(CBstr(m_session->Name()).Get());
    }
    SetFocus(m_control.Window());
    return true;
}

void COVCShellObj::AutoLaunch(const char16_t* address, int32_t port) {
    // A null or empty address, port 0 or a missing session skips the launch. Otherwise the session
    // is named kAutoLaunchName.
    if (!address || !*address || !port || !m_session) return;
    ConnectTo(address, port, kAutoLaunchName);
}

void COVCShellObj::PrepareToConnectAndShowClient() {
    ShellLog(LOG_TRACE, "PrepareToConnectAndShowClient");
    // With hide-menu-bar set, the menu bar is hidden and the main window is moved up and made
    // taller by kMenuBarHeight, so its bottom stays put. The control fills the display's full
    // height below the bar, and the classic control is told about the extra height.
    if (m_settings.Store().GetBool(SETTING_HIDE_MENU_BAR)) {
        m_menu.Show(false);
        RECT window;
        GetWindowRect(m_main.Window(), &window);
        MoveWindow(m_main.Window(), window.left, window.top - kMenuBarHeight, Width(window), Height(window) + kMenuBarHeight,
                   TRUE);
        const RECT& d = m_settings.SkinWindow()->Skin().display;
        MoveWindow(m_control.Window(), d.left, d.top + kMenuBarHeight, Width(d), Height(d), TRUE);
        if (IOVCClassic* control = m_control.Classic()) control->IncreaseHeightForMenu();
    }
    ShowWindow(m_control.Window(), SW_SHOW);
    m_menu.Enable(ID_DISCONNECT, true);
    // The view commands go off while the client shows. Here, in ShowHostList and in SetListView,
    // ID_VIEW_LARGE to ID_VIEW_DETAILS are walked as a range of consecutive ids.
    for (UINT id = ID_VIEW_LARGE; id <= ID_VIEW_DETAILS; ++id) m_menu.Enable(id, false);
    m_menu.Draw();
    // Hardware keys are taken for the session unless keep-hardware-keys is set. ShowHostList
    // passes 0 to give them back.
    if (!m_settings.IsNonZero(SETTING_KEEP_HARDWARE_KEYS)) BackupHardwareKeys(1);
}

void COVCShellObj::ShowHostList() {
    // Ends the session, then undoes PrepareToConnectAndShowClient. When the menu was hidden, it is
    // shown again and the main window, list and control return to the skin's layout.
    if (m_session) m_session->End();
    ShowWindow(m_control.Window(), SW_HIDE);
    if (m_menu.IsHidden()) {
        m_menu.Show(true);
        const CSkin& skin = m_settings.SkinWindow()->Skin();
        MoveWindow(m_main.Window(), skin.skin.left, skin.skin.top, Width(skin.skin), Height(skin.skin), TRUE);
        const RECT& d = skin.display;
        MoveWindow(m_hosts.Window(), d.left, d.top + kMenuBarHeight, Width(d), Height(d) - kMenuBarHeight, TRUE);
        MoveWindow(m_control.Window(), d.left, d.top, Width(d), Height(d), TRUE);
    }
    ShowWindow(m_hosts.Window(), SW_SHOW);
    RefreshHosts();
    SetFocus(m_hosts.Window());
    m_menu.Enable(ID_DISCONNECT, false);
    for (UINT id = ID_VIEW_LARGE; id <= ID_VIEW_DETAILS; ++id) m_menu.Enable(id, true);
    m_menu.Draw();
    BackupHardwareKeys(0);
    // With exit-after-session set, each return to the list ends the message loop, including the
    // return after a failed connect.
    if (m_settings.IsNonZero(SETTING_EXIT_AFTER_SESSION)) PostQuitMessage(0);
}

void COVCShellObj::SetListView(UINT id) {
    m_menu.Check(ID_VIEW_LARGE, ID_VIEW_DETAILS, id);
    // The view index is the offset from ID_VIEW_LARGE: ID_VIEW_LARGE gives 0 and the id after it
    // gives 1.
    m_hosts.SetView(int(id - ID_VIEW_LARGE));
}

void COVCShellObj::Command(UINT id) {
    switch (id) {
    case ID_VIEW_LARGE:
    case ID_VIEW_SMALL:
    case ID_VIEW_LIST:
    case ID_VIEW_DETAILS:
        SetListView(id);
        break;
    case ID_ABOUT:
    case ID_CONFIGURE: {
        // ID_ABOUT opens the sheet on About and ID_CONFIGURE opens it on configuration. KeepFocus
        // restores the keys when the sheet closes.
        const KeepFocus keep(m_main.Window());
        m_control.ShowSheet(id == ID_ABOUT, m_main.Window());
        break;
    }
    case ID_HOST_PROPERTIES:
        EditHostProperties();
        break;
    case ID_HOSTS_PROGRAMS:
        m_hosts.SetSource(CHostListView::Source::Programs);
        RefreshHosts();
        break;
    case ID_HOSTS_DISCOVERED:
        m_hosts.SetSource(CHostListView::Source::Discovered);
        RefreshHosts();
        break;
    case ID_EXIT:
        if (!m_exitAllowed) break;
        // Exit asks with strings 6101 and 4. On yes the list is cleared before the quit message is
        // posted.
        if (AskYesNo(m_control.Window(), 6101, 4) == IDNO) break;
        m_hosts.Clear();
        PostQuitMessage(0);
        break;
    case ID_DISCONNECT:
        // Disconnect asks for confirmation with string 6064 only while a session is active;
        // otherwise it goes straight to OnSessionEnd.
        if (m_session && m_session->IsActive() && AskYesNo(m_control.Window(), 6064, 4) == IDNO) break;
        OnSessionEnd(id);
        break;
    case ID_SESSION_ENDED:
    case ID_RECONNECT:
        OnSessionEnd(id);
        break;
    default:
        break;
    }
}

void COVCShellObj::OnSessionEnd(UINT id) {
    // An active session is ended through ShowHostList before the control disconnects. A reconnect
    // runs even when nothing was active; any other id quits when exit-after-session is set.
    if (m_session && m_session->IsActive()) {
        ShowHostList();
        if (IOVCClassic* control = m_control.Classic()) control->Disconnect();
    }
    if (id == ID_RECONNECT) {
        Reconnect();
        return;
    }
    if (m_settings.IsNonZero(SETTING_EXIT_AFTER_SESSION)) {
        m_hosts.Clear();
        PostQuitMessage(0);
    }
}

void COVCShellObj::Reconnect() {
    if (!m_session) return;
    CHostEntry record;
    CHostListFile hosts;
    // The session's name is looked up first as a description in the local hosts file. Failing
    // that, it is looked up in the external directory, but only when an entry URL is set. With no
    // match, nothing happens.
    bool found = hosts.FindByDescription(m_session->Name().c_str(), record) != 0;
    if (!found) {
        const char16_t* entryUrl = m_settings.Store().GetString(SETTING_HOST_ENTRY_URL);
        if (entryUrl && *entryUrl) {
            CExternalHosts directory;
            directory.SetUrls(m_settings.Store());
            // The record is reset so the directory lookup starts from an empty entry.
            record.Reset();
            found = directory.GetHost(m_session->Name().c_str(), record) != 0;
        }
    }
    if (!found) return;
    // The control is shown and painted before the reconnect. Unlike ConnectTo, this keeps the
    // session's current name and does not call the control's Connect.
    ShowWindow(m_control.Window(), SW_SHOW);
    UpdateWindow(m_control.Window());
    PrepareToConnectAndShowClient();
    // A reconnect that fails returns to the host list, as every other connect does.
    if (m_session->Open(record.GetHost(), record.GetPort()) != CShellSession::Opened::Connected) ShowHostList();
}

void COVCShellObj::EditHostProperties() {
    const CHostListView::Selection selected = m_hosts.Selected();
    if (selected.image != CHostListView::kImageConfigured || !selected.record) return;
    // The copy is heap-allocated so it outlives the list item, and EditHost receives it as a
    // unique_ptr.
    PostMessage(m_main.Window(), WM_EDIT_HOST, 0, LPARAM(new CHostEntry(*selected.record)));
}

void COVCShellObj::EditHost(std::unique_ptr<CHostEntry> owned) {
    const KeepFocus keep(m_main.Window());
    auto dialog = std::make_unique<CHostDlg>();
    // A null entry opens the dialog for a new host; otherwise only the description is taken. The
    // entry is freed before the dialog runs, and the list refill is posted for after it closes.
    if (owned)
        dialog->SetDescription(owned->GetDescription());
    else
        dialog->CreateNewHost();
    owned.reset();
    dialog->Run(m_main.Window());
    dialog.reset();
    PostMessage(m_main.Window(), WM_REFRESH_HOSTS, 0, 0);
}

void COVCShellObj::Closed() {
    // The taskbar is shown again if it was visible at creation, the input panel is closed and the
    // list cleared. The quit message is posted only while FinalRelease has not yet set m_released.
    if (m_taskbarWasVisible) m_taskbar.ShowTaskbar(0);
    plat::sip::ClosePanel();
    m_hosts.Clear();
    if (!m_released) PostQuitMessage(0);
}

void COVCShellObj::Activated(bool active) {
    // Activation is passed on as 1 or 0, and only when the control answers to IOVC.
    if (CPtr<IOVC> ovc = m_control.Ask()) ovc->ShellActivate(active ? 1 : 0);
}

void COVCShellObj::QueryAssociation(LONG* associated) {
    if (CPtr<IOVC> ovc = m_control.Ask()) ovc->IsAssociatedWithRadio(associated);
}

void COVCShellObj::InputPanelDocked(bool up) {
    if (IOVCClassic* control = m_control.Classic()) control->put_SipStateUp(up ? 1 : 0);
}

void COVCShellObj::OnOVCDisconnect() {
    if (!m_session || !m_session->IsActive()) return;
    ShowHostList();
    // When the control reports a disconnect during an active session, the list is shown and either
    // ID_RECONNECT or ID_SESSION_ENDED is posted, depending on the auto-reconnect setting.
    PostMessage(m_main.Window(), WM_COMMAND, m_settings.Store().GetBool(SETTING_AUTO_RECONNECT) ? ID_RECONNECT : ID_SESSION_ENDED, 0);
}
