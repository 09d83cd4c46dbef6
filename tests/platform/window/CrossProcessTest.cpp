// Windows of another program of the same device root: found by FindWindow,
// reached by PostMessage, SendMessage, ShowWindow and SetForegroundWindow,
// and gone with the program. The other program is this test binary run again
// in its peer role.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Screen.h"
#include "platform/Window.h"

// The environment that is copied for each spawned peer.
extern char** environ;

namespace {

// Messages that the peer answers. Each lets the parent observe the peer's own state from outside.
constexpr UINT kDouble = WM_USER + 1, kRemember = WM_USER + 2, kRemembered = WM_USER + 3, kVisible = WM_USER + 4,
               kInFront = WM_USER + 5;
// Set by kRemember and returned by kRemembered. This state lives only in the peer process.
WPARAM g_remembered = 0;

// Each custom message reports state from inside the peer. WM_DESTROY posts the quit message that
// ends the peer's GetMessage loop.
LRESULT CALLBACK_PeerMain(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case kDouble: return LRESULT(w * 2);
    case kRemember: g_remembered = w; return 0;
    case kRemembered: return LRESULT(g_remembered);
    case kVisible: return IsWindowVisible(h);
    case kInFront: return GetForegroundWindow() == h;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(h, msg, w, l);
    }
}

// Polls every 10 ms, 500 times (about 5 s), for effects that arrive asynchronously, such as posted
// messages.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// The other program: a hidden main window, and another window in front.
TEST(CrossProcess, PeerRole) {
    // The write end of the readiness pipe; it is present only when this binary runs as a peer.
    const char* fdText = std::getenv("ORVADE_WINDOW_PEER");
    if (!fdText) GTEST_SKIP() << "run by AnotherProgramsWindowsAreFoundAndReached";
    WNDCLASS wc{};
    wc.lpfnWndProc = CALLBACK_PeerMain;
    wc.lpszClassName = u"PeerMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    // The main window is made without WS_VISIBLE, so the parent can watch ShowWindow make it
    // visible.
    const HWND main = CreateWindowEx(0, u"PeerMain", u"Peer Program", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    const HWND other = CreateWindowEx(0, u"PeerMain", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(main && other);
    // Putting the other window in front gives the parent a foreground change to observe.
    SetForegroundWindow(other);
    const int fd = std::atoi(fdText);
    // Written only after both windows exist. This byte is what StartPeer waits for.
    ASSERT_EQ(write(fd, "1", 1), 1);
    close(fd);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
}

// A program that holds the others back until it has answered its host: its
// window is made first, and the program serves once it reads a byte.
TEST(CrossProcess, HeldPeerRole) {
    const char* fdText = std::getenv("ORVADE_WINDOW_PEER");
    const char* goText = std::getenv("ORVADE_WINDOW_PEER_GO");
    if (!fdText || !goText) GTEST_SKIP() << "run by AProgramThatHoldsOthersBackAnswersTheirRequestsOnceItServes";
    // Called before any window exists, so other programs' requests wait rather than miss this
    // program.
    plat::window::HoldOtherPrograms();
    WNDCLASS wc{};
    wc.lpfnWndProc = CALLBACK_PeerMain;
    wc.lpszClassName = u"PeerMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    const HWND main = CreateWindowEx(0, u"PeerMain", u"Held Program", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(main);
    const int fd = std::atoi(fdText), go = std::atoi(goText);
    ASSERT_EQ(write(fd, "1", 1), 1);
    close(fd);
    char c = 0;
    // Blocks until the parent writes, holding others back for as long as it waits.
    ASSERT_EQ(read(go, &c, 1), 1);
    plat::window::ServeOtherPrograms();
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
}

namespace {

// Starts this test binary in a peer role; once the peer's windows are made,
// its process id, else 0.
pid_t StartPeer(const char* role, std::vector<std::string> extraEnv = {}) {
    // The pipe has no close-on-exec flag, so the peer inherits the write end, whose number travels
    // in ORVADE_WINDOW_PEER.
    int ready[2];
    if (pipe(ready) != 0) return 0;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("ORVADE_WINDOW_PEER=" + std::to_string(ready[1]));
    for (auto& e : extraEnv) env.push_back(std::move(e));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Runs the same binary again, with a filter that selects only the given role test.
    std::string exe = "/proc/self/exe", filter = std::string("--gtest_filter=CrossProcess.") + role;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The peer's gtest output to stdout is discarded.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a peer that dies before writing gives end of file. Then read
    // returns 0 and started is false.
    close(ready[1]);
    pollfd pfd{ready[0], POLLIN, 0};
    char c = 0;
    // Waits up to 20 s for the ready byte.
    const bool started = pid && poll(&pfd, 1, 20000) == 1 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    // A peer that never reported ready is killed and reaped so it cannot outlive the test.
    if (pid && !started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    return pid;
}

}  // namespace

TEST(CrossProcess, AProgramThatHoldsOthersBackAnswersTheirRequestsOnceItServes) {
    // A peer runs every test in its filter; this guard keeps it from spawning peers of its own.
    if (std::getenv("ORVADE_WINDOW_PEER")) GTEST_SKIP();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = StartPeer("HeldPeerRole", {"ORVADE_WINDOW_PEER_GO=" + std::to_string(go[0])});
    // The peer holds its own copy of the read end, so the parent's copy can be closed.
    close(go[0]);
    ASSERT_NE(pid, 0);
    // Asked while held, the find waits for the peer instead of missing it.
    auto found = std::async(std::launch::async, [] { return FindWindow(u"PeerMain", u"Held Program"); });
    // 200 ms later the find is still blocked, because the peer is held.
    EXPECT_EQ(found.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_EQ(write(go[1], "1", 1), 1);
    close(go[1]);
    const HWND h = found.get();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(SendMessage(h, kDouble, 21, 0), 42);
    // The peer's loop ends on WM_DESTROY, and the peer is expected to exit with status 0.
    PostMessage(h, WM_CLOSE, 0, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CrossProcess, AnotherProgramsWindowsAreFoundAndReached) {
    if (std::getenv("ORVADE_WINDOW_PEER")) GTEST_SKIP();
    const pid_t pid = StartPeer("PeerRole");
    ASSERT_NE(pid, 0);

    // A lowercase class name still finds "PeerMain".
    const HWND h = FindWindow(u"peermain", u"Peer Program");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(FindWindow(nullptr, u"Peer Program"), h);
    EXPECT_TRUE(IsWindow(h));
    DWORD owner = 0;
    // The owner reported for the window is the spawned peer's process id.
    EXPECT_NE(GetWindowThreadProcessId(h, &owner), 0u);
    EXPECT_EQ(owner, DWORD(pid));
    EXPECT_EQ(SendMessage(h, kDouble, 21, 0), 42);
    // A pointer means nothing in another program: such system messages are refused.
    EXPECT_EQ(SendMessage(h, WM_SETTEXT, 0, LPARAM(u"Renamed")), 0);
    // The refused WM_SETTEXT left the title unchanged, so the window is still found by its old
    // title.
    EXPECT_EQ(FindWindow(nullptr, u"Peer Program"), h);
    // Posting returns before the peer handles the message, so its effect is polled for.
    EXPECT_TRUE(PostMessage(h, kRemember, 7, 0));
    EXPECT_TRUE(eventually([&] { return SendMessage(h, kRemembered, 0, 0) == 7; }));
    // The peer's main window was made hidden.
    EXPECT_FALSE(SendMessage(h, kVisible, 0, 0));
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(eventually([&] { return SendMessage(h, kVisible, 0, 0) != 0; }));
    const HWND other = FindWindow(u"PeerMain", u"Other");
    ASSERT_NE(other, 0u);
    EXPECT_TRUE(SetForegroundWindow(other));
    // With the other window in front, the main window reports it is not in the foreground.
    EXPECT_TRUE(eventually([&] { return SendMessage(h, kInFront, 0, 0) == 0; }));
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_TRUE(eventually([&] { return SendMessage(h, kInFront, 0, 0) != 0; }));

    // The program ends; its windows go with it.
    PostMessage(h, WM_CLOSE, 0, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // After the peer exits, its handle is invalid, no window of its class remains, and posting to
    // it fails.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindow(u"PeerMain", nullptr), 0u);
    EXPECT_FALSE(PostMessage(h, kRemember, 1, 0));
}
