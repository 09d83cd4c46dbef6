// The window model, headless: classes, the tree, geometry, painting, focus
// and activation, z-order, and the lock discipline.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Window.h"

namespace {

// One message as the recorder saw it; equality ignores wParam and lParam, so expected logs written
// as {hwnd, msg} match whatever parameters came, and tests that care read the fields directly.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const Seen& o) const { return hwnd == o.hwnd && msg == o.msg; }
};

// The recorder appends here in arrival order; SetUp clears it, and tests clear it again just
// before the step whose messages they compare.
std::vector<Seen> g_log;
// Messages the recorder keeps; the others pass unrecorded.
std::vector<UINT> g_watch;
// The recorder's answer to WM_CREATE; -1 makes CreateWindowEx return 0 after the window gets
// WM_DESTROY, and SetUp puts it back to 0.
LRESULT g_createResult = 0;

// Logs watched messages with their parameters, answers WM_CREATE from g_createResult, and passes
// everything else to DefWindowProc so default handling, such as erasing with the class brush,
// still runs.
LRESULT CALLBACK_Recorder(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (std::find(g_watch.begin(), g_watch.end(), msg) != g_watch.end()) g_log.push_back({h, msg, w, l});
    if (msg == WM_CREATE) return g_createResult;
    return DefWindowProc(h, msg, w, l);
}

class WindowModel : public ::testing::Test {
protected:
    // Registers the class once for the suite; two LONG_PTR slots of extra bytes make offsets 0 and
    // sizeof(LONG_PTR) valid, and the window-colour brush gives default WM_ERASEBKGND handling
    // something to erase with.
    static void SetUpTestSuite() {
        WNDCLASS wc{};
        wc.lpfnWndProc = CALLBACK_Recorder;
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        wc.lpszClassName = u"Recorder";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    // Resets the globals so a watch list or create answer from one test does not reach the next.
    void SetUp() override {
        g_log.clear();
        g_watch.clear();
        g_createResult = 0;
    }
    // Only top-level windows from Top are tracked, since children go with their parents; a 0 from
    // a failed creation is skipped because IsWindow(0) is false. Draining the queue keeps posted
    // messages from reaching the next test.
    void TearDown() override {
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    HWND Top(DWORD style = 0, int x = 10, int y = 20, int w = 200, int h = 100) {
        // The lowercase class name still finds the class registered as "Recorder", since class
        // lookup ignores case here.
        const HWND hwnd = CreateWindowEx(0, u"recorder", u"top", style, x, y, w, h, 0, 0, nullptr, nullptr);
        made_.push_back(hwnd);
        return hwnd;
    }
    // For a child the HMENU argument carries its control ID, which GetDlgItem and GetDlgCtrlID
    // read back; every child is 50 by 20.
    static HWND Child(HWND parent, int id, DWORD style = WS_VISIBLE, int x = 0, int y = 0) {
        return CreateWindowEx(0, u"Recorder", u"", WS_CHILD | style, x, y, 50, 20, parent, HMENU(id), nullptr, nullptr);
    }
    // Keeps the logged messages of one kind in their original order.
    std::vector<Seen> Log(UINT msg) const {
        std::vector<Seen> out;
        for (const Seen& s : g_log)
            if (s.msg == msg) out.push_back(s);
        return out;
    }
    std::vector<HWND> made_;
};

}  // namespace

TEST_F(WindowModel, TreeIsBuiltAndDestroyedInWindowsOrder) {
    // Set before Top so the creation messages are recorded as well.
    g_watch = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_DESTROY, WM_NCDESTROY};
    const HWND top = Top();
    ASSERT_NE(top, 0u);
    // Creation sends WM_NCCREATE, WM_CREATE, then WM_SIZE and WM_MOVE, and nothing else from the
    // watched set.
    EXPECT_EQ(g_log, (std::vector<Seen>{{top, WM_NCCREATE}, {top, WM_CREATE}, {top, WM_SIZE}, {top, WM_MOVE}}));
    // a and b are siblings under top; a1 is a grandchild under a.
    const HWND a = Child(top, 11), b = Child(top, 12), a1 = Child(a, 21);
    ASSERT_TRUE(a && b && a1);

    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // creation order is the z-order from the top
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetDlgItem(top, 12), b);
    EXPECT_EQ(GetDlgItem(top, 21), 0u);  // only direct children
    EXPECT_EQ(GetDlgCtrlID(a1), 21);
    EXPECT_TRUE(IsChild(top, a1));
    EXPECT_FALSE(IsChild(a, b));
    // The class matches in any case, and with no title given any title matches.
    EXPECT_EQ(FindWindow(u"RECORDER", nullptr), top);
    // A title other than "top" finds nothing even though the class matches.
    EXPECT_EQ(FindWindow(u"Recorder", u"other"), 0u);
    EXPECT_EQ(FindWindow(u"NoSuchClass", nullptr), 0u);

    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // WM_DESTROY parent first while the children exist; WM_NCDESTROY children first.
    EXPECT_EQ(g_log, (std::vector<Seen>{{top, WM_DESTROY},
                                        {a, WM_DESTROY},
                                        {a1, WM_DESTROY},
                                        {a1, WM_NCDESTROY},
                                        {a, WM_NCDESTROY},
                                        {b, WM_DESTROY},
                                        {b, WM_NCDESTROY},
                                        {top, WM_NCDESTROY}}));
    for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindow(u"Recorder", nullptr), 0u);
}

// As a control's WM_DESTROY does when it frees what owns its child windows:
// a child destroyed from its parent's WM_DESTROY goes then, and the rest of
// the tree's destruction passes over it; a window already going is not
// destroyed again.
TEST_F(WindowModel, AChildDestroyedFromItsParentsDestroyGoesThenAndOnce) {
    // Only destruction is watched; the replaced procedure logs top's own WM_DESTROY itself.
    g_watch = {WM_DESTROY, WM_NCDESTROY};
    const HWND top = Top();
    const HWND a = Child(top, 11), b = Child(top, 12), a1 = Child(a, 21);
    ASSERT_TRUE(a && b && a1);
    std::vector<BOOL> answers;
    // On top's WM_DESTROY this destroys b, which succeeds and runs b's whole destruction then, and
    // destroys top again, which fails because top is already going; returning 0 skips the recorder
    // for this message only.
    plat::window::SetWindowProcedure(top, [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_DESTROY) {
            g_log.push_back({h, msg});
            answers.push_back(DestroyWindow(b));
            answers.push_back(DestroyWindow(top));
            return 0;
        }
        // Every other message, top's WM_NCDESTROY included, still reaches the recorder.
        return CALLBACK_Recorder(h, msg, w, l);
    });
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(answers, (std::vector<BOOL>{TRUE, FALSE}));
    // b now comes before a, though a is above it in z-order, because b went from inside top's
    // WM_DESTROY and the later walk passes over it.
    EXPECT_EQ(g_log, (std::vector<Seen>{{top, WM_DESTROY},
                                        {b, WM_DESTROY},
                                        {b, WM_NCDESTROY},
                                        {a, WM_DESTROY},
                                        {a1, WM_DESTROY},
                                        {a1, WM_NCDESTROY},
                                        {a, WM_NCDESTROY},
                                        {top, WM_NCDESTROY}}));
    for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowModel, CreationFailuresAndOwnedWindows) {
    EXPECT_EQ(CreateWindowEx(0, u"Unknown", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(Child(0, 1), 0u);  // a child needs a parent
    // Answering WM_CREATE with -1 makes creation fail; Top records the 0 it returns, which
    // TearDown skips.
    g_createResult = -1;
    g_watch = {WM_DESTROY};
    EXPECT_EQ(Top(), 0u);
    EXPECT_EQ(Log(WM_DESTROY).size(), 1u);  // the failed window was destroyed
    g_createResult = 0;

    const HWND owner = Top();
    // A WS_POPUP given a parent argument takes it as its owner, and GetParent also reports that
    // owner.
    const HWND popup = CreateWindowEx(0, u"Recorder", u"p", WS_POPUP, 0, 0, 10, 10, owner, 0, nullptr, nullptr);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner);
    g_log.clear();
    // Destroying the owner takes the owned popup with it, before the owner's own WM_DESTROY.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(popup));
    ASSERT_EQ(Log(WM_DESTROY).size(), 2u);
    EXPECT_EQ(Log(WM_DESTROY)[0].hwnd, popup);  // owned windows go first
    EXPECT_FALSE(UnregisterClass(u"NoSuchClass", nullptr));
}

TEST_F(WindowModel, TextUserDataAndExtraBytes) {
    const HWND top = Top();
    char16_t buf[4];
    // The return is the count of characters copied, without the terminator.
    EXPECT_EQ(GetWindowText(top, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"top");
    EXPECT_TRUE(SetWindowText(top, u"Connecting"));
    EXPECT_EQ(GetWindowTextLength(top), 10);
    EXPECT_EQ(GetWindowText(top, buf, 4), 3);  // cut to the buffer, terminated
    EXPECT_EQ(std::u16string(buf), u"Con");
    // Reads the whole text with no buffer limit.
    EXPECT_EQ(plat::window::GetWindowString(top), u"Connecting");

    // SetWindowLongPtr returns the previous value, 0 for a slot never set.
    EXPECT_EQ(SetWindowLongPtr(top, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtr(top, GWLP_USERDATA), 77);
    // Offset sizeof(LONG_PTR) is the second of the two extra slots the class reserved.
    EXPECT_EQ(SetWindowLongPtr(top, sizeof(LONG_PTR), -5), 0);
    EXPECT_EQ(GetWindowLongPtr(top, sizeof(LONG_PTR)), -5);
    EXPECT_EQ(SetWindowLongPtr(top, 2 * sizeof(LONG_PTR), 1), 0);  // past the extra bytes
    // Reads back the class procedure, since this window's was never replaced.
    EXPECT_EQ(GetWindowLongPtr(top, GWLP_WNDPROC), LONG_PTR(CALLBACK_Recorder));
    char16_t name[16];
    // The name comes back as registered, "Recorder", not as Top's lowercase spelling; 8 is its
    // length.
    EXPECT_EQ(GetClassName(top, name, 16), 8);
    EXPECT_EQ(std::u16string(name), u"Recorder");
}

TEST_F(WindowModel, GeometryMovesAndReportsSizes) {
    g_watch = {WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE};
    // Top at (100, 50), 300 by 200; child at (10, 20) inside it, inner at (3, 4) inside child.
    const HWND top = Top(0, 100, 50, 300, 200);
    const HWND child = Child(top, 1, WS_VISIBLE, 10, 20);
    const HWND inner = Child(child, 2, WS_VISIBLE, 3, 4);
    g_log.clear();
    // One call that moves and sizes gives one WM_WINDOWPOSCHANGED and one WM_SIZE; WM_SIZE packs
    // width 60 low and height 30 high, WM_MOVE the position relative to the parent.
    ASSERT_TRUE(MoveWindow(child, 15, 25, 60, 30, TRUE));
    ASSERT_EQ(Log(WM_WINDOWPOSCHANGED).size(), 1u);
    ASSERT_EQ(Log(WM_SIZE).size(), 1u);
    EXPECT_EQ(Log(WM_SIZE)[0].lParam, MAKELPARAM(60, 30));
    EXPECT_EQ(Log(WM_MOVE)[0].lParam, MAKELPARAM(15, 25));

    RECT r;
    GetWindowRect(inner, &r);  // screen coordinates through both parents
    // 100 + 15 + 3 = 118: the child's new position counts, not its creation position (10, 20).
    EXPECT_EQ(r.left, 100 + 15 + 3);
    EXPECT_EQ(r.top, 50 + 25 + 4);
    EXPECT_EQ(r.right - r.left, 50);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 30);
    POINT p{1, 2};
    // The child's screen left is 100 + 15 = 115, so client x 1 becomes 116.
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 116);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);

    g_log.clear();
    // With neither a move nor a size, no WM_SIZE is sent.
    SetWindowPos(child, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(Log(WM_SIZE).empty());
}

// Sizes and places a host can name (a widget's geometry) stay within a
// bound far past any screen, so no edge or sum of origins overflows.
TEST_F(WindowModel, ExtremeGeometryIsBounded) {
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    // y at INT_MIN and both sizes at INT_MAX: the left edge stays 44, right stays above left and
    // top stays negative.
    const HWND top = Top(0, 44, small, big, big);
    const HWND child = Child(top, 1, WS_VISIBLE, big, big);
    ASSERT_TRUE(top && child);
    RECT r;
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ(r.left, 44);
    EXPECT_GT(r.right, r.left);
    EXPECT_LT(r.top, 0);
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_GE(r.right, r.left);
    // Width INT_MAX and height INT_MIN: the width is cut to 1 << 20 and the negative height to
    // zero, so bottom equals top.
    ASSERT_TRUE(SetWindowPos(child, 0, big, small, big, small, SWP_NOZORDER));
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ(r.right, r.left + (1 << 20));
    EXPECT_EQ(r.bottom, r.top);
}

TEST_F(WindowModel, PaintComesWhenTheQueueIsEmptyCoalescedAndOnlyWhenVisible) {
    g_watch = {WM_PAINT, WM_ERASEBKGND};
    // Top passes style 0, so the window is created hidden.
    const HWND top = Top();  // hidden
    InvalidateRect(top, nullptr, TRUE);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, top, 0, 0, PM_NOREMOVE));  // no paint for a hidden window

    // Showing invalidates the window; validating right after leaves only the two rectangles below.
    ShowWindow(top, SW_SHOW);
    ValidateRect(top, nullptr);
    RECT a{1, 1, 5, 5}, b{10, 10, 20, 30};
    // One rectangle without erase and one with: the update region is their union, {1, 1, 20, 30},
    // and erasing is asked once any rectangle asks.
    InvalidateRect(top, &a, FALSE);
    InvalidateRect(top, &b, TRUE);
    PostMessage(top, WM_USER, 0, 0);
    // WM_PAINT is made only when nothing posted is waiting, so WM_USER comes out first.
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);  // posted messages first
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    RECT u;
    // left 1 comes from a and bottom 30 from b.
    EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
    EXPECT_EQ(u.left, 1);
    EXPECT_EQ(u.bottom, 30);

    struct Painted {
        RECT rc;
        BOOL erase;
    } painted{};
    // Paints by hand and forwards every other message to the previous procedure, so WM_ERASEBKGND
    // still reaches the recorder and DefWindowProc.
    WindowProc old = plat::window::SetWindowProcedure(top, [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg != WM_PAINT) return old(h, msg, w, l);
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        painted = {ps.rcPaint, ps.fErase};
        EndPaint(h, &ps);
        return 0;
    });
    // BeginPaint sends WM_ERASEBKGND because b asked for erasing; default handling erases with the
    // class brush, which clears fErase.
    DispatchMessage(&m);
    EXPECT_EQ(painted.rc.right, 20);
    EXPECT_FALSE(painted.erase);  // the class brush erased it
    EXPECT_EQ(Log(WM_ERASEBKGND).size(), 1u);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));  // validated: no more WM_PAINT

    // Invalidated without erase, then painted straight away rather than through the queue, leaving
    // no update region.
    InvalidateRect(top, nullptr, FALSE);
    UpdateWindow(top);  // paints at once
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    DestroyWindow(top);  // before the procedure's captures go
}

TEST_F(WindowModel, FocusMovesWithKillAndSetFocusInOrder) {
    g_watch = {WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE};
    const HWND top = Top();
    const HWND a = Child(top, 1), b = Child(top, 2);
    // Showing top activates it, which makes it active, foreground and focused.
    ShowWindow(top, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetForegroundWindow(), top);
    EXPECT_EQ(GetFocus(), top);  // activation gives the window the focus
    ASSERT_FALSE(Log(WM_ACTIVATE).empty());
    EXPECT_EQ(LOWORD(Log(WM_ACTIVATE)[0].wParam), WA_ACTIVE);

    g_log.clear();
    // SetFocus returns the window that had the focus.
    EXPECT_EQ(SetFocus(a), top);
    SetFocus(b);
    EXPECT_EQ(g_log, (std::vector<Seen>{{top, WM_KILLFOCUS}, {a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
    EXPECT_EQ(g_log[2].wParam, WPARAM(b));  // the window that gets it
    EXPECT_EQ(g_log[3].wParam, WPARAM(a));  // the window that had it

    // Disabling the focused window leaves no focus at all, unlike hiding, which hands it to the
    // parent.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), 0u);  // a disabled window loses it
    EXPECT_FALSE(IsWindowEnabled(b));
    EnableWindow(b, TRUE);
    SetFocus(a);
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);  // a hidden one gives it to its parent
    SetFocus(b);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), top);  // so does a destroyed one

    const HWND c = Child(top, 3);
    SetCapture(c);
    EXPECT_EQ(GetCapture(), c);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WindowModel, ZOrderOfSiblingsAndTopmostWindows) {
    const HWND top = Top();
    // Created in order a, b, c from the top.
    const HWND a = Child(top, 1), b = Child(top, 2), c = Child(top, 3);
    BringWindowToTop(c);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
    // Naming b as the window to insert after puts a right below b, giving b, a, c.
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // behind b
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);

    const HWND stay = Top();
    SetWindowPos(stay, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const HWND later = Top();  // a new window goes below the top-most one
    // stay heads the top-level order even though later was created after it.
    EXPECT_EQ(GetTopWindow(0), stay);
    EXPECT_EQ(GetWindow(stay, GW_HWNDNEXT), later);
}

TEST_F(WindowModel, CursorAndForegroundOfAnotherThread) {
    // SetCursor returns the cursor it replaces, put back below for later tests.
    const HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(GetCursor(), IDC_WAIT);
    SetCursor(before);

    std::promise<HWND> made;
    std::promise<void> done;
    std::thread worker([&] {
        const HWND w = CreateWindowEx(0, u"Recorder", u"worker", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
        // Clears the worker's active window, so the wait below ends only once w becomes active
        // again, which the test expects from the main thread's SetForegroundWindow.
        SetActiveWindow(0);
        made.set_value(w);
        while (GetActiveWindow() != w) WaitMessageTimeout(50);
        done.set_value();
        DestroyWindow(w);
    });
    const HWND w = made.get_future().get();
    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    // The worker's own thread activates it.
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The worker destroys its own window before it ends.
    worker.join();
}

// State captured by a procedure calls the layer when it is destroyed; that
// must never happen under the layer's lock.
struct CallsTheLayerWhenDestroyed {
    HWND peer;
    // Each of these calls enters the window layer from a destructor that the layer itself triggers
    // when it drops a procedure.
    ~CallsTheLayerWhenDestroyed() {
        IsWindow(peer);
        PostMessage(peer, WM_USER, 0, 0);
        const HWND h = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        DestroyWindow(h);
    }
};

TEST(WindowLocks, CapturedStateMayCallTheLayerWhenDestroyed) {
    // Detached, so a deadlock fails the test instead of hanging it.
    auto result = std::make_shared<std::promise<bool>>();
    auto run = result->get_future();
    // The thread holds its own shared_ptr to the promise, so setting it stays valid even after a
    // timed-out test has returned.
    std::thread([result] {
        // peer is destroyed last, after every destructor has posted to it.
        const HWND peer = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        // Destroyed window.
        auto state = std::make_shared<CallsTheLayerWhenDestroyed>(CallsTheLayerWhenDestroyed{peer});
        // Once state is reset the capture is the only owner, so destroying h runs the destructor.
        HWND h = CreateMessageWindow([state](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        state.reset();
        DestroyWindow(h);
        // Replaced procedure.
        state = std::make_shared<CallsTheLayerWhenDestroyed>(CallsTheLayerWhenDestroyed{peer});
        h = CreateMessageWindow([state](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        state.reset();
        // Replacing the procedure drops the old one and with it the last reference to state.
        plat::window::SetWindowProcedure(h, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        // A window that goes with its thread.
        std::thread([peer] {
            auto s = std::make_shared<CallsTheLayerWhenDestroyed>(CallsTheLayerWhenDestroyed{peer});
            CreateMessageWindow([s](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        }).join();
        // A window destroying itself from its own procedure.
        state = std::make_shared<CallsTheLayerWhenDestroyed>(CallsTheLayerWhenDestroyed{peer});
        // The destructor runs when this window goes, from inside its own procedure handling
        // WM_CLOSE.
        HWND self = CreateMessageWindow([state](HWND me, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_CLOSE) DestroyWindow(me);
            return 0;
        });
        state.reset();
        SendMessage(self, WM_CLOSE, 0, 0);
        DestroyWindow(h);
        DestroyWindow(peer);
        // true once the self-destroying window is gone.
        result->set_value(!IsWindow(self));
    }).detach();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlock";
    EXPECT_TRUE(run.get());
}

namespace {

// A window procedure that throws stops at the message layer: the caller sees
// the failure answer, 0, from every way a message reaches it.
TEST_F(WindowModel, ThrowingProcedureDoesNotCrossTheMessageCalls) {
    const HWND top = Top();
    int calls = 0;
    // Answers 7 to every message but WM_USER, and throws on WM_USER after counting it.
    plat::window::SetWindowProcedure(top, [&calls](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 7;
        ++calls;
        throw std::runtime_error("procedure failed");
    });
    EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
    EXPECT_EQ(CallWindowProcedure(top, WM_USER, 0, 0), 0);
    MSG m{top, WM_USER, 0, 0, 0};
    EXPECT_EQ(DispatchMessage(&m), 0);
    // From another thread the sender gets its answer and does not hang.
    auto other = std::async(std::launch::async, [top] { return SendMessage(top, WM_USER, 0, 0); });
    while (other.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    EXPECT_EQ(other.get(), 0);
    // Four calls: the send, the direct call, the dispatch and the cross-thread send.
    EXPECT_EQ(calls, 4);
    // The exception left the window in place and its procedure still answering.
    EXPECT_EQ(SendMessage(top, WM_USER + 1, 0, 0), 7);  // the window still answers
}

}  // namespace
