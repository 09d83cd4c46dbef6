/*
 * Copies a product's files from a desktop folder to a device connected through RAPI, and starts
 * installers on the device or on the desktop. Load reads the product configuration. UpdateDevice
 * connects if needed, resolves the device folders, and copies each file present in the folder
 * through CopyFile. CopyFile writes each file under a temporary name and moves it into place only
 * when it is whole. InstallProduct sets m_installMode for one UpdateDevice call, so that only the
 * package is copied, then passes m_packageTarget, recorded by CopyFile, to the device installer.
 * DesktopInstall and Launch run desktop programs with posix_spawn.
 */
#include "mevrant/Mevrant.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "deskcommon/FileLookup.h"
#include "deskcommon/Messages.h"
#include "inifile/IniFile.h"
#include "platform/Rapi.h"
#include "platform/Text.h"

// Passed to posix_spawn, so every spawned program inherits this process's environment.
extern char** environ;

namespace mevrant {

using deskcommon::FromAnsi;

namespace {

// m_progress starts out pointing at this object, so progress calls on a fresh object do nothing.
class NoProgress : public IDeployProgress {
public:
    void Start(const std::u16string&) override {}
    void File(const std::u16string&) override {}
    void Percent(int) override {}
    void Hide() override {}
} g_noProgress;

// Registry values are read into buffers of this many bytes.
constexpr DWORD kValueBytes = 260;

// A string value of the device registry, read into a fixed buffer and
// always ended: a value without its terminator, or one that fills the
// buffer, is cut at the buffer's end, never read past it. False when it is
// missing, of another type, or longer than the buffer.
bool ReadDeviceString(HKEY key, const char16_t* name, std::u16string& out) {
    // The extra element leaves room for a terminator even when the value fills all 260 bytes,
    // which is 130 characters.
    char16_t buffer[kValueBytes / 2 + 1] = {};
    DWORD type = 0, size = kValueBytes;
    if (CeRegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The size is in bytes. A 10-byte value (four characters and a terminator) puts the end at
    // index 5; a 260-byte value puts it at index 130, the extra element. The min keeps a larger
    // reported size inside the buffer.
    buffer[std::min<DWORD>(size, kValueBytes) / 2] = u'\0';
    out = buffer;
    return true;
}

// A device path from its parts: '/' is a separator on the device too.
std::u16string Join(std::initializer_list<std::u16string> parts) {
    std::u16string path;
    for (const std::u16string& p : parts) {
        // A separator goes before every part except a first part that is empty or already starts
        // with one. For example, {"", "x"} gives "\x", and {"\Flash", "App"} gives "\Flash\App". A
        // later part that starts with a separator gives a doubled one, which
        // CreateDeviceDirectories skips.
        if (!path.empty() || (!p.empty() && p[0] != u'\\' && p[0] != u'/'))
            path += u'\\';
        path += p;
    }
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

std::string DesktopPath(std::string path) {
    // The reverse of Join's conversion: backslashes from the configuration become '/' for desktop
    // paths.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The index must be below 32, so a product has at most 31 files plus its package.
uint32_t Bit(size_t index) {
    return uint32_t{1} << index;
}

// A copy target: written under a temporary name beside it, which takes the
// target's name only once the file is whole.
struct Target {
    std::u16string path, temp;
    HANDLE handle = INVALID_HANDLE_VALUE;

    bool Create() {
        // For example, "\App\x.cfg" is written first as "\App\x.cfg.~tmp".
        temp = path + u".~tmp";
        // CREATE_ALWAYS empties a temporary file left behind by an earlier copy.
        handle = CeCreateFile(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    bool Write(const char* data, DWORD size) {
        DWORD written = 0;
        // A short write counts as a failure.
        return CeWriteFile(handle, data, size, &written, nullptr) && written == size;
    }
    // Closes the file; a whole one replaces the target, any other is removed.
    bool Finish(bool whole) {
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        // The handle is closed even when the copy failed; a failed close makes the copy not whole.
        whole = CeCloseHandle(handle) && whole;
        handle = INVALID_HANDLE_VALUE;
        // The move happens only when the data and the close both succeeded, and it replaces an
        // existing target.
        whole = whole && CeMoveFileEx(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!whole)
            CeDeleteFile(temp.c_str());
        return whole;
    }
};

}  // namespace

int Progress(uint64_t written, uint64_t size) {
    // An empty file, or a count at or past the size, reads as 100. Otherwise the result rounds
    // down: 300 of 1200 bytes gives 25.
    if (size == 0 || written >= size)
        return 100;
    return static_cast<int>(written * 100 / size);
}

std::string MissingDevice(const std::string& root) {
    struct stat st{};
    // An empty result means the root exists and is a folder.
    if (stat(root.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : "the device root " + root + " is not a folder";
    if (errno == ENOENT)
        return "the device root folder " + root + " does not exist";
    // Other stat failures give the system's text for errno.
    return "the device root " + root + ": " + std::strerror(errno);
}

std::string DefaultDesktopRegistry() {
    // Chosen in this order: ORVADE_DESKTOP_REGISTRY, then $XDG_CONFIG_HOME, then $HOME/.config,
    // then a relative .config. For example, HOME=/home/me gives
    // /home/me/.config/orvade/DesktopRegistry.ini.
    if (const char* named = std::getenv("ORVADE_DESKTOP_REGISTRY"); named && *named)
        return named;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = ".config";
    return config + "/orvade/DesktopRegistry.ini";
}

bool ReadDesktopAppPath(const std::string& registryFile, std::string& path, DWORD& error) {
    // Preset so that a file that loads but has no usable value reports not found.
    error = ERROR_FILE_NOT_FOUND;
    inifile::IniFile* ini = inifile::IniLoad(registryFile.c_str(), 2, "");
    if (!ini) {
        // A failed load reports access denied for EACCES and not found for any other errno.
        error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        return false;
    }
    char value[1024] = {};
    const char* found = inifile::IniGetValue(
        ini, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe", "@", 0,
        value, sizeof value);
    inifile::IniClose(ini);
    std::string_view text = found ? std::string_view(value) : std::string_view();
    // One pair of surrounding quotes is removed. A lone quote character is not a pair and stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text.empty())
        return false;
    path.assign(text);
    return true;
}

std::u16string SystemErrorText(DWORD error) {
    // Only the two codes that ReadDesktopAppPath reports have fixed texts; others give their
    // number.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return u"The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
        return u"Access is denied.";
    default:
        return plat::text::Utf8ToWide("Unknown error " + std::to_string(error) + ".");
    }
}

bool RunDesktopProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    // argv points into `words`, so words must outlive the posix_spawn call. The program path is
    // also argv[0].
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A nonzero error means no child was started, so there is nothing to wait for.
    if (error != 0)
        return false;
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program the system could not run ends at once with 127.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    // Options are reset first, so a failed parse leaves no stale values.
    options = {};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "/?") {
            options.help = true;
        } else if (a == "--device-root" && i + 1 < args.size() && !args[i + 1].empty()) {
            options.deviceRoot = args[++i];
        } else if (a.rfind("--device-root=", 0) == 0 && a.size() > 14) {
            options.deviceRoot = a.substr(14);
        } else {
            error = a == "--device-root" || a == "--device-root=" ? "--device-root needs a folder"
                                                                 : "unknown argument: " + a;
            return false;
        }
    }
    return true;
}

bool CreateDeviceDirectories(const std::u16string& path) {
    const size_t first = path.find_first_of(u"\\/");
    if (first == std::u16string::npos)
        return true;
    // Every folder above the last component is created; the text after the last separator is the
    // file name and is never created. For "\Program Files\App\x.cfg" the stops are at 14 and 18,
    // making "\Program Files" and "\Program Files\App". The text before the first separator is
    // never created either.
    for (size_t at = path.find_first_of(u"\\/", first + 1); at != std::u16string::npos;
         at = path.find_first_of(u"\\/", at + 1)) {
        const std::u16string folder = path.substr(0, at);
        if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/')
            continue;   // a repeated separator names no new folder
        // A path that already exists, with any attributes, is left alone; one failed creation
        // fails the whole call.
        if (CeGetFileAttributes(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CeCreateDirectory(folder.c_str(), nullptr))
            return false;
    }
    return true;
}

CMevrant::CMevrant(std::string folder) : m_folder(std::move(folder)), m_progress(&g_noProgress) {
    // The registry path is read from the environment once, at construction.
    m_desktopRegistry = DefaultDesktopRegistry();
}

CMevrant::~CMevrant() {
    if (m_connected)
        DisconnectDevice();
}

void CMevrant::Load() {
    // m_package starts as the kind's package name. UpdateDevice in install mode may replace it
    // with the configured package file.
    m_config = ReadProductConfig(m_folder);
    m_package = Kind(m_config.kind).package;
}

std::u16string CMevrant::Title() const {
    std::u16string title = FromAnsi(kTitle);
    std::string folder = m_folder;
    // Trailing slashes are dropped, keeping a lone "/". For example, "/data/app/" adds " - app",
    // while "/" adds nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash + 1 < folder.size())
        title += u" - " + deskcommon::FromPath(folder.substr(slash + 1));
    return title;
}

std::string CMevrant::WorkFolder(const LauncherEntry& entry) const {
    if (entry.workdir.empty())
        return m_folder;
    const std::string work = DesktopPath(entry.workdir);
    // An absolute work folder is used as is; a relative one is taken under the product folder.
    return work[0] == '/' ? work : m_folder + "/" + work;
}

std::string CMevrant::ProgramPath(const LauncherEntry& entry) const {
    const std::string app = DesktopPath(entry.app);
    // An absolute program path is used as is; a relative one is taken under the entry's work
    // folder.
    return deskcommon::FindFileNoCase(app[0] == '/' ? app : WorkFolder(entry) + "/" + app);
}

bool CMevrant::ProgramExists(const LauncherEntry& entry) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(ProgramPath(entry), ec);
}

bool CMevrant::Launch(size_t index) {
    if (index >= m_config.launchers.size())
        return false;
    const LauncherEntry& entry = m_config.launchers[index];
    std::vector<std::string> args;
    // The command line is passed as a single argument and is not split into words.
    if (!entry.cmdline.empty())
        args.push_back(entry.cmdline);
    return RunDesktopProgram(ProgramPath(entry), args, WorkFolder(entry));
}

void CMevrant::Message(const std::string& text, unsigned type, const std::u16string& caption) {
    deskcommon::Messages().Show(FromAnsi(text), type, caption);
}

bool CMevrant::ConnectDevice() {
    if (m_connected)
        return true;
    // hrRapiInit starts as E_FAIL, so it reads as failed until the initialisation reports a
    // result.
    RAPIINIT init{sizeof(RAPIINIT), nullptr, E_FAIL};
    if (CeRapiInitEx(&init) != S_OK) {
        Message(kInitFailed, MB_OK | MB_ICONEXCLAMATION, Title());
        return false;
    }
    // Waited for in slices: a device that is not there at once makes the
    // window show the wait, drawn between slices.
    DWORD result = WAIT_TIMEOUT, waited = 0;
    bool shown = false;
    for (;;) {
        // Each slice is the smaller of kInitSliceMs and the time left, so the last slice may be
        // shorter. A wait of 0 makes one zero-length slice. The progress shows Waiting after the
        // first slice that times out.
        const DWORD slice = std::min(kInitSliceMs, m_initWait - waited);
        result = plat::rapi::WaitForInit(&init, slice);
        waited += slice;
        if (result == WAIT_OBJECT_0 || waited >= m_initWait)
            break;
        m_progress->Waiting(true);
        shown = true;
    }
    // The wait indicator is turned off only if it was shown.
    if (shown)
        m_progress->Waiting(false);
    if (result != WAIT_OBJECT_0) {
        std::u16string text = FromAnsi(kInitTimedOut);
        const std::string root = plat::rapi::AttachedDevice();
        const std::string missing = MissingDevice(root);
        // For example, 5000 gives "5 seconds" and 2500 gives "2500 ms".
        const std::string time = m_initWait % 1000 == 0 ? std::to_string(m_initWait / 1000) + " seconds"
                                                        : std::to_string(m_initWait) + " ms";
        // The line about the device root is added only when MissingDevice found a problem with it.
        if (!missing.empty())
            text += u"\n" + deskcommon::FromPath("No device answered in " + time + ": " + missing + ".");
        deskcommon::Messages().Show(text, MB_OK | MB_ICONEXCLAMATION, Title());
        return false;
    }
    if (init.hrRapiInit != S_OK) {
        CeRapiGetError();
        Message(kInitResultFailed, MB_OK | MB_ICONEXCLAMATION, Title());
        return false;
    }
    // The device counts as connected only after both the wait and its result have succeeded.
    m_connected = true;
    return true;
}

void CMevrant::DisconnectDevice() {
    m_connected = false;
    CeRapiUninit();
}

struct CMevrant::Folders {
    std::u16string install, config, flashDir;
};

bool CMevrant::DeviceFolders(Folders& folders) {
    // Exactly one of the two branches below runs: the device registry is used outside install mode
    // or when installType is 0, and the install settings otherwise.
    const ProductKind& kind = Kind(m_config.kind);
    const InstallSettings& install = m_config.install;
    const std::u16string productTitle = FromAnsi(kind.title);
    if (!m_installMode || install.installType == 0) {
        HKEY key = nullptr;
        const LONG opened = CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, FromAnsi(kind.registryKey).c_str(), 0, KEY_READ, &key);
        if (opened != ERROR_SUCCESS) {
            // The progress display is hidden before each error box in this method.
            m_progress->Hide();
            // The device's reason below the message.
            deskcommon::Messages().Show(FromAnsi(kNoProductKey) + u"\n" + SystemErrorText(static_cast<DWORD>(opened)),
                                        MB_OK | MB_ICONEXCLAMATION, productTitle);
            return false;
        }
        std::u16string work;
        // Only InstallDir is required; WORK and FlashDir may be missing or empty.
        const bool haveInstall = ReadDeviceString(key, u"InstallDir", folders.install);
        ReadDeviceString(key, u"WORK", work);
        ReadDeviceString(key, u"FlashDir", folders.flashDir);
        CeRegCloseKey(key);
        if (!haveInstall || folders.install.empty()) {
            m_progress->Hide();
            Message(kNoInstallDir, MB_OK | MB_ICONEXCLAMATION, productTitle);
            return false;
        }
        // A folder given without its leading backslash or with '/' is still a device path.
        folders.install = Join({folders.install});
        if (!folders.flashDir.empty())
            folders.flashDir = Join({folders.flashDir});
        folders.config = folders.install;
        if (m_config.kind == 1)
            folders.config = work.empty() ? Join({folders.install, u"Work"}) : Join({work});
    }
    if (m_installMode && install.installType != 0) {
        const std::u16string flash = FromAnsi(install.flashDrive);
        const std::u16string installDir = FromAnsi(install.installDir);
        const std::u16string configDir = FromAnsi(install.configDir);
        folders.install = Join({flash, installDir});
        // An empty configDir with a flash drive puts the configuration in the install folder. For
        // example, flash "\Flash", installDir "App" and configDir "" give "\Flash\App" for both.
        folders.config = configDir.empty() && !flash.empty() ? folders.install : Join({flash, configDir});
    }
    return true;
}

bool CMevrant::CopyFile(size_t index, FILE* in, const Folders& folders, uint32_t& copied) {
    const ProductKind& kind = Kind(m_config.kind);
    // The index one past the product's files stands for the package.
    const bool package = index == kind.files.size();
    const std::u16string name = FromAnsi(package ? m_package : kind.files[index].first);
    const std::u16string display = FromAnsi(package ? kind.packageName : kind.files[index].second);

    Target targets[2];
    size_t count = 1;
    if (!package) {
        targets[0].path = Join({folders.config, name});
        // The terminal emulation keeps a second copy of its files.
        if (m_config.kind == 0 && !folders.flashDir.empty()) {
            targets[1].path = Join({folders.flashDir, name});
            count = 2;
        }
    } else if (m_config.kind == 1 && !m_config.install.cabDir.empty()) {
        const std::u16string cabDir = FromAnsi(m_config.install.cabDir);
        const std::u16string flash = FromAnsi(m_config.install.flashDrive);
        targets[0].path = flash.empty() ? Join({folders.install, cabDir, name}) : Join({flash, cabDir, name});
    } else {
        targets[0].path = Join({folders.install, name});
    }
    // Recorded before the copy, so that InstallProduct can pass the package's device path to the
    // installer.
    if (package)
        m_packageTarget = targets[0].path;

    // The first target's folders must be created. A failure for the second target drops only the
    // second copy.
    if (!CreateDeviceDirectories(targets[0].path))
        return false;
    if (count == 2 && !CreateDeviceDirectories(targets[1].path))
        count = 1;   // only the second copy is dropped
    // An old package is removed first: a device has little room for two.
    if (package && m_config.kind == 1)
        CeDeleteFile(targets[0].path.c_str());

    struct stat st{};
    // fstat supplies the size for the percentage and the modification time that is set on the
    // targets.
    if (fstat(fileno(in), &st) != 0)
        return false;
    bool whole = true;
    for (size_t t = 0; t < count; ++t)
        whole = whole && targets[t].Create();
    if (whole) {
        m_progress->File(display);
        m_progress->Percent(0);
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        uint64_t written = 0;
        std::vector<char> block(kBlockSize);
        for (;;) {
            const size_t got = std::fread(block.data(), 1, kBlockSize, in);
            for (size_t t = 0; t < count && got > 0; ++t)
                whole = whole && targets[t].Write(block.data(), static_cast<DWORD>(got));
            if (!whole)
                break;
            written += got;
            m_progress->Percent(Progress(written, size));
            // A file whose size is an exact multiple of kBlockSize ends on the following read,
            // which returns 0.
            if (got < kBlockSize) {
                // A short read ends the file: it is whole unless reading failed.
                whole = !std::ferror(in);
                const FILETIME time = plat::clock::UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
                // The targets get the desktop file's modification time.
                for (size_t t = 0; t < count && whole; ++t)
                    CeSetFileTime(targets[t].handle, nullptr, nullptr, &time);
                break;
            }
        }
    }
    for (size_t t = count; t-- > 0;)
        whole = targets[t].Finish(whole) && whole;
    if (whole)
        copied |= Bit(index);
    return whole;
}

bool CMevrant::UpdateDevice() {
    // The device is disconnected at the end only if this call connected it, so InstallProduct's
    // connection survives.
    const bool connectedHere = !m_connected;
    if (connectedHere && !ConnectDevice())
        return false;
    m_progress->Start(FromAnsi(kConnecting));
    Folders folders;
    if (!DeviceFolders(folders)) {
        if (connectedHere)
            DisconnectDevice();
        return false;
    }
    const ProductKind& kind = Kind(m_config.kind);
    // In install mode, the range holds only the package index.
    size_t first = 0, last = kind.files.size();   // [first, last)
    if (m_installMode) {
        first = kind.files.size();
        last = first + 1;
        if (!m_config.install.cabFile.empty())
            m_package = m_config.install.cabFile;
    }
    uint32_t attempted = 0, copied = 0;
    // Indexed by file number, with room for every index below `last`.
    std::vector<std::string> unreadable(last);   // why a present file could not be read
    for (size_t i = first; i < last; ++i) {
        const std::string name = i == kind.files.size() ? m_package : kind.files[i].first;
        const std::string source = deskcommon::FindFileNoCase(m_folder + "/" + name);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(source, ec))
            continue;   // absent from the folder: not attempted
        attempted |= Bit(i);
        // A file that is there but cannot be read fails: it was meant to go.
        std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(source.c_str(), "rb"), &std::fclose);
        if (!in) {
            unreadable[i] = name + ": " + std::strerror(errno);
            continue;
        }
        // CopyFile's result is not checked here; the copied bits are compared with the attempted
        // ones below.
        CopyFile(i, in.get(), folders, copied);
    }
    // In install mode a package missing from the folder is a failure: there
    // is nothing for the installer to install.
    const bool ok = copied == attempted && (!m_installMode || attempted != 0);
    std::string result = kUpdated;
    if (!ok) {
        result = kUpdateFailed;
        // The failure list names every file in the range that was not copied, including ones
        // missing from the folder.
        for (size_t i = first; i < last; ++i) {
            if (copied & Bit(i))
                continue;
            result += "   ";
            result += i == kind.files.size() ? kind.packageName : kind.files[i].second;
            if (!unreadable[i].empty())
                result += " (" + unreadable[i] + ")";
            result += "\n";
        }
    }
    m_progress->Hide();
    // In install mode there is no box here; InstallProduct reports the result.
    if (!m_installMode)
        Message(result, MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONEXCLAMATION), Title());
    if (m_config.kind == 1 && !m_installMode && ok) {
        // The agent takes its new configuration when told.
        const std::u16string monitor = Join({folders.install, u"Monitor.exe"});
        // The process handle is closed at once; the update does not wait for the program.
        PROCESS_INFORMATION info{};
        if (CeCreateProcess(monitor.c_str(), u"/update", nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                            &info))
            CeCloseHandle(info.hProcess);
    }
    if (connectedHere)
        DisconnectDevice();
    return ok;
}

bool CMevrant::InstallProduct() {
    const InstallSettings& install = m_config.install;
    // A device install needs installType 1 and all four fields set; anything else falls back to
    // the desktop install.
    if (install.installType != 1 || install.installDir.empty() || install.installApp.empty() ||
        install.cabFile.empty())
        return DesktopInstall();
    const std::u16string installApp = FromAnsi(install.installApp);
    if (!ConnectDevice())
        return false;
    // The installer is checked on the device before anything is copied.
    if (CeGetFileAttributes(installApp.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DisconnectDevice();
        Message(kNoInstallApp, MB_OK | MB_ICONEXCLAMATION, installApp);
        return false;
    }
    // Install mode lasts only for this call. It makes DeviceFolders use the install settings and
    // makes UpdateDevice copy only the package.
    m_installMode = true;
    // The device is already connected here, so UpdateDevice leaves the connection open.
    const bool copiedPackage = UpdateDevice();
    m_installMode = false;
    if (!copiedPackage) {
        DisconnectDevice();
        Message(kCabNotCopied, MB_OK | MB_ICONEXCLAMATION, FromAnsi(kInstallFailedCaption));
        return false;
    }
    // The installer is told where the package was put.
    std::u16string commandLine;
    if (!install.installAppArgs.empty())
        commandLine = FromAnsi(install.installAppArgs) + u" ";
    // For example, args "/q" and a package at "\Flash\Cab\App.cab" give: /q "\Flash\Cab\App.cab".
    commandLine += u"\"" + m_packageTarget + u"\"";
    PROCESS_INFORMATION info{};
    if (!CeCreateProcess(installApp.c_str(), commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         nullptr, &info)) {
        Message(kNoSpawn, MB_OK | MB_ICONEXCLAMATION, installApp);
        DisconnectDevice();
        return false;
    }
    // The installer is not waited for; success means it was started.
    CeCloseHandle(info.hProcess);
    Message(kInstallStarted, MB_OK | MB_ICONINFORMATION, FromAnsi(kInstallStartedCaption));
    DisconnectDevice();
    return true;
}

bool CMevrant::DesktopInstall() {
    std::string manager;
    DWORD error = 0;
    if (!ReadDesktopAppPath(m_desktopRegistry, manager, error)) {
        // The system's text alone names no file: say which one was read.
        deskcommon::Messages().Show(SystemErrorText(error) + u"\n" +
                                        plat::text::Utf8ToWide("No desktop application manager (CEAppMgr.exe) is named "
                                                               "in the desktop registry " + m_desktopRegistry + "."),
                                    MB_OK | MB_ICONINFORMATION, u"Error");
        return false;
    }
    // The manager runs once for each .ini file in the product folder. Each run's result is
    // ignored, so the method returns true once the manager was found.
    for (const std::string& ini : MatchingFiles(m_folder, "*.ini"))
        RunDesktopProgram(DesktopPath(manager), {ini}, m_folder);
    return true;
}

}  // namespace mevrant
