/*
 * Exercises a Windows-style registry API whose data lives in a SQLite database under the device
 * root, calling it both through the Reg* functions and through the plat::registry helpers. The
 * tests cover value types and size rules, case-insensitive names that keep their first case,
 * enumeration while the key changes, deleting whole trees, and writes skipped when nothing
 * differs. They also cover syncing of the log, all-or-nothing registrations, changes made by
 * forked processes, refusal of a foreign schema, and two concurrent writers. This program's own
 * fsync and fdatasync shadow the C library's, so every sync in the process counts syncs of the
 * "-wal" file in g_logSyncs before calling the real function.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "tests/core/support/DeviceRoot.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace {

// Syncs of the registry's log by this program.
std::atomic<int> g_logSyncs{0};

// Maps the descriptor to its path through the /proc/self/fd symlink. readlink does not add a
// terminator, so only the n bytes it returned are compared. A failed readlink returns -1, and n >
// 4 requires a name longer than the "-wal" suffix itself.
void CountLogSync(int fd) {
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    if (n > 4 && std::string_view(path, size_t(n)).ends_with("-wal")) ++g_logSyncs;
}

}  // namespace

// Every sync of the program passes here first, SQLite's included.
extern "C" int fsync(int fd) {
    // Looked up once, on the first call. RTLD_NEXT skips this definition and finds the next one in
    // lookup order, so the call goes to the C library instead of back into this wrapper.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    // The sync is counted before it runs, so a sync that then fails is still counted.
    CountLogSync(fd);
    return real(fd);
}
// A sync made through fdatasync is counted in the same way as one made through fsync.
extern "C" int fdatasync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    CountLogSync(fd);
    return real(fd);
}

namespace {

// Fixture on DeviceRootTest; its helpers turn enumeration calls into vectors of names so whole
// orders can be compared.
class RegistryTest : public DeviceRootTest {
protected:
    // Creates the key, or opens it if it exists, under HKEY_LOCAL_MACHINE. A failure is recorded
    // as a test failure but does not stop the test, and the call then returns nullptr.
    HKEY Create(const char16_t* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
        return key;
    }
    // Names by index until the enumeration ends.
    template <typename Enum>
    static std::vector<std::u16string> Names(Enum enumerate) {
        std::vector<std::u16string> names;
        char16_t name[64];
        DWORD length = 64;
        // The call overwrites length with the name's length, so it is reset to 64 before each
        // index. The loop ends at the first result other than ERROR_SUCCESS, whether that is the
        // end of the entries or a name too long for the buffer.
        for (DWORD i = 0; enumerate(i, name, &length) == ERROR_SUCCESS; ++i, length = 64) names.emplace_back(name, length);
        return names;
    }
    static std::vector<std::u16string> SubKeys(HKEY key) {
        // The trailing nullptrs ask only for the name, without class or time.
        return Names([key](DWORD i, char16_t* name, DWORD* length) {
            return RegEnumKeyEx(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }
    static std::vector<std::u16string> ValueNames(HKEY key) {
        // The trailing nullptrs ask only for the name, without type or data.
        return Names([key](DWORD i, char16_t* name, DWORD* length) {
            return RegEnumValue(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }
};

TEST_F(RegistryTest, TypesRoundTripWithWindowsSizeRules) {
    HKEY key = Create(u"Software\\Test");
    // The accented characters check that text outside ASCII survives as UTF-16.
    const std::u16string text = u"Orvade \u00e9t\u00e9";
    ASSERT_TRUE(plat::registry::SetString(key, nullptr, u"Text", text));
    ASSERT_TRUE(plat::registry::SetDword(key, nullptr, u"Number", 0xDEADBEEF));
    // Zero bytes at both ends check that binary data is kept byte for byte and not cut like a
    // string.
    const uint8_t binary[] = {0, 1, 2, 0xFF, 0};
    ASSERT_EQ(RegSetValueEx(key, u"Bytes", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    const std::vector<uint8_t> multi = plat::registry::MultiString({u"one", u"two"});
    ASSERT_EQ(RegSetValueEx(key, u"List", 0, REG_MULTI_SZ, multi.data(), DWORD(multi.size())), ERROR_SUCCESS);
    // A null name sets the key's default value. The 4 bytes are u"d" with its terminator: two
    // char16_t units.
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u"d"), 4), ERROR_SUCCESS);
    // A DWORD is four bytes.
    EXPECT_EQ(RegSetValueEx(key, u"Bad", 0, REG_DWORD, binary, 3), ERROR_INVALID_PARAMETER);

    std::u16string readText;
    // The root plus a subpath is matched without regard to case, and so is the value name.
    EXPECT_TRUE(plat::registry::GetString(HKEY_LOCAL_MACHINE, u"software\\TEST", u"text", &readText));
    EXPECT_EQ(readText, text);
    DWORD number = 0;
    EXPECT_TRUE(plat::registry::GetDword(key, nullptr, u"NUMBER", &number));
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_FALSE(plat::registry::GetDword(key, nullptr, u"Text", &number));  // wrong type
    // An empty subpath means the key itself, and an empty value name reaches the default value
    // that was set with a null name.
    EXPECT_TRUE(plat::registry::GetString(key, u"", u"", &readText));
    EXPECT_EQ(readText, u"d");

    DWORD type = 0, size = 0;
    // A null data buffer asks only for the type and size: 5 bytes.
    EXPECT_EQ(RegQueryValueEx(key, u"Bytes", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, sizeof binary);
    uint8_t small[2];
    size = sizeof small;
    // A 2-byte buffer is too small. The call fails with ERROR_MORE_DATA and still reports the 5
    // bytes needed.
    EXPECT_EQ(RegQueryValueEx(key, u"Bytes", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof binary);
    uint8_t back[8] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueEx(key, u"Bytes", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(back, binary, sizeof binary), 0);

    uint8_t listBytes[64];
    size = sizeof listBytes;
    EXPECT_EQ(RegQueryValueEx(key, u"List", nullptr, &type, listBytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // The REG_MULTI_SZ bytes split back into the two strings given to MultiString.
    EXPECT_EQ(plat::registry::SplitMultiString(listBytes, size), (std::vector<std::u16string>{u"one", u"two"}));

    EXPECT_EQ(RegQueryValueEx(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Deleting is case-insensitive too. The second delete finds nothing left.
    EXPECT_EQ(RegDeleteValue(key, u"bytes"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, u"Bytes"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesKeepTheirCaseAndEnumerateInStableOrder) {
    HKEY key = Create(u"Software\\Order");
    // The keys are made out of order and in mixed case.
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Delta"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyEx(key, name, 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    DWORD disposition = 0;
    HKEY again = nullptr;
    // "ALPHA" matches "Alpha", so the existing key is opened and no second key is made.
    ASSERT_EQ(RegCreateKeyEx(key, u"ALPHA", 0, nullptr, 0, 0, nullptr, &again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
    // Keys by name, whatever their case; values in the order first set.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"Alpha", u"beta", u"Delta", u"gamma"}));
    // Set in the order z, A, m, and left out of alphabetical order on purpose.
    for (const char16_t* name : {u"z", u"A", u"m"}) plat::registry::SetDword(key, nullptr, name, 1);
    plat::registry::SetDword(key, nullptr, u"Z", 2);  // set again: keeps its place and its case
    // "Z" updated "z" in place; the name keeps its first spelling.
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"z", u"A", u"m"}));
    // Read at once: the same order, names and read.
    std::vector<plat::registry::Value> read;
    // The path's case differs from the stored one. Each Value carries the name, the type and the
    // raw bytes.
    ASSERT_EQ(plat::registry::ReadValues(HKEY_LOCAL_MACHINE, u"software\\order", &read), ERROR_SUCCESS);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, u"z");
    EXPECT_EQ(read[0].type, REG_DWORD);
    // The second set, of 2, is what is read, as four little-endian bytes.
    EXPECT_EQ(read[0].data, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(read[2].name, u"m");
    // Looked up under the open key. A missing subkey leaves the vector empty even though it held 3
    // entries before.
    EXPECT_EQ(plat::registry::ReadValues(key, u"NoSuchKey", &read), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(read.empty());

    DWORD subKeys = 0, values = 0, longest = 0;
    // Three output arguments: subkeys, longest subkey name and value count. The longest names are
    // five characters: "Alpha", "Delta" and "gamma".
    EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &longest, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longest, 5u);
    char16_t tiny[3];
    DWORD length = 3;
    // "Alpha" needs five characters, and the buffer holds three.
    EXPECT_EQ(RegEnumKeyEx(key, 0, tiny, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 3;
    // Index 4 is one past the four subkeys.
    EXPECT_EQ(RegEnumKeyEx(key, 4, tiny, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

// Index after index, with changes between the steps: each answer is the
// entry at that index as the key stands at that call, whether this process
// or another one changed it.
TEST_F(RegistryTest, EachIndexOfAnEnumerationIsOfTheKeyAsItStandsThen) {
    HKEY key = Create(u"Software\\Walk");
    // Each subkey handle is closed at once; only the names matter here.
    for (const char16_t* name : {u"b", u"d", u"f"}) RegCloseKey(Create((std::u16string(u"Software\\Walk\\") + name).c_str()));
    for (const char16_t* name : {u"v1", u"v2", u"v3", u"v4"}) plat::registry::SetDword(key, nullptr, name, 1);
    // The child runs work and leaves through _exit, which skips the exit handlers and gtest's
    // teardown. The result is true only if the child exited normally with status 0.
    const auto inChild = [](auto work) {
        const pid_t child = fork();
        if (child == 0) _exit(work() ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Enumerates a single index of the open key. Any failure gives "(none)", so the end of the
    // list can be compared as a string.
    const auto at = [key](DWORD index, bool value) {
        char16_t name[64];
        DWORD length = 64;
        const LONG error = value ? RegEnumValue(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                                 : RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        return error == ERROR_SUCCESS ? std::u16string(name, length) : std::u16string(u"(none)");
    };
    EXPECT_EQ(at(0, false), u"b");
    // "a" sorts before "b", so every later index moves up by one.
    RegCloseKey(Create(u"Software\\Walk\\a"));
    // Index 1 is now "b". The index is taken against the key as it is now, not as it was at index
    // 0.
    EXPECT_EQ(at(1, false), u"b");  // a, b, d, f
    // Another process adds "0", which sorts before "a", and this process's handle must see it at
    // once.
    ASSERT_TRUE(inChild([] {
        HKEY made = nullptr;
        return RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Walk\\0", 0, nullptr, 0, 0, nullptr, &made, nullptr) ==
               ERROR_SUCCESS;
    }));
    EXPECT_EQ(at(2, false), u"b");  // 0, a, b, d, f
    EXPECT_EQ(at(3, false), u"d");
    EXPECT_EQ(at(4, false), u"f");
    EXPECT_EQ(at(5, false), u"(none)");

    EXPECT_EQ(at(0, true), u"v1");
    // Deleting "v1" leaves v2, v3, v4 in the order they were first set.
    ASSERT_EQ(RegDeleteValue(key, u"v1"), ERROR_SUCCESS);
    EXPECT_EQ(at(1, true), u"v3");  // v2, v3, v4
    // Another process removes "v2" through its own handle.
    ASSERT_TRUE(inChild([] {
        HKEY walk = nullptr;
        return RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Walk", 0, 0, &walk) == ERROR_SUCCESS &&
               RegDeleteValue(walk, u"v2") == ERROR_SUCCESS;
    }));
    // Only two values remain, so index 2 is past the end.
    EXPECT_EQ(at(2, true), u"(none)");  // v3, v4
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"v3", u"v4"}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingAKeyDeletesItsTree) {
    HKEY top = Create(u"Software\\Tree");
    // Writing through the subpath A\B\C makes A, B and C as needed.
    plat::registry::SetDword(top, u"A\\B\\C", u"Deep", 1);
    plat::registry::SetDword(top, u"A", u"Shallow", 1);
    plat::registry::SetDword(top, u"Keep", u"Value", 7);
    HKEY deep = nullptr;
    // Opened by a lowercase path before the tree goes, so a handle to a deleted key can be tested.
    ASSERT_EQ(RegOpenKeyEx(top, u"a\\b\\c", 0, 0, &deep), ERROR_SUCCESS);

    // Deleting A removes B, C and the values beneath them; the sibling Keep stays.
    EXPECT_EQ(RegDeleteKey(top, u"A"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(top), (std::vector<std::u16string>{u"Keep"}));
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(top, u"A\\B", 0, 0, &gone), ERROR_FILE_NOT_FOUND);
    // A handle still open on a deleted key reports it.
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(deep, u"Deep", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_KEY_DELETED);
    // Creating the path again starts empty.
    EXPECT_FALSE(plat::registry::GetDword(top, u"A\\B\\C", u"Deep", &value));
    EXPECT_TRUE(plat::registry::GetDword(top, u"Keep", u"Value", &value));
    EXPECT_EQ(value, 7u);
    // The first delete already removed A.
    EXPECT_EQ(RegDeleteKey(top, u"A"), ERROR_FILE_NOT_FOUND);
    // An empty subkey means the key itself; deleting it through its own handle is refused.
    EXPECT_EQ(RegDeleteKey(top, u""), ERROR_ACCESS_DENIED);
    RegCloseKey(deep);
    RegCloseKey(top);
    // Once closed, the handle is no longer valid.
    EXPECT_EQ(RegCloseKey(top), ERROR_INVALID_HANDLE);
}

// Registrations set again at every start what the last one set: what is
// there already is not written again, and anything that differs is.
TEST_F(RegistryTest, SettingWhatIsThereWritesNothingAndEveryDifferenceIsWritten) {
    HKEY key = Create(u"Software\\Same");
    ASSERT_TRUE(plat::registry::SetString(key, nullptr, u"Path", u"a.dll"));
    const uint8_t one[] = {1, 0};
    ASSERT_EQ(RegSetValueEx(key, u"Bytes", 0, REG_BINARY, one, 2), ERROR_SUCCESS);
    // The log grows with every commit (nothing here is enough for a checkpoint).
    const auto logged = [&] { return std::filesystem::file_size(Host("\\Windows\\Registry.db-wal")); };
    const uintmax_t before = logged();
    // This matches the stored string, even though the path and the value name are spelled in a
    // different case.
    EXPECT_TRUE(plat::registry::SetString(HKEY_LOCAL_MACHINE, u"software\\SAME", u"PATH", u"a.dll"));
    // The same 2 bytes, with the value name in a different case.
    EXPECT_EQ(RegSetValueEx(key, u"bytes", 0, REG_BINARY, one, 2), ERROR_SUCCESS);
    HKEY again = nullptr;
    DWORD disposition = 0;
    // Opening a key that already exists must not write either.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Same", 0, nullptr, 0, 0, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
    EXPECT_EQ(logged(), before);
    // Neither rewrite replaced the case the names were first given.
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Path", u"Bytes"}));

    // 12 bytes: the five characters of "a.dll" plus the terminator, two bytes each.
    const std::vector<uint8_t> path(reinterpret_cast<const uint8_t*>(u"a.dll"),
                                    reinterpret_cast<const uint8_t*>(u"a.dll") + 12);
    // Each change differs from what is stored in exactly one way: bytes, type, length, no data at
    // all, or a new name.
    const struct {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> data;
    } changes[] = {
        {u"Path", REG_SZ, {'b', 0, 0, 0}},       // other bytes
        {u"Path", REG_EXPAND_SZ, {'b', 0, 0, 0}},  // the same bytes of another type
        {u"Bytes", REG_BINARY, {1}},             // the same bytes but the last
        {u"Bytes", REG_BINARY, {}},              // none
        {u"New", REG_SZ, path},                  // a value that was not there
    };
    // Each set must be read back with its type and exact bytes, including the zero-length case,
    // and must have grown the log.
    for (const auto& change : changes) {
        const uintmax_t was = logged();
        ASSERT_EQ(RegSetValueEx(key, change.name, 0, change.type, change.data.data(), DWORD(change.data.size())),
                  ERROR_SUCCESS);
        DWORD type = 0;
        // 16 bytes is enough, since the largest datum here is 12.
        uint8_t back[16];
        DWORD size = sizeof back;
        ASSERT_EQ(RegQueryValueEx(key, change.name, nullptr, &type, back, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, change.type);
        EXPECT_EQ(std::vector<uint8_t>(back, back + size), change.data);
        EXPECT_GT(logged(), was);
    }
    RegCloseKey(key);
}

// A registration is written whole wherever any of it differs, and checked
// before anything of it is written.
// A change the call reported done survives a power cut: the log is synced
// before the call returns, not at the next checkpoint.
TEST_F(RegistryTest, EveryAcknowledgedChangeIsOnDiskWhenTheCallReturns) {
    HKEY key = Create(u"Software\\Durable");
    ASSERT_TRUE(plat::registry::SetDword(key, nullptr, u"Kept", 1));
    struct Case {
        const char* what;
        std::function<bool()> change;
    };
    // The cases run in order and build on each other. "Name" is deleted after it is made, and the
    // Sub key is deleted after the registration makes it.
    const Case cases[] = {
        {"a value set", [&] { return plat::registry::SetDword(key, nullptr, u"Kept", 2); }},
        {"a new value", [&] { return plat::registry::SetString(key, nullptr, u"Name", u"x"); }},
        {"a value deleted", [&] { return RegDeleteValue(key, u"Name") == ERROR_SUCCESS; }},
        {"a registration",
         [] {
             return plat::registry::SetValues(HKEY_LOCAL_MACHINE,
                                              {plat::registry::StringSetting(u"Software\\Durable\\Sub", u"v")}) ==
                    ERROR_SUCCESS;
         }},
        {"a key deleted", [] { return RegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Durable\\Sub") == ERROR_SUCCESS; }},
    };
    // Each change must sync the log within the call itself.
    for (const Case& c : cases) {
        const int before = g_logSyncs;
        ASSERT_TRUE(c.change()) << c.what;
        EXPECT_GT(g_logSyncs, before) << c.what;
    }
    // Nothing changed, nothing written.
    const int before = g_logSyncs;
    // "Kept" already holds 2 from the first case, so the set must not sync.
    ASSERT_TRUE(plat::registry::SetDword(key, nullptr, u"Kept", 2));
    EXPECT_EQ(g_logSyncs, before);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ARegistrationIsMadeWholeAgainWhereAnyOfItDiffers) {
    using plat::registry::Setting;
    // The Control setting carries no value. whole() checks only that its key exists.
    const std::vector<Setting> registration = {
        plat::registry::StringSetting(u"CLSID\\{X}", u"Class"),
        plat::registry::StringSetting(u"CLSID\\{X}\\InprocServer32", u"a.dll"),
        Setting{u"CLSID\\{X}\\Control", u"", REG_NONE, {}, true},
        Setting{u"CLSID\\{X}", u"Flags", REG_DWORD, {1, 0, 0, 0}, false},
    };
    // True only if all four parts are present. A null name and an empty name both mean the default
    // value, and the path case varies.
    const auto whole = [] {
        std::u16string text;
        DWORD flags = 0;
        HKEY control = nullptr;
        bool ok = plat::registry::GetString(HKEY_CLASSES_ROOT, u"CLSID\\{X}", nullptr, &text) && text == u"Class";
        ok = ok && plat::registry::GetString(HKEY_CLASSES_ROOT, u"clsid\\{x}\\InprocServer32", u"", &text) &&
             text == u"a.dll";
        ok = ok && plat::registry::GetDword(HKEY_CLASSES_ROOT, u"CLSID\\{X}", u"Flags", &flags) && flags == 1;
        ok = ok && RegOpenKeyEx(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\Control", 0, 0, &control) == ERROR_SUCCESS;
        RegCloseKey(control);
        return ok;
    };
    ASSERT_EQ(plat::registry::SetValues(HKEY_CLASSES_ROOT, registration), ERROR_SUCCESS);
    EXPECT_TRUE(whole());
    // One part is changed and another removed, so two parts of the registration differ before it
    // is applied again.
    ASSERT_TRUE(plat::registry::SetString(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", nullptr, u"b.dll"));
    ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\Control"), ERROR_SUCCESS);
    // Both differences must be made right again, not just the first one found.
    ASSERT_EQ(plat::registry::SetValues(HKEY_CLASSES_ROOT, registration), ERROR_SUCCESS);
    EXPECT_TRUE(whole());
    // A number of other than four bytes: nothing of the registration is written.
    std::vector<Setting> bad = {plat::registry::StringSetting(u"CLSID\\{Y}", u"Other")};
    // A REG_DWORD of 1 byte, after a first setting that is valid on its own.
    bad.push_back(Setting{u"CLSID\\{Y}", u"Flags", REG_DWORD, {1}, false});
    EXPECT_EQ(plat::registry::SetValues(HKEY_CLASSES_ROOT, bad), ERROR_INVALID_PARAMETER);
    HKEY other = nullptr;
    // The valid first setting was not written either: the whole registration is checked before
    // anything of it is written.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, u"CLSID\\{Y}", 0, 0, &other), ERROR_FILE_NOT_FOUND);
}

// The look that finds nothing to write sees what another process committed.
TEST_F(RegistryTest, WhatAnotherProcessChangedIsReadAndSetBack) {
    const auto setPath = [](const char16_t* text) {
        return plat::registry::SetString(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server", u"Path", text);
    };
    ASSERT_TRUE(setPath(u"ours.dll"));
    const auto inChild = [](auto work) {
        const pid_t child = fork();
        if (child == 0) _exit(work() ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // The child sets a new path, deletes the key and makes it again, so the parent's last write no
    // longer matches what is stored.
    ASSERT_TRUE(inChild([&] {
        return setPath(u"theirs.dll") &&
               RegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server") == ERROR_SUCCESS && setPath(u"theirs.dll");
    }));
    std::u16string text;
    EXPECT_TRUE(plat::registry::GetString(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server", u"Path", &text));
    EXPECT_EQ(text, u"theirs.dll");
    // Setting "ours.dll" again must compare against what the child committed and write it. A child
    // then confirms the value.
    ASSERT_TRUE(setPath(u"ours.dll"));
    EXPECT_TRUE(inChild([] {
        std::u16string seen;
        return plat::registry::GetString(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server", u"Path", &seen) &&
               seen == u"ours.dll";
    }));
    // A key another process deleted is made again.
    ASSERT_TRUE(inChild([] { return RegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Class") == ERROR_SUCCESS; }));
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server", 0, nullptr, 0, 0, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    // The key must be reported as newly made, not as still there from before the child's delete.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_TRUE(inChild([] {
        HKEY made = nullptr;
        return RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Class\\Server", 0, 0, &made) == ERROR_SUCCESS;
    }));
    RegCloseKey(key);
}

std::string Read(const std::filesystem::path& file) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs SQL on a database file through the system's shared SQLite.
bool RunSql(const std::string& path, const std::string& sql) {
    // The library is loaded at run time and its functions are looked up by name. The flag
    // RTLD_LOCAL keeps its symbols from resolving later loads.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto open = reinterpret_cast<decltype(&sqlite3_open)>(dlsym(library, "sqlite3_open"));
    auto exec = reinterpret_cast<decltype(&sqlite3_exec)>(dlsym(library, "sqlite3_exec"));
    auto close = reinterpret_cast<decltype(&sqlite3_close)>(dlsym(library, "sqlite3_close"));
    sqlite3* db = nullptr;
    // ok holds only if the database opens and every statement in sql runs.
    const bool ok = open(path.c_str(), &db) == SQLITE_OK && exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Called even when open failed; closing a null connection does nothing.
    close(db);
    return ok;
}

// A database a host stored in the registry's place is refused, unchanged,
// whatever its schema adds to ours.
TEST_F(RegistryTest, ADatabaseWhoseSchemaIsNotOursIsRefused) {
    // The registry's schema. Key names are unique per parent and compared without case, and values
    // are keyed by key and name.
    const std::string ours =
        "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " UNIQUE(parent, name));"
        "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
        " data BLOB NOT NULL, PRIMARY KEY(key, name));";
    // Each entry adds exactly one kind of object to the valid schema: a trigger, a view, a table
    // or an index.
    const char* foreign[] = {
        "CREATE TRIGGER t AFTER INSERT ON keys BEGIN INSERT INTO vals VALUES(new.id, 'x', 4, x'01000000'); END;",
        "CREATE VIEW v AS SELECT * FROM keys;",
        "CREATE TABLE extra(a);",
        "CREATE INDEX i ON vals(type);",
    };
    for (const char* extra : foreign) {
        SCOPED_TRACE(extra);
        Put("\\Windows\\Registry.db", "");
        std::filesystem::remove(Host("\\Windows\\Registry.db"));
        // Builds a fresh database holding the valid schema and one extra object, at the same file
        // that Host resolves below.
        ASSERT_TRUE(RunSql(plat::registry::DatabasePath(), ours + extra));
        const std::string before = Read(Host("\\Windows\\Registry.db"));
        HKEY key = nullptr;
        // Creating and opening are both refused while the schema differs.
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, 0, nullptr, &key, nullptr),
                  ERROR_BADDB);
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key), ERROR_BADDB);
        // The refused file is left byte for byte as it was.
        EXPECT_EQ(Read(Host("\\Windows\\Registry.db")), before);
    }
    // Not a database at all.
    Put("\\Windows\\Registry.db", "plain text, not a database");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key), ERROR_BADDB);
    // A database of ours is used.
    std::filesystem::remove(Host("\\Windows\\Registry.db"));
    // A database with exactly the valid schema is accepted and used.
    ASSERT_TRUE(RunSql(plat::registry::DatabasePath(), ours));
    key = Create(u"Software\\Ours");
    EXPECT_NE(key, nullptr);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 150;
    HKEY key = Create(u"Software\\Shared");
    // Made before forking, so both children write under a key that already exists.
    RegCloseKey(key);
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            bool ok = true;
            // Each child writes 150 values of its own, named p<child>_<i>, and after each one a
            // value that both children share.
            for (int i = 0; i < kWrites; ++i) {
                const std::u16string name = plat::text::Utf8ToWide("p" + std::to_string(child) + "_" + std::to_string(i));
                // ok goes after the call, so every write is still attempted after one fails.
                ok = plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared", name.c_str(), DWORD(i)) && ok;
                // Both also update one shared counter key's value.
                ok = plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared\\Last", u"Writer", DWORD(child)) &&
                     ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, 0, &key), ERROR_SUCCESS);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    // 300 values from the two children. "Writer" lies in the subkey Last and is not counted here.
    EXPECT_EQ(values, DWORD(2 * kWrites));
    for (int child = 0; child < 2; ++child) {
        DWORD value = 0;
        // The last names, p0_149 and p1_149, must hold 149.
        const std::u16string name = plat::text::Utf8ToWide("p" + std::to_string(child) + "_" + std::to_string(kWrites - 1));
        EXPECT_TRUE(plat::registry::GetDword(key, nullptr, name.c_str(), &value));
        EXPECT_EQ(value, DWORD(kWrites - 1));
    }
    RegCloseKey(key);
}

}  // namespace
