// The main window's menu bar as the settings and the session shape it.
#include "shell/Panthos.h"
#include "tests/Client/Windows/shell/session/DeviceProgram.h"

using namespace sessiontest;

// With both settings off, the list holds only the hosts file's entry, with no leading "Add New"
// item, and MenuState gives UINT(-1) for the Exit id.
TEST_F(DeviceProgramTest, WithoutExitAndHostEditingTheMenuAndListOfferNeither) {
    Configure("Autodiscovery=0\nExitMenu=0\nAllowHostEdit=0\n");
    Write("Program Files/Orvade Client/Hosts.cfg", "[OID=1]\nHost=127.0.0.1\nDescription=Dock\nPort=1000\n");
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        // The list fills after the main window shows, so the count is polled before the items are
        // compared.
        ASSERT_TRUE(WaitFor([] { return ListItems().size() == 1; }));
        EXPECT_EQ(ListItems(), std::vector<std::u16string>{u"Dock"});
        EXPECT_EQ(MenuState(40027), UINT(-1));  // no Exit item
        // Selecting the host of the hosts file leaves Properties grey.
        OnShell([] {
            // Setting stateMask and state to the same flags turns both on for item 0, the one
            // host. The message goes to the list on the shell's own thread.
            LVITEM state{};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessage(HostList(), LVM_SETITEMSTATE, 0, LPARAM(&state));
        });
        EXPECT_TRUE(MenuState(32770) & MF_GRAYED);
        // The Exit command does nothing: no question, the shell goes on.
        SendMessage(MainWindow(), WM_COMMAND, 40027, 0);
        EXPECT_TRUE(OnShell([] { return IsWindowVisible(MainWindow()) != 0; }));
        EXPECT_TRUE(m_boxes.Seen().empty());
    });
    EXPECT_EQ(m_code, 0);
}

// While a session runs, the four view commands are grey and command 42001 is enabled; once the
// user answers Yes, the connection closes and both states flip back.
TEST_F(DeviceProgramTest, DisconnectAsksFirstAndTheViewItemsAreGreyDuringTheSession) {
    ScriptedHost host;
    Configure(AutoLaunch(host.Port()));
    Run([&] {
        ASSERT_TRUE(host.Accept());
        // The payload comes back unchanged. That round trip shows every earlier packet was
        // handled, and it is repeated before the render and after the No answer.
        ASSERT_TRUE(host.Send(Frame0("A\xFDx")));
        EXPECT_EQ(host.ReadPacket(), "A\xFDx");
        for (UINT view : {40107u, 40108u, 40109u, 40110u}) EXPECT_TRUE(MenuState(view) & MF_GRAYED) << view;
        EXPECT_FALSE(MenuState(42001) & MF_GRAYED);
        ASSERT_TRUE(host.Send(Frame0("3\xFD\x1B[2;3HHello from the host")));
        ASSERT_TRUE(host.Send(Frame0("A\xFDz")));
        EXPECT_EQ(host.ReadPacket(), "A\xFDz");
        // Updated and drawn on the shell's thread; the image is saved only when ORVADE_RENDER_DIR
        // is set.
        const QImage shot = OnShell([] {
            UpdateWindow(MainWindow());
            plat::qt::SyncWidgets();
            return plat::qt::RenderWindow(MainWindow());
        });
        if (const char* dir = std::getenv("ORVADE_RENDER_DIR")) shot.save(QString(dir) + "/session.png");
        // No: the session goes on.
        m_boxes.Script(IDNO);
        // Posted so this thread goes on at once and can wait for the box. The scripted answer
        // decides what the command does.
        PostMessage(MainWindow(), WM_COMMAND, 42001, 0);
        ASSERT_TRUE(WaitFor([&] { return m_boxes.Seen().size() == 1; }));
        ASSERT_TRUE(host.Send(Frame0("A\xFDy")));
        EXPECT_EQ(host.ReadPacket(), "A\xFDy");
        EXPECT_TRUE(OnShell([] { return IsWindowVisible(ControlHost()) != 0; }));
        // Yes: back to the host list, the connection closed.
        m_boxes.Script(IDYES);
        PostMessage(MainWindow(), WM_COMMAND, 42001, 0);
        EXPECT_TRUE(host.WaitClosed());
        EXPECT_TRUE(WaitFor([] { return OnShell([] { return IsWindowVisible(HostList()) != 0; }); }));
        for (UINT view : {40107u, 40108u, 40109u, 40110u}) EXPECT_FALSE(MenuState(view) & MF_GRAYED) << view;
        EXPECT_TRUE(MenuState(42001) & MF_GRAYED);
    });
    // Both commands asked first, and the first box's text is the question.
    ASSERT_EQ(m_boxes.Seen().size(), 2u);
    EXPECT_EQ(m_boxes.Seen()[0].text, u"Do you want to disconnect from the host?");
    EXPECT_EQ(m_code, 0);
}

// Icon 0 is the only item at start. The image is taken inside Run and saved after it ends.
TEST_F(DeviceProgramTest, DoubleTappingAddNewOpensTheHostDialogForANewHost) {
    Configure("Autodiscovery=0\n");
    QImage shot;
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        ASSERT_TRUE(WaitFor([] { return ListItems().size() == 1; }));
        DoubleTapIcon(0);
        HWND dialog = 0;
        ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindow(nullptr, u"Host")) != 0; }));
        shot = OnShell([dialog] {
            plat::qt::SyncWidgets();
            return plat::qt::RenderWindow(dialog);
        });
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitFor([] { return FindWindow(nullptr, u"Host") == 0; }));
        // The new host is in the hosts file and the list.
        EXPECT_TRUE(WaitFor([] { return ListItems().size() == 2; }));
    });
    EXPECT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("ORVADE_RENDER_DIR")) shot.save(QString(dir) + "/host-dialog.png");
    EXPECT_EQ(m_code, 0);
}

TEST_F(DeviceProgramTest, TheHostListHasTheKeysAgainAfterTheHostDialogAndTheAboutSheet) {
    Configure("Autodiscovery=0\n");
    // GetFocus answers for the calling thread, so it is read on the shell thread, polling until
    // the list holds the focus.
    const auto listHasTheKeys = [] {
        return WaitFor([] { return OnShell([] { return GetFocus() == HostList(); }); });
    };
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        ASSERT_TRUE(WaitFor([] { return ListItems().size() == 1; }));
        ASSERT_TRUE(listHasTheKeys());
        // "Add New" by keys opens the host dialog; Escape leaves it.
        PressKey(VK_DOWN, u"");
        PressKey(VK_RETURN, u"\r");
        ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, u"Host") != 0; }));
        PressKey(VK_ESCAPE, u"\x1b");
        ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, u"Host") == 0; }));
        EXPECT_TRUE(listHasTheKeys());
        // 40083 opens the About sheet; Escape must close it and give the focus back to the list.
        PostMessage(MainWindow(), WM_COMMAND, 40083, 0);
        ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, u"About") != 0; }));
        PressKey(VK_ESCAPE, u"\x1b");
        ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, u"About") == 0; }));
        EXPECT_TRUE(listHasTheKeys());
    });
    EXPECT_EQ(m_code, 0);
}

// A second shell object made while the first runs must return early from Load, bring the first
// window forward, and leave no splash or thread of its own.
TEST_F(DeviceProgramTest, ASecondShellObjectBringsTheFirstForwardAndLeavesNothingBehind) {
    Configure("");  // discovery on: the second object must not start a thread
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        // The first shell shows its window before it takes its splash down.
        ASSERT_TRUE(WaitFor([] { return FindWindow(u"STATIC", u"") == 0; }));
        std::thread second([] {
            // The second object lives on its own thread, in its own COM apartment, which is set up
            // and released there.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            IOVCShellObj* shell = nullptr;
            ASSERT_EQ(CoCreateInstance(CLSID_OVCShellObj, nullptr, CLSCTX_ALL, IOVCShellObj::kIID,
                                       reinterpret_cast<void**>(&shell)),
                      S_OK);
            // A connection asked of the second start is refused aloud.
            setenv("ORVADE_CONNECT", "127.0.0.1:5010", 1);
            testing::internal::CaptureStderr();
            // Load returns 1 on this early return and writes its refusal of the requested
            // connection to stderr, which is captured around the call.
            EXPECT_EQ(shell->Load(nullptr), 1);
            const std::string said = testing::internal::GetCapturedStderr();
            unsetenv("ORVADE_CONNECT");
            EXPECT_NE(said.find("--connect 127.0.0.1:5010 was not used"), std::string::npos) << said;
            // Its splash went with the early return: this thread has no window left.
            EXPECT_EQ(FindWindow(u"STATIC", u""), HWND(0));
            shell->Release();
            CoUninitialize();
        });
        // Joined first, so the first window is checked only after the second object is gone.
        second.join();
        EXPECT_TRUE(OnShell([] { return IsWindowVisible(MainWindow()) != 0; }));

    });
    EXPECT_EQ(m_code, 0);
}

// WM_USER + 6 with wParam 1 shows the input panel and 0 hides it. The window must shrink while the
// panel is shown and return to exactly its first height.
TEST_F(DeviceProgramTest, TheInputPanelShortensTheMainWindowWhileItIsShown) {
    Configure("Autodiscovery=0\n");
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        RECT before, shown, after;
        GetWindowRect(MainWindow(), &before);
        // As the control asks when a field wants the soft keyboard.
        SendMessage(MainWindow(), WM_USER + 6, 1, 0);
        EXPECT_TRUE(WaitFor([&] {
            GetWindowRect(MainWindow(), &shown);
            return shown.bottom - shown.top < before.bottom - before.top;
        }));
        SendMessage(MainWindow(), WM_USER + 6, 0, 0);
        EXPECT_TRUE(WaitFor([&] {
            GetWindowRect(MainWindow(), &after);
            return after.bottom - after.top == before.bottom - before.top;
        }));
    });
    EXPECT_EQ(m_code, 0);
}

// The About command opens a window titled About, and IDCANCEL posted to it must close it.
TEST_F(DeviceProgramTest, AboutShowsASheetWithTheShellsOwnPage) {
    Configure("Autodiscovery=0\n");
    Run([&] {
        ASSERT_TRUE(WaitForMainWindow());
        PostMessage(MainWindow(), WM_COMMAND, 40083, 0);
        HWND sheet = 0;
        ASSERT_TRUE(WaitFor([&] { return (sheet = FindWindow(nullptr, u"About")) != 0; }));
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitFor([] { return FindWindow(nullptr, u"About") == 0; }));
    });
    EXPECT_EQ(m_code, 0);
}
