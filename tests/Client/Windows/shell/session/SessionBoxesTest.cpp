// The boxes a host opens during a session, as a user at the keypad answers
// them.
#include "tests/Client/Windows/shell/session/DeviceProgram.h"

using namespace sessiontest;

namespace {

// With its OK button, and (a time-out of 9 s) without.
const std::string kErrorBox = "V\xFD" "20\xFE" "2\xFE" "0\xFE" "No such item\xFD" "Scan again\xFD";
const std::string kTimedErrorBox = "V\xFD" "20\xFE" "1\xFE" "9\xFE" "Label printed\xFD";

// The host's packets before this one have been handled.
void Handled(ScriptedHost& host) {
    ASSERT_TRUE(host.Send(Frame0("A\xFDsync")));
    ASSERT_EQ(host.ReadPacket(), "A\xFDsync");
}

}  // namespace

TEST_F(DeviceProgramTest, TheErrorBoxIsAnsweredByEnterOrEscapeAndTheFieldThenTakesTheKeys) {
    ScriptedHost host;
    Configure(AutoLaunch(host.Port()));
    Run([&] {
        ASSERT_TRUE(host.Accept());
        for (auto [box, vk, text] : {std::tuple{kErrorBox, UINT(VK_RETURN), u"\r"}, {kErrorBox, UINT(VK_ESCAPE), u"\x1b"},
                                     {kTimedErrorBox, UINT(VK_RETURN), u"\r"}}) {
            ASSERT_TRUE(host.Send(Frame0(box)));
            Handled(host);
            PressKey(vk, text);
            EXPECT_EQ(host.ReadPacket(), "V\xFD" "1") << vk;
        }
        // The box gave the keys back: a field takes them.
        ASSERT_TRUE(host.Send(Frame0("5\xFD\xFD" "4\xFD" "0\xFD" "0\xFD\xFD" "0\xFD" "0\xFD" "0\xFD\xFD\xFD" "0")));
        Handled(host);
        PressKey('7', u"7");
        PressKey(VK_RETURN, u"\r");
        EXPECT_EQ(host.ReadPacket(), "4\xFD" "7");
    });
    EXPECT_EQ(m_code, 0);
}
