/*
 * Fills and reads the host list view of the main window. Create makes the list, its three columns
 * and two image lists of six icons at 32 and 16 pixels. A refill runs BeginRefill, then
 * AddPrograms or AddDiscovered, then EndRefill. Each discovered item's lParam owns a heap copy of
 * its CHostEntry. OnDeleteItem frees that copy when the parent passes on LVN_DELETEITEM, so
 * Selected's record pointer lasts only while its item does.
 */
#include "panthos/HostListView.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/ImageList.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "platform/WinConst.h"
#include "shell/ShellUtil.h"

namespace {

constexpr DWORD kStyle = 0x50810100;  // child, visible, border, tab stop, large icons, auto-arrange
constexpr DWORD kExStyle = 0x200;     // sunken client edge

}  // namespace

CHostListView::~CHostListView() {
    // The image lists exist only after a Create that made the list; otherwise both stay 0 and
    // nothing is destroyed.
    if (m_large) ImageList_Destroy(m_large);
    if (m_small) ImageList_Destroy(m_small);
}

HWND CHostListView::Create(HWND parent, const RECT& rect) {
    m_list = CreateWindowEx(kExStyle, WC_LISTVIEW, u"", kStyle, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, HMENU(kId), nullptr, nullptr);
    // When the window cannot be made, no image lists are created.
    if (!m_list) return 0;
    m_large = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 6, 0);
    m_small = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 6, 0);
    // The order of these ids sets the image indices: the first icon is index 0 (kImageAddNew), and
    // so on through index 5.
    for (UINT id : {175u, 173u, 172u, 171u, 6003u, 180u}) {
        for (auto [images, side] : {std::pair{m_large, 32}, {m_small, 16}}) {
            const HICON icon = HICON(LoadImage(GetShellResources(), MAKEINTRESOURCE(id), IMAGE_ICON, side, side, 0));
            ImageList_AddIcon(images, icon);
            // ImageList_AddIcon copies the icon's image, so the loaded icon can be destroyed at
            // once.
            if (icon) DestroyIcon(icon);
        }
    }
    SendMessage(m_list, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(m_large));
    SendMessage(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(m_small));
    int column = 0;
    for (auto [text, cx] : {std::pair{u"Host", 90}, {u"Address", 80}, {u"Port", 50}}) {
        // The fields are mask, fmt, cx, pszText, cchTextMax and iSubItem. The column number is
        // also its subitem: Host 0, Address 1, Port 2.
        LVCOLUMN c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT, LVCFMT_LEFT, cx, const_cast<char16_t*>(text), 0, column};
        SendMessage(m_list, LVM_INSERTCOLUMN, WPARAM(column++), LPARAM(&c));
    }
    return m_list;
}

bool CHostListView::IsShown() const { return m_list && IsWindowVisible(m_list); }

void CHostListView::Clear() {
    if (m_list) SendMessage(m_list, LVM_DELETEALLITEMS, 0, 0);
}

void CHostListView::BeginRefill() {
    // Redraw is turned off before the items go, so deleting and re-adding them does not repaint
    // the list item by item.
    SendMessage(m_list, WM_SETREDRAW, FALSE, 0);
    Clear();
}

void CHostListView::EndRefill() {
    // Turning redraw back on does not repaint by itself; the invalidation draws the list again.
    SendMessage(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, TRUE);
}

void CHostListView::AddPrograms(bool addNew) {
    if (addNew) {
        LVITEM add{};
        add.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // The Add New item's lParam stays null from the zero fill, so OnDeleteItem's delete does
        // nothing for it.
        add.pszText = const_cast<char16_t*>(u"Add New");
        add.iImage = kImageAddNew;
        SendMessage(m_list, LVM_INSERTITEM, 0, LPARAM(&add));
    }
    CHostListFile hosts;
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    hosts.FillListView(m_list, item);
}

void CHostListView::AddDiscovered(const std::vector<CHostEntry>& hosts) {
    for (const CHostEntry& host : hosts) {
        LVITEM item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // Setting the index to the current count appends each host after any items already there.
        item.iItem = int(SendMessage(m_list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<char16_t*>(host.GetDescription());
        // The low bit of the discovery key picks the image: odd keys get kImageDiscoveredKnown
        // (3), even keys get kImageDiscovered (4).
        item.iImage = (host.GetDiscoveryKey() & 1) ? kImageDiscoveredKnown : kImageDiscovered;
        auto copy = std::make_unique<CHostEntry>(host);
        item.lParam = LPARAM(copy.get());
        const int at = int(SendMessage(m_list, LVM_INSERTITEM, 0, LPARAM(&item)));
        // When the insert fails, `copy` still owns the entry and frees it at the end of this pass.
        if (at < 0) continue;
        copy.release();  // the item's now
        LVITEM sub{};
        sub.iItem = at;
        sub.iSubItem = 1;
        sub.pszText = const_cast<char16_t*>(host.GetHost());
        SendMessage(m_list, LVM_SETITEMTEXT, WPARAM(at), LPARAM(&sub));
        // For example, port 3389 becomes u"3389". The string outlives the SendMessage that reads
        // it, because SendMessage returns only once the list has handled the message.
        const std::u16string port = plat::text::Utf8ToWide(std::to_string(host.GetPort()));
        sub.iSubItem = 2;
        sub.pszText = const_cast<char16_t*>(port.c_str());
        SendMessage(m_list, LVM_SETITEMTEXT, WPARAM(at), LPARAM(&sub));
    }
}

CHostListView::Selection CHostListView::Selected() const {
    Selection none;
    if (!m_list) return none;
    // A start index of -1 searches from the top, so this returns the first selected item.
    const int index = int(SendMessage(m_list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (index < 0) return none;
    LVITEM item{};
    item.mask = LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index;
    // The record is borrowed: it belongs to the item and is freed when the item is deleted.
    if (!SendMessage(m_list, LVM_GETITEM, 0, LPARAM(&item))) return none;
    return {index, item.iImage, reinterpret_cast<CHostEntry*>(item.lParam)};
}

void CHostListView::SetView(int view) {
    static constexpr DWORD kViews[] = {LVS_ICON | LVS_AUTOARRANGE, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    // Values outside 0 to 3 are ignored.
    if (view < 0 || view > 3 || !m_list) return;
    const DWORD style = DWORD(GetWindowLongPtr(m_list, GWL_STYLE));
    // Both the view-type bits and auto-arrange are cleared first, so only view 0 (icons) keeps
    // auto-arrange.
    SetWindowLongPtr(m_list, GWL_STYLE, LONG_PTR((style & ~(LVS_TYPEMASK | LVS_AUTOARRANGE)) | kViews[view]));
    InvalidateRect(m_list, nullptr, TRUE);
}

bool CHostListView::OnDeleteItem(const NMHDR* header) {
    if (!header || header->idFrom != UINT_PTR(kId) || header->code != UINT(LVN_DELETEITEM)) return false;
    // For LVN_DELETEITEM the header is the start of an NMLISTVIEW, whose lParam is the item's
    // record; a null lParam is a no-op delete.
    delete reinterpret_cast<CHostEntry*>(reinterpret_cast<const NMLISTVIEW*>(header)->lParam);
    return true;
}
