// "Config Only", "Application Only" and "Application && Config" against a
// device root attached as the connected device, with every failure text.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/HostList.h"
#include "shell/ShellUtil.h"
#include "tests/desktop/mevrant/MevrantFixture.h"

namespace {

using mevranttest::MevrantTest;
using Lines = std::vector<std::string>;

// Registry key under HKEY_LOCAL_MACHINE from which the model reads the install folder. Tests fill
// it through Installed, or write to it directly with RegSetValueEx to control the raw bytes.
constexpr char16_t kClientKey[] = u"Software\\Quillmar\\Orvade Client";
const char kHosts[] = "[OID=1]\r\nHost=10.0.0.5\r\nDescription=Yard\r\nPort=2001\r\n";

class ConfigOnlyTest : public MevrantTest {};

TEST_F(ConfigOnlyTest, HostsFileGoesIntoTheInstallFolderWhereTheShellReadsIt) {
    Installed(kClientKey, u"\\Program Files\\Orvade Client");
    Product("OrvadeConfig.cfg", "title=Hosts,app=Zendril\r\n");
    Product("hosts.cfg", kHosts);
    // The product file's last-write time is taken before the copy, so the test can later require
    // the device copy to carry the same seconds.
    struct stat before{};
    ASSERT_EQ(stat((product_ / "hosts.cfg").c_str(), &before), 0);

    // True means every listed file reached the device. Exactly one box, under the product title,
    // reports the result.
    EXPECT_TRUE(Model().OnConfigOnly());
    EXPECT_EQ(box_.titles, Lines{Title()});
    EXPECT_EQ(box_.Take(), Lines{"Updates successfully installed."});
    // "start" comes once for the connection and "file" once per copied file under its display
    // name. The small hosts file fits in one block, so only 0 and 100 follow; "hide" closes the
    // dialog.
    EXPECT_EQ(progress_.events,
              (Lines{"start Connecting...", "file Host Configuration", "0", "100", "hide"}));
    EXPECT_EQ(Get("\\Program Files\\Orvade Client\\hosts.cfg"), kHosts);
    // After a finished run the model has dropped its device connection.
    EXPECT_FALSE(model_->Connected());
    // The desktop file's last-write time goes with it; no temporary is left.
    struct stat after{};
    ASSERT_EQ(stat(Host("\\Program Files\\Orvade Client\\hosts.cfg").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The install folder holds exactly one entry, the copied file, so no temporary copy is left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("\\Program Files\\Orvade Client")),
                            std::filesystem::directory_iterator()),
              1);

    // The device's shell finds it as "Hosts.cfg" in its program folder.
    ResetFolders();
    // The "OVC" folder is pointed at the platform program folder, where CHostListFile looks for
    // its file. ResetFolders before and after keeps the mapping out of other tests.
    SetFolder(u"OVC", nullptr, plat::fs::ProgramFolder().c_str());
    CHostListFile hosts;
    std::vector<CHostEntry> records;
    // ReadAll parses every record in the copied file; kHosts holds one.
    ASSERT_TRUE(hosts.ReadAll(records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::u16string(records[0].GetHost()), u"10.0.0.5");
    EXPECT_EQ(records[0].GetPort(), 2001);
    ResetFolders();
}

TEST_F(ConfigOnlyTest, DevicePathsMatchWithoutCaseAndMissingFoldersAreMade) {
    // The folder exists on the device in another case: it is used, not doubled.
    std::filesystem::create_directories(root_ / "PROGRAM FILES" / "orvade client");
    // Config\Site does not exist yet. The copy must create it under the existing upper-case and
    // lower-case folders rather than beside them.
    Installed(kClientKey, u"\\Program Files\\Orvade Client\\Config\\Site");
    Product("OrvadeConfig.cfg", "");
    Product("Ravelcore.cfg", "[Ravelcore]\r\n");
    // The product file name is upper case here, yet the device copy is written as hosts.cfg.
    Product("HOSTS.CFG", kHosts);
    EXPECT_TRUE(Model().OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{"Updates successfully installed."});
    EXPECT_EQ(Get("\\PROGRAM FILES\\orvade client\\Config\\Site\\Ravelcore.cfg"), "[Ravelcore]\r\n");
    EXPECT_EQ(Get("\\PROGRAM FILES\\orvade client\\Config\\Site\\hosts.cfg"), kHosts);
    // No second folder was created with the registry's own case.
    EXPECT_FALSE(std::filesystem::exists(root_ / "Program Files"));
    // A folder without its leading backslash, with '/' between its names.
    Installed(kClientKey, u"Site/Other");
    // model_ is the instance Model() built above. A relative folder resolves from the device root,
    // and '/' acts as a separator, so the file lands in \Site\Other.
    EXPECT_TRUE(model_->OnConfigOnly());
    EXPECT_EQ(Get("\\Site\\Other\\hosts.cfg"), kHosts);
}

TEST_F(ConfigOnlyTest, AFailedFileIsListedWithTheAbsentOnesAndTheOldFileStays) {
    Installed(kClientKey, u"\\Program Files\\Orvade Client");
    Product("OrvadeConfig.cfg", "");
    Product("Ravelcore.cfg", "new settings");
    // A folder where the file should go: the copy cannot take its name.
    std::filesystem::create_directories(Host("\\Program Files\\Orvade Client\\Ravelcore.cfg"));
    EXPECT_FALSE(Model().OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{"Failed to update:\n   Client Configuration\n   Host Configuration\n"});
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\Program Files\\Orvade Client\\Ravelcore.cfg")));
    // The copy's temporary name, the target plus ".~tmp", is removed after the failure.
    EXPECT_FALSE(HostExists("\\Program Files\\Orvade Client\\Ravelcore.cfg.~tmp"));
}

TEST_F(ConfigOnlyTest, AFileThatCannotBeReadFailsWithItsReason) {
    Installed(kClientKey, u"\\Orvade");
    Product("OrvadeConfig.cfg", "");
    Product("Ravelcore.cfg", "settings");
    Product("hosts.cfg", kHosts);
    // Mode 0 clears every permission bit. A process with administrator capabilities could still
    // read the file, hence the child below.
    chmod((product_ / "Ravelcore.cfg").c_str(), 0);
    // In a child without the administrator's right to read any file, as a
    // user would run it.
    auto asAUser = [this] {
        // Version 3 of the capability interface uses two data words. Pid 0 names the calling
        // thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        syscall(SYS_capget, &header, caps);
        // Only the effective set loses these two capabilities. Both are numbered below 32, so they
        // sit in caps[0].
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header, caps);
        const bool ok = Model().OnConfigOnly();
        // Prints the first box text in brackets, then "hosts" if hosts.cfg still reached the
        // device. The pattern thereby checks that the readable file was copied despite the
        // failure.
        std::fprintf(stderr, "[%s]%s", box_.Take().at(0).c_str(), HostExists("\\Orvade\\hosts.cfg") ? "hosts" : "");
        // At once: the child leaves the parent's state to the parent.
        std::_Exit(ok ? 1 : 0);
    };
    // EXPECT_EXIT runs the lambda in a child process, and exit code 0 means OnConfigOnly returned
    // false. The pattern escapes brackets and parentheses and expects the file name and the
    // system's reason in the message.
    EXPECT_EXIT(asAUser(),
        ::testing::ExitedWithCode(0),
        "\\[Failed to update:\n   Client Configuration \\(Ravelcore.cfg: Permission denied\\)\n\\]hosts");
}

TEST_F(ConfigOnlyTest, AnInterruptedCopyLeavesTheOldConfigurationWhole) {
    Installed(kClientKey, u"\\Program Files\\Orvade Client");
    Put("\\Program Files\\Orvade Client\\Ravelcore.cfg", "old settings");
    Product("OrvadeConfig.cfg", "");
    // 100000 bytes take several 32000-byte blocks, so progress is reported between blocks while
    // the file is still incomplete.
    Product("Ravelcore.cfg", std::string(100000, 's'));
    // The device goes away after the first block.
    progress_.onPercent = [](int percent) {
        // The first report is 0. The first one above it arrives after a block has gone, and
        // cutting the link then breaks the copy mid-file.
        if (percent > 0)
            CeRapiUninit();
    };
    EXPECT_FALSE(Model().OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{"Failed to update:\n   Client Configuration\n   Host Configuration\n"});
    // The partial copy never replaced the device file, which still holds its old content.
    EXPECT_EQ(Get("\\Program Files\\Orvade Client\\Ravelcore.cfg"), "old settings");
}

TEST_F(ConfigOnlyTest, BlocksOf32000BytesAndEmptyFiles) {
    Installed(kClientKey, u"\\Orvade");
    Product("OrvadeConfig.cfg", "");
    std::string block(32000, '\0');
    // Multiplying by 7 and truncating to char gives varied bytes, starting with '\0', so binary
    // content with embedded zeros must survive the copy.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    Product("Ravelcore.cfg", block);
    Product("hosts.cfg", "");
    // Exactly one full block: after the first 100, the empty read that ends the file reports 100
    // again. The empty hosts file goes from 0 straight to 100.
    EXPECT_TRUE(Model().OnConfigOnly());
    // One whole block, then the empty read that ends the file; the empty
    // file is whole at once.
    EXPECT_EQ(progress_.events, (Lines{"start Connecting...", "file Client Configuration", "0", "100", "100",
                                       "file Host Configuration", "0", "100", "hide"}));
    EXPECT_EQ(Get("\\Orvade\\Ravelcore.cfg"), block);
    // An empty product file still creates an empty device file.
    EXPECT_TRUE(HostExists("\\Orvade\\hosts.cfg"));
    EXPECT_EQ(Get("\\Orvade\\hosts.cfg"), "");
}

TEST_F(ConfigOnlyTest, RegistryFailuresAreShownUnderTheProductTitle) {
    Product("OrvadeConfig.cfg", "");
    Product("hosts.cfg", kHosts);
    // With no Installed call the key is missing. The box joins the fixed text with the system's
    // error text and is titled with the product name rather than Title().
    EXPECT_FALSE(Model().OnConfigOnly());
    EXPECT_EQ(box_.titles, Lines{"Quillmar Orvade Client"});
    EXPECT_EQ(box_.Take(), Lines{"Update failed.  Unable to open Product Registry Key.  Please verify that the "
                                 "product is installed on the device.\nThe system cannot find the file specified."});
    // The failure comes before any file step, so the dialog is started and hidden with nothing
    // between.
    EXPECT_EQ(progress_.events, (Lines{"start Connecting...", "hide"}));

    // The key now exists but holds no InstallDir value. This gives the second message, which has
    // no system text.
    ASSERT_TRUE(plat::registry::SetString(HKEY_LOCAL_MACHINE, kClientKey, u"Other", u"x"));
    EXPECT_FALSE(model_->OnConfigOnly());
    EXPECT_EQ(box_.titles, Lines{"Quillmar Orvade Client"});
    EXPECT_EQ(box_.Take(), Lines{"Update failed.  Unable to determine install directory.  Please verify that "
                                 "the product is installed on the device."});
    // Nothing was copied to the device root in place of the missing folder.
    EXPECT_FALSE(HostExists("\\hosts.cfg"));
}

TEST_F(ConfigOnlyTest, RegistryStringsAreAlwaysEndedInTheirBuffer) {
    Product("OrvadeConfig.cfg", "");
    Product("hosts.cfg", kHosts);
    // 130 characters, the whole 260-byte buffer, and no terminator.
    const std::u16string folder = u"\\" + std::u16string(129, u'd');
    HKEY key = nullptr;
    // The key is written directly so the value's byte count can leave out any terminator.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kClientKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.data()),
                            static_cast<DWORD>(folder.size() * 2)),
              ERROR_SUCCESS);
    // The value fills the whole buffer, yet it is still read as the full 130-character folder.
    EXPECT_TRUE(Model().OnConfigOnly());
    EXPECT_EQ(Get(plat::text::WideToUtf8(folder) + "\\hosts.cfg"), kHosts);
    // One more character does not fit: no install folder is known.
    const std::u16string longer = folder + u"e";
    ASSERT_EQ(RegSetValueEx(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(longer.data()),
                            static_cast<DWORD>(longer.size() * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Clears the earlier success box so the next Take sees only the new message.
    box_.Take();
    EXPECT_FALSE(model_->OnConfigOnly());
    EXPECT_EQ(box_.Take().at(0).rfind("Update failed.  Unable to determine install directory.", 0), 0u);
}

class ConnectionTest : public MevrantTest {};

TEST_F(ConnectionTest, WithoutADeviceEveryButtonEndsWithTheConnectionMessage) {
    // The [Install] section and the package give both application buttons work to do. Each still
    // stops at the connection.
    Product("OrvadeConfig.cfg",
            "[Install]\nInstallType=1\nInstallDir=App\nInstallApp=\\Windows\\setup\nCABFile=Quillmar.cab\n");
    Product("hosts.cfg", kHosts);
    Product("Quillmar.cab", "package");
    // Shared start of the timed-out message. The rest names why the device root could not be used.
    const std::string timedOut =
        "Update failed.  Rapi interface initialization timed out.  Please verify that the device is attached to "
        "the desktop.\nNo device answered in 150 ms: the device root ";
    // A device folder that is not there (not plugged in).
    plat::rapi::AttachDevice((root_ / "absent").string());
    mevrant::CMevrant& m = Model();
    // Shortens the connection wait to 150 ms, the figure quoted in the expected text.
    m.SetInitWait(150);
    EXPECT_FALSE(m.OnConfigOnly());
    EXPECT_FALSE(m.OnApplicationOnly());
    EXPECT_FALSE(m.OnApplicationAndConfig());
    // Each of the three buttons shows one box under the product title.
    EXPECT_EQ(box_.titles, Lines(3, Title()));
    EXPECT_EQ(box_.Take(), Lines(3, timedOut + "folder " + (root_ / "absent").string() + " does not exist."));
    // Each wait was shown, a slice at a time, and ended before its box.
    EXPECT_EQ(progress_.waits, (Lines{"waiting", "waited", "waiting", "waited", "waiting", "waited"}));
    // A file where the device folder should be.
    std::ofstream(root_ / "file") << "x";
    // A plain file in place of the device folder gives the "is not a folder." ending.
    plat::rapi::AttachDevice((root_ / "file").string());
    EXPECT_FALSE(m.OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{timedOut + (root_ / "file").string() + " is not a folder."});

    // No device named at all.
    plat::rapi::AttachDevice("");
    // With no device named, the failure comes at once, with no wait text in it.
    EXPECT_FALSE(m.OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{"Update failed.  Unable to initialize the rapi interface."});

    // A device whose registry is not one: it answers at once, so no wait
    // is shown.
    progress_.waits.clear();
    std::filesystem::create_directories(root_ / "broken" / "Windows");
    std::ofstream(root_ / "broken" / "Windows" / "Registry.db") << "not a database, not at all, not ever";
    plat::rapi::AttachDevice((root_ / "broken").string());
    EXPECT_FALSE(m.OnConfigOnly());
    EXPECT_EQ(box_.Take(), Lines{"Update failed.  Rapi interface initialization failed.  Please verify that the "
                                 "device is attached to the desktop."});
    // The failure precedes the progress dialog, so no events and no wait are recorded.
    EXPECT_TRUE(progress_.events.empty());
    EXPECT_TRUE(progress_.waits.empty());
    // InstallDir=App was never acted on.
    EXPECT_FALSE(std::filesystem::exists(root_ / "broken" / "App"));
}

TEST_F(ConnectionTest, ADeviceAttachedWhileWaitingIsConnected) {
    Installed(kClientKey, u"\\App");
    const std::filesystem::path later = root_ / "later";
    // The attached folder does not exist yet, so the model begins waiting for it.
    plat::rapi::AttachDevice(later.string());
    Product("OrvadeConfig.cfg", "");
    Product("hosts.cfg", kHosts);
    // Plugged in once the wait shows, not after a fixed time: a loaded
    // machine may take longer than any sleep to begin waiting.
    progress_.onWaiting = [later] { std::filesystem::create_directories(later); };
    mevrant::CMevrant& m = Model();
    // The product key is not on this device: the connection was made.
    EXPECT_FALSE(m.OnConfigOnly());
    // Failing on the registry key proves the connection itself succeeded.
    EXPECT_EQ(box_.Take().at(0).rfind("Update failed.  Unable to open Product Registry Key.", 0), 0u);
    // Exactly one wait was shown and ended.
    EXPECT_EQ(progress_.waits, (Lines{"waiting", "waited"}));
}

class InstallTest : public MevrantTest {
protected:
    // Writes the product configuration with an [Install] section made from the given lines, plus
    // the package the sections name.
    void Client(const std::string& install) {
        Product("OrvadeConfig.cfg", "title=Hosts,app=Zendril\n[Install]\n" + install);
        Product("Quillmar.cab", "the package");
    }
};

TEST_F(InstallTest, TheDeviceInstallCopiesThePackageAndStartsTheInstaller) {
    Client("InstallType=1\nInstallDir=Program Files\\Orvade Client\nInstallApp=\\Windows\\setup\n"
           "InstallAppArgs=/noui\nCABFile=Quillmar.cab\n");
    // Makes \Windows\setup a device program that records its arguments in \setup.log, which
    // AwaitDeviceFile reads back below.
    DeviceProgram("\\Windows\\setup", "setup.log");
    EXPECT_TRUE(Model().OnApplicationOnly());
    EXPECT_EQ(box_.titles, Lines{"Install Initiated"});
    EXPECT_EQ(box_.Take(), Lines{"Please check the device to see if additional steps are required to complete the "
                                 "install."});
    // The package goes into InstallDir, which gains a leading backslash on the device.
    EXPECT_EQ(Get("\\Program Files\\Orvade Client\\Quillmar.cab"), "the package");
    // The installer runs on its own, hence the wait. It received InstallAppArgs, then the
    // package's device path.
    EXPECT_EQ(AwaitDeviceFile("\\setup.log"), "/noui \\Program Files\\Orvade Client\\Quillmar.cab\n");
    // Only the package is copied and reported in this mode.
    EXPECT_EQ(progress_.events, (Lines{"start Connecting...", "file Orvade Application", "0", "100", "hide"}));
}

TEST_F(InstallTest, TheDevicesOwnInstallerIsThisMachinesInstallerOnTheDeviceRoot) {
    Client("InstallType=1\nInstallDir=Program Files\\Orvade Client\nInstallApp=\\Windows\\wceload.exe\n"
           "InstallAppArgs=/noui\nCABFile=Quillmar.cab\n");
    // A stand-in for the installer program, which records its words.
    const std::filesystem::path fake = root_.string() + "-installer";
    const std::filesystem::path log = root_.string() + "-installer.log";
    // The script writes to a ".part" file and renames it, so the polling loop never sees a
    // half-written log.
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.string() + ".part\"\nmv \"" + log.string() +
                               ".part\" \"" + log.string() + "\"\n";
    chmod(fake.c_str(), 0755);
    // The variable names the program the model runs for the device's own installer. It is unset
    // straight after so other tests are unaffected.
    setenv("ORVADE_INSTALLER", fake.c_str(), 1);
    EXPECT_TRUE(Model().OnApplicationOnly());
    unsetenv("ORVADE_INSTALLER");
    EXPECT_EQ(box_.Take(), Lines{"Please check the device to see if additional steps are required to complete the "
                                 "install."});
    // The script runs separately, so the log is polled for up to 30 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(log) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(log);
    std::stringstream words;
    words << in.rdbuf();
    // Each word is followed by '|': the device root, the device install folder, then the package's
    // path on this machine.
    EXPECT_EQ(words.str(), "--device-root|" + root_.string() + "|--folder|\\Program Files\\Orvade Client|" +
                               root_.string() + "/Program Files/Orvade Client/Quillmar.cab|");
    // Both files lie beside the device root, not inside it, so the test removes them itself.
    std::filesystem::remove(fake);
    std::filesystem::remove(log);
}

TEST_F(InstallTest, InstallFailures) {
    const std::string install = "InstallType=1\nInstallDir=App\nInstallApp=\\Windows\\setup\nCABFile=Quillmar.cab\n";
    Client(install);
    // No program at \Windows\setup. The box is titled with the installer's device path.
    EXPECT_FALSE(Model().OnApplicationOnly());
    EXPECT_EQ(box_.titles, Lines{"\\Windows\\setup"});
    EXPECT_EQ(box_.Take(), Lines{"Install Failed.\nThe install app was not found."});

    // There, but not a program.
    Put("\\Windows\\setup", "not a program");
    // The file exists but cannot run. The package was already copied, so the copy comes before the
    // start attempt.
    EXPECT_FALSE(model_->OnApplicationOnly());
    EXPECT_EQ(box_.titles, Lines{"\\Windows\\setup"});
    EXPECT_EQ(box_.Take(), Lines{"Install failed.\nUnable to spawn the install app on the device."});
    EXPECT_EQ(Get("\\App\\Quillmar.cab"), "the package");

    // No package in the product folder: nothing to install.
    DeviceProgram("\\Windows\\setup", "setup.log");
    std::filesystem::remove(product_ / "Quillmar.cab");
    // Without the package the copy fails, under its own title.
    EXPECT_FALSE(model_->OnApplicationOnly());
    EXPECT_EQ(box_.titles, Lines{"Install Failed."});
    EXPECT_EQ(box_.Take(), Lines{"Unable to copy CAB file to device."});
    // The connection is dropped after a failure too.
    EXPECT_FALSE(model_->Connected());
}

TEST_F(InstallTest, ApplicationAndConfigInstallsThenCopiesTheConfiguration) {
    Client("InstallType=1\nInstallDir=Orvade\nInstallApp=\\Windows\\setup\nCABFile=Quillmar.cab\n");
    DeviceProgram("\\Windows\\setup", "setup.log");
    // What the installation hooks write on the device.
    Installed(kClientKey, u"\\Orvade");
    Product("hosts.cfg", kHosts);
    // Two boxes in order: the install notice, then the configuration result.
    EXPECT_TRUE(Model().OnApplicationAndConfig());
    EXPECT_EQ(box_.Take(), (Lines{"Please check the device to see if additional steps are required to complete "
                                  "the install.",
                                  "Updates successfully installed."}));
    // Without InstallAppArgs the installer gets only the package path.
    EXPECT_EQ(AwaitDeviceFile("\\setup.log"), "\\Orvade\\Quillmar.cab\n");
    EXPECT_EQ(Get("\\Orvade\\hosts.cfg"), kHosts);
}

TEST_F(InstallTest, TheAgentsPackageGoesBelowCabDirAndItsMonitorIsTold) {
    // A different product configuration file. CABDir adds a subfolder below InstallDir for the
    // package.
    Product("TavrineConfig.cfg", "[Install]\nInstallType=1\nInstallDir=Agent\nInstallApp=\\Windows\\setup\n"
                                 "CABFile=Agent.cab\nCABDir=Packages\\New\n");
    Product("Agent.cab", "agent package");
    DeviceProgram("\\Windows\\setup", "setup.log");
    EXPECT_TRUE(Model().OnApplicationOnly());
    EXPECT_EQ(Get("\\Agent\\Packages\\New\\Agent.cab"), "agent package");
    EXPECT_EQ(AwaitDeviceFile("\\setup.log"), "\\Agent\\Packages\\New\\Agent.cab\n");

    // Its configuration goes to its work folder; the monitor is told.
    box_.Take();
    Installed(u"Software\\Quillmar\\Nivalorum", u"\\Agent");
    // Device program at the agent's folder that records its arguments in \monitor.log.
    DeviceProgram("\\Agent\\Monitor.exe", "monitor.log");
    Product("NivCfg.dat", "cfg");
    Product("Nivalorum.alk", "links");
    // This product's files go to the Work folder under its install folder.
    EXPECT_TRUE(model_->OnConfigOnly());
    EXPECT_EQ(box_.titles, Lines{Title()});
    EXPECT_EQ(box_.Take(), Lines{"Updates successfully installed."});
    EXPECT_EQ(Get("\\Agent\\Work\\NivCfg.dat"), "cfg");
    EXPECT_EQ(Get("\\Agent\\Work\\Nivalorum.alk"), "links");
    // Once its files are copied, the monitor is started with "/update".
    EXPECT_EQ(AwaitDeviceFile("\\monitor.log"), "/update\n");
}

TEST_F(InstallTest, TheTerminalEmulationKeepsASecondCopyInFlashDir) {
    Product("TelnetConfig.cfg", "");
    Product("TMHosts.cfg", "hosts");
    Installed(u"Software\\Quillmar\\Termelle", u"\\Termelle");
    // A FlashDir value adds a second destination, and the file is written to both folders.
    ASSERT_TRUE(plat::registry::SetString(HKEY_LOCAL_MACHINE, u"Software\\Quillmar\\Termelle", u"FlashDir",
                                          u"\\Flash\\Termelle"));
    EXPECT_TRUE(Model().OnConfigOnly());
    EXPECT_EQ(Get("\\Termelle\\TMHosts.cfg"), "hosts");
    EXPECT_EQ(Get("\\Flash\\Termelle\\TMHosts.cfg"), "hosts");
}

TEST_F(InstallTest, TheDesktopApplicationManagerTakesEachIniFile) {
    // InstallType=0 hands the install to the desktop application manager instead of the device.
    Client("InstallType=0\n");
    Product("Client.ini", "");
    Product("Extras.INI", "");
    const std::string log = (product_ / "appmgr.log").string();
    // The script appends its argument count and first argument once per run.
    Product("appmgr.sh", "#!/bin/sh\necho \"$#:$1\" >> \"" + log + "\"\n");
    chmod((product_ / "appmgr.sh").c_str(), 0755);
    const std::string registry = (root_ / "DesktopRegistry.ini").string();
    mevrant::CMevrant& m = Model();
    // The registry file does not exist yet, so the first attempt fails with the system text and
    // the file's path.
    m.SetDesktopRegistry(registry);
    EXPECT_FALSE(m.OnApplicationOnly());
    EXPECT_EQ(box_.titles, Lines{"Error"});
    EXPECT_EQ(box_.Take(), Lines{"The system cannot find the file specified.\nNo desktop application manager "
                                 "(CEAppMgr.exe) is named in the desktop registry " + registry + "."});

    std::ofstream(registry) << (
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe]\r\n"
            "@=\"" + (product_ / "appmgr.sh").string() + "\"\r\n");
    EXPECT_TRUE(m.OnApplicationOnly());
    // A successful desktop install shows no box.
    EXPECT_TRUE(box_.Take().empty());
    std::ifstream in(log);
    std::stringstream runs;
    runs << in.rdbuf();
    // One run per ini file, matched in either case, each given only the bare file name.
    EXPECT_EQ(runs.str(), "1:Client.ini\n1:Extras.INI\n");
}

}  // namespace
