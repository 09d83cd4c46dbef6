// The adapter query library over its driver under the device manager, with
// the fake adapters of the description.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "AdapterFixture.h"
#include "platform/exports/AdapterQueryExports.h"
#include "tests/core/support/ExportedNames.h"

namespace adaptertest {
namespace {

// Fixture that puts the driver library under the device root's Windows folder, installs the query
// library at its device path and binds every export named by ORVADE_PELMORA_EXPORTS into fn_; each
// test reaches the library only through fn_.
class PelmoraTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        // Where the network extension puts them.
        std::filesystem::create_directories(root_ / "Windows");
        std::filesystem::copy_file(PELMORAD_LIBRARY, root_ / "Windows" / "Pelmorad.dll");
        pelmora_ = Install(PELMORA_LIBRARY, "\\Windows\\Pelmora.dll");
        ASSERT_NE(pelmora_, nullptr);
        // Bind runs only after the ASSERT_NE above, which returns from SetUp on a null module, so
        // Bind is never handed one.
        fn_.Bind(pelmora_);
    }
    // Both calls must succeed; the second checks that initializing again in the same process is
    // accepted rather than failing on the device already open.
    void Initialize() {
        ASSERT_TRUE(fn_.OidInitialize());
        // Registered once a process (the first test's driver serves the
        // others): a second call finds the device open.
        EXPECT_TRUE(fn_.OidInitialize());
    }
    // Six bytes, or an empty vector when the query fails, so a refused handle shows as empty and a
    // wrong adapter as a vector different from kEth0 or kWlan0.
    std::vector<uint8_t> Mac(HANDLE adapter) {
        uint8_t mac[6] = {};
        if (!fn_.OidGetMacAddress(adapter, mac)) return {};
        return {mac, mac + 6};
    }

    HMODULE pelmora_ = nullptr;
    struct {
        ORVADE_EXPORT_TABLE(ORVADE_PELMORA_EXPORTS)
    } fn_;
};

// The addresses the fake adapters eth0 and wlan0 report; the tests compare Mac() against them.
const std::vector<uint8_t> kEth0{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kWlan0{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};

TEST_F(PelmoraTest, ExportsExactlyItsSet) {
    // Expanding the export table with NAME stringizes each name into the set, so it holds exactly
    // the names fn_ binds; the size check pins it at 33, and the comparison with the built
    // library's exports fails on any added or dropped export.
    std::set<std::string> expected;
#define NAME(result, name, params) expected.insert(#name);
    ORVADE_PELMORA_EXPORTS(NAME)
#undef NAME
    EXPECT_EQ(expected.size(), 33u);
    EXPECT_EQ(ExportedNames(PELMORA_LIBRARY), expected);
}

TEST_F(PelmoraTest, AnAdaptersValuesComeFromTheDriver) {
    // Set before Initialize, so the friendly-name query below reads "Radio".
    SetDisplayName(u"wlan0", u"Radio");
    Initialize();
    BYTE list[2048] = {};
    DWORD n = 0;
    ASSERT_TRUE(fn_.OidEnumerateAdapters(list, sizeof list, &n));
    // The enumeration starts with a count byte of 2, and the first adapter's UTF-16 name sits at
    // offset 4.
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list + 4)), u"wlan0");

    HANDLE wlan = fn_.OidOpenAdapter(u"wlan0");
    ASSERT_NE(wlan, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Mac(wlan), kWlan0);
    BYTE ssid[36] = {};
    ASSERT_TRUE(fn_.OidGetSSID(wlan, ssid));
    // The SSID record carries its length, 9 for "Warehouse", in its first byte and the text from
    // offset 4.
    EXPECT_EQ(ssid[0], 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ssid + 4)), "Warehouse");
    BYTE bssid[6];
    ASSERT_TRUE(fn_.OidGetBSSID(wlan, bssid));
    EXPECT_EQ(bssid[5], 0x56);
    int32_t rssi = 0;
    ASSERT_TRUE(fn_.OidGetRSSI(wlan, &rssi));
    EXPECT_EQ(rssi, -45);
    // Preset to 7, so a call that reported success without writing would fail the check for 1.
    DWORD value = 7;
    ASSERT_TRUE(fn_.OidGetInfrastructureMode(wlan, &value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(fn_.OidGetPhysicalMedium(wlan, &value));
    EXPECT_EQ(value, NdisPhysicalMediumWirelessLan);
    EXPECT_TRUE(fn_.OidAdapterAssociated(wlan));
    EXPECT_EQ(fn_.OidGetWepStatus(wlan), 3u);  // not answered
    char16_t text[64] = {};
    ASSERT_TRUE(fn_.OidGetFriendlyName(wlan, text, sizeof text, &n));
    EXPECT_EQ(std::u16string(text), u"Radio");
    HKEY root = nullptr;
    ASSERT_TRUE(fn_.OidGetAdapterTcpipRegistryPath(wlan, &root, text, sizeof text, &n));
    EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(std::u16string(text), u"Comm\\wlan0\\Parms\\Tcpip");
    ASSERT_TRUE(fn_.OidGetDriverRevisionStr(text, sizeof text, &n));
    EXPECT_EQ(std::u16string(text), u"PELMORAD.DLL Revision 1.00");
    EXPECT_FALSE(fn_.OidRebindAdapter(wlan));  // no NDIS device here

    // A second handle on another adapter: each binds again before it asks.
    HANDLE eth = fn_.OidOpenAdapter(u"eth0");
    ASSERT_NE(eth, INVALID_HANDLE_VALUE);
    // wlan is closed before eth is used, so eth's answers cannot come from wlan's binding.
    fn_.OidCloseAdapter(wlan);
    EXPECT_EQ(Mac(eth), kEth0);
    ASSERT_TRUE(fn_.OidGetPhysicalMedium(eth, &value));
    EXPECT_EQ(value, NdisPhysicalMediumUnspecified);
    EXPECT_FALSE(fn_.OidGetSSID(eth, ssid));
    fn_.OidCloseAdapter(eth);
}

TEST_F(PelmoraTest, ValuesAreCappedAtFifteenBytesAndBadHandlesNeverReachTheDriver) {
    Initialize();
    HANDLE wlan = fn_.OidOpenAdapter(u"wlan0");
    ASSERT_NE(wlan, INVALID_HANDLE_VALUE);
    BYTE value[20];
    std::memset(value, 0xEE, sizeof value);
    // The 0xEE fill shows which bytes a call wrote: asking for 4 changes only value[0] to value[3]
    // and leaves value[4] as filled.
    ASSERT_TRUE(fn_.OidGetValue(wlan, OID_GEN_PHYSICAL_MEDIUM, value, 4));
    EXPECT_EQ(std::vector<uint8_t>(value, value + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(value[4], 0xEE);
    std::memset(value, 0xEE, sizeof value);
    // Asking for 20 bytes zeroes the whole buffer and writes at most 15, so the first six carry
    // the MAC and value[19] reads 0.
    ASSERT_TRUE(fn_.OidGetValue(wlan, 0x01010101, value, 20));
    EXPECT_EQ(std::vector<uint8_t>(value, value + 6), kWlan0);
    EXPECT_EQ(value[19], 0);  // zeroed, never filled past 15
    EXPECT_FALSE(fn_.OidGetValue(wlan, 0x01010101, nullptr, 4));

    char16_t revision[27];
    DWORD needed = 0;
    // A capacity of 26 is refused and reports 27 in needed; a capacity of exactly 27 then
    // succeeds.
    EXPECT_FALSE(fn_.OidGetDllRevisionStr(revision, 26, &needed));
    EXPECT_EQ(needed, 27u);
    ASSERT_TRUE(fn_.OidGetDllRevisionStr(revision, 27, &needed));
    EXPECT_EQ(std::u16string(revision), u"PELMORA.DLL Revision 1.20");

    // A record whose magic was overwritten is refused.
    DWORD* magic = reinterpret_cast<DWORD*>(static_cast<BYTE*>(wlan) + sizeof(HANDLE));
    // The DWORD after the pointer-sized start of the handle's record is read, zeroed and later
    // restored; while it is zero every query refuses the handle, and restoring it lets
    // OidCloseAdapter below see the record as it was.
    const DWORD kept = *magic;
    *magic = 0;
    EXPECT_TRUE(Mac(wlan).empty());
    EXPECT_EQ(fn_.OidGetWepStatus(wlan), 3u);
    *magic = kept;
    fn_.OidCloseAdapter(wlan);

    // Names that do not fit a handle are refused, never cut down.
    EXPECT_EQ(fn_.OidOpenAdapter(std::u16string(128, u'w').c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(fn_.OidOpenAdapter(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(fn_.OidOpenAdapter(u"nosuch"), INVALID_HANDLE_VALUE);
}

TEST_F(PelmoraTest, TheDeviceManagerRegistersANameOnce) {
    Initialize();
    // Initialize already registered TNO with index 1, so registering the same name again fails
    // with ERROR_DEVICE_IN_USE, while TNO2: was never registered at all.
    EXPECT_EQ(RegisterDevice(u"TNO", 1, u"PELMORAD.DLL", 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_IN_USE);
    EXPECT_EQ(CreateFile(u"TNO2:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_DEV_NOT_EXIST);
    EXPECT_EQ(RegisterDevice(u"XYZ", 1, u"NoSuchDriver.dll", 0), nullptr);
    // 12345 is a handle the device manager never issued, so both calls fail.
    EXPECT_FALSE(DeviceIoControl(reinterpret_cast<HANDLE>(uintptr_t{12345}), 0, nullptr, 0, nullptr, 0, nullptr,
                                 nullptr));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(uintptr_t{12345})));
}

// Each process asks for its own adapter over and over, at the same time,
// and always hears about its own; so do two threads of one process on one adapter.
TEST_F(PelmoraTest, TwoProcessesAskingAtOnceGetTheirOwnAnswers) {
    Initialize();
    // The parent gets the child's pid back; the child opens its adapter, asks 300 times, stops at
    // the first wrong or refused answer, and leaves through _exit so its copy of the test process
    // runs no atexit handlers; exit status 1 means a wrong answer.
    auto child = [&](const char16_t* name, const std::vector<uint8_t>& mac) -> pid_t {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        HANDLE adapter = fn_.OidOpenAdapter(name);
        int wrong = adapter == INVALID_HANDLE_VALUE ? 1 : 0;
        for (int i = 0; i < 300 && !wrong; ++i) wrong = Mac(adapter) != mac;
        _exit(wrong);
    };
    const pid_t a = child(u"eth0", kEth0);
    const pid_t b = child(u"wlan0", kWlan0);
    for (pid_t pid : {a, b}) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    HANDLE wlan = fn_.OidOpenAdapter(u"wlan0");
    ASSERT_NE(wlan, INVALID_HANDLE_VALUE);
    // Both threads add to it, so it is atomic; each adds 1 for every wrong answer among its 300
    // asks.
    std::atomic<int> wrong{0};  // both threads count
    std::thread other([&] {
        for (int i = 0; i < 300; ++i) wrong += Mac(wlan) != kWlan0;
    });
    for (int i = 0; i < 300; ++i) wrong += Mac(wlan) != kWlan0;
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    fn_.OidCloseAdapter(wlan);
}

}  // namespace
}  // namespace adaptertest
