#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/Registry.h"
#include "platform/src/registry/StartReads.h"
#include "tests/core/support/DeviceRoot.h"

namespace {

namespace startreads = plat::registry::startreads;
using Bytes = std::vector<uint8_t>;

startreads::Saved Sample() {
    startreads::Saved saved;
    saved.stamp.database = {true, 2049, 77, 20480, 1'700'000'000'000'000'000, 1'700'000'000'000'000'001};
    saved.stamp.log = {true, 2049, 78, 0, 1'700'000'000'000'000'002, 0};
    saved.entries.push_back({1, "ravelcore.ovc\\clsid", "", ERROR_SUCCESS, REG_SZ, {'{', 0, '}', 0, 0, 0}});
    saved.entries.push_back({2, "software\\orvade\\screen", "width", ERROR_FILE_NOT_FOUND, 0, {}});
    return saved;
}

// The bytes with their checksum made right again after a change.
Bytes Resealed(Bytes bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i + 8 < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + size_t(i)] = uint8_t(hash >> (8 * i));
    return bytes;
}

void PutU32(Bytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(StartReadsFile, OnlyAWholeFileOfItsFormIsTaken) {
    const startreads::Saved sample = Sample();
    const Bytes good = startreads::Serialize(sample);
    const std::optional<startreads::Saved> parsed = startreads::Parse(good.data(), good.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->stamp, sample.stamp);
    ASSERT_EQ(parsed->entries.size(), 2u);
    EXPECT_EQ(parsed->entries[0].key, "ravelcore.ovc\\clsid");
    EXPECT_EQ(parsed->entries[0].data, sample.entries[0].data);
    EXPECT_EQ(parsed->entries[1].result, uint32_t(ERROR_FILE_NOT_FOUND));
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(startreads::Parse(good.data(), n)) << n;

    // Offsets: magic 8, two file states of 41 bytes, the count at 90, the
    // first entry's root at 94, its result at 95, its key's length at 103.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> faults = {
        {"another magic", [](Bytes& b) { b[7] = '2'; }},
        {"a presence that is neither", [](Bytes& b) { b[8] = 2; }},
        {"more entries than kept", [](Bytes& b) { PutU32(b, 90, 257); }},
        {"more entries than there are", [](Bytes& b) { PutU32(b, 90, 3); }},
        {"fewer entries than there are", [](Bytes& b) { PutU32(b, 90, 1); }},
        {"a root beyond HKEY_USERS", [](Bytes& b) { b[94] = 4; }},
        {"a result a read does not keep", [](Bytes& b) { PutU32(b, 95, 5); }},
        {"a key longer than the file", [](Bytes& b) { PutU32(b, 103, 0xFFFFFFFF); }},
        {"a byte after the entries", [](Bytes& b) { b.insert(b.end() - 8, 0); }},
    };
    for (const auto& [what, change] : faults) {
        Bytes bad = good;
        change(bad);
        bad = Resealed(bad);
        EXPECT_FALSE(startreads::Parse(bad.data(), bad.size())) << what;
    }
    Bytes torn = good;
    torn[100] ^= 1;  // checksum not made right
    EXPECT_FALSE(startreads::Parse(torn.data(), torn.size()));
    startreads::Saved large = sample;
    large.entries[0].data.assign(70000, 1);
    const Bytes tooLarge = startreads::Serialize(large);
    EXPECT_FALSE(startreads::Parse(tooLarge.data(), tooLarge.size()));
}

class StartReadsTest : public DeviceRootTest {
protected:
    static constexpr char kFile[] = "\\Windows\\Registry.test.reads";
    // As a new process of the program begins: no connection to the database
    // (closing it folds the log in). File times come from a coarse clock: a
    // state is kept only once it is older than that could blur.
    void NewStart(bool settled = true) {
        plat::fs::SetDeviceRoot("");
        DWORD none = 0;
        plat::registry::GetDword(HKEY_LOCAL_MACHINE, u"Software", u"None", &none);  // closes it
        if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        plat::fs::SetDeviceRoot(root_.string());
        plat::registry::UseStartReads(u"test");
    }
    static DWORD Width() {
        DWORD width = 0;
        return plat::registry::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Width", &width) ? width
                                                                                                            : 0;
    }
    static bool Missing() {
        std::u16string text;
        return !plat::registry::GetString(HKEY_CLASSES_ROOT, u"Nothing.Here\\CLSID", nullptr, &text);
    }
};

TEST_F(StartReadsTest, KeptValuesAnswerUntilAnotherProcessCommits) {
    ASSERT_TRUE(plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Width", 240));
    NewStart();
    EXPECT_EQ(Width(), 240u);
    EXPECT_TRUE(Missing());
    ASSERT_TRUE(plat::registry::SaveStartReads());

    // The kept file says 320 for the same state of the database: a start
    // that answers 320 took it from the file.
    const std::string kept = Get(kFile);
    std::optional<startreads::Saved> saved =
        startreads::Parse(reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->entries.size(), 2u);
    EXPECT_EQ(saved->entries[0].key, "software\\orvade\\screen");
    saved->entries[0].data = {0x40, 0x01, 0, 0};
    const Bytes changed = startreads::Serialize(*saved);
    Put(kFile, std::string(changed.begin(), changed.end()));
    NewStart();
    EXPECT_EQ(Width(), 320u);
    EXPECT_TRUE(Missing());

    // Another process commits while this one runs: the next read is the database's.
    const pid_t child = fork();
    if (child == 0)
        _exit(plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Width", 480) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Width(), 480u);
    // A value not kept is read from the database as well.
    DWORD height = 0;
    EXPECT_FALSE(plat::registry::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Height", &height));
}

TEST_F(StartReadsTest, NothingIsKeptOfADatabaseThatChangedMeanwhileOrJustBefore) {
    ASSERT_TRUE(plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Width", 240));
    NewStart(false);  // the commit is too recent to tell from a later one
    EXPECT_EQ(Width(), 240u);
    EXPECT_FALSE(plat::registry::SaveStartReads());
    EXPECT_FALSE(HostExists(kFile));

    NewStart();
    EXPECT_EQ(Width(), 240u);
    ASSERT_TRUE(plat::registry::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Orvade\\Screen", u"Height", 320));
    EXPECT_FALSE(plat::registry::SaveStartReads());
    EXPECT_FALSE(HostExists(kFile));

    // A file that is not whole is not used, and is replaced by a good one.
    Put(kFile, "ORVREGR1 torn");
    NewStart();
    EXPECT_EQ(Width(), 240u);
    EXPECT_TRUE(plat::registry::SaveStartReads());
    const std::string kept = Get(kFile);
    EXPECT_TRUE(startreads::Parse(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()));
}

}  // namespace
