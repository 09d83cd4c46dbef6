#include "StartReads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/DeviceFs.h"

namespace plat::registry::startreads {
namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'R', 'E', 'G', 'R', '1'};
// A few values are kept; a file that is larger is not one of ours.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxEntries = 256;
// A change within this time of the state noted could carry the same file
// times (they are taken from a coarse clock): such a state is not kept.
constexpr int64_t kSettledNs = 100'000'000;
constexpr int64_t kSettledCoarseNs = 2'100'000'000;

uint64_t Fnv1a(const uint8_t* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

class Writer {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Bytes(const void* data, size_t size) {
        U32(uint32_t(size));
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    std::vector<uint8_t>& Out() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_at(data), m_end(data + size) {}
    bool U8(uint8_t* v) {
        if (m_end - m_at < 1) return false;
        *v = *m_at++;
        return true;
    }
    bool U32(uint32_t* v) {
        if (m_end - m_at < 4) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) *v |= uint32_t(*m_at++) << (8 * i);
        return true;
    }
    bool U64(uint64_t* v) {
        if (m_end - m_at < 8) return false;
        *v = 0;
        for (int i = 0; i < 8; ++i) *v |= uint64_t(*m_at++) << (8 * i);
        return true;
    }
    template <typename Container>
    bool Bytes(Container* out) {
        uint32_t size = 0;
        if (!U32(&size) || size_t(m_end - m_at) < size) return false;
        out->assign(m_at, m_at + size);
        m_at += size;
        return true;
    }
    bool AtEnd() const { return m_at == m_end; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

void PutState(Writer& w, const FileState& s) {
    w.U8(s.present ? 1 : 0);
    w.U64(s.device);
    w.U64(s.inode);
    w.U64(uint64_t(s.size));
    w.U64(uint64_t(s.modified));
    w.U64(uint64_t(s.changed));
}

bool GetState(Reader& r, FileState* s) {
    uint8_t present = 0;
    uint64_t size = 0, modified = 0, changed = 0;
    if (!r.U8(&present) || present > 1 || !r.U64(&s->device) || !r.U64(&s->inode) || !r.U64(&size) ||
        !r.U64(&modified) || !r.U64(&changed))
        return false;
    s->present = present == 1;
    s->size = int64_t(size);
    s->modified = int64_t(modified);
    s->changed = int64_t(changed);
    return true;
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The file itself, never through a link; nullopt when it cannot be looked at.
std::optional<FileState> StateOf(const std::string& path) {
    struct stat st;
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return FileState{};
        return std::nullopt;
    }
    return FileState{true, uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), Nanoseconds(st.st_mtim),
                     Nanoseconds(st.st_ctim)};
}

std::optional<Stamp> StampOf(const std::string& database) {
    if (database.empty()) return std::nullopt;
    const std::optional<FileState> db = StateOf(database);
    std::optional<FileState> log = StateOf(database + "-wal");
    if (!db || !log) return std::nullopt;
    // SQLite run as root gives the log its database's owner whenever it opens
    // it, which moves the log's change time with no commit.
    log->changed = 0;
    return Stamp{*db, *log};
}

bool Settled(const FileState& s, int64_t notedAt) {
    // Whole seconds: a file system that keeps times in seconds (or two, as
    // FAT does) gives a later commit the same time for longer.
    const int64_t settled = s.modified % 1'000'000'000 == 0 ? kSettledCoarseNs : kSettledNs;
    return !s.present || (s.modified < notedAt - settled && s.changed < notedAt - settled);
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The root's number, or nullopt for an opened key's handle.
std::optional<uint8_t> RootOf(HKEY key) {
    const auto handle = reinterpret_cast<uintptr_t>(key);
    const auto first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
    const auto last = reinterpret_cast<uintptr_t>(HKEY_USERS);
    if (handle < first || handle > last) return std::nullopt;
    return uint8_t(handle - first);
}

std::string KeyPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += '\\';
        path += Folded(part);
    }
    return path;
}

struct State {
    std::mutex mutex;
    std::atomic<bool> serving{false};  // saved.entries answer reads
    std::u16string file;               // device path of the kept values
    std::string root;                  // the device root they are of
    std::string database;              // machine path of its database
    Saved saved;
    // A save to come: the state the database had when this process opened
    // it, when, and what it answered since.
    bool recording = false;
    bool noted = false;
    Stamp before;
    int64_t notedAt = 0;
    std::vector<Entry> recorded;
};

State& Kept() {
    static State* state = new State;  // threads may still read while the process exits
    return *state;
}

// From here the database answers; what it answers is kept for a save, and
// so are the values answered so far, if the database is as it was for them.
void FallBack(State& s) {
    s.serving = false;
    s.recording = true;
    s.recorded = std::move(s.saved.entries);
    s.saved.entries.clear();
}

const Entry* Find(const std::vector<Entry>& entries, uint8_t root, const std::string& key, const std::string& name) {
    for (const Entry& e : entries)
        if (e.root == root && e.key == key && e.name == name) return &e;
    return nullptr;
}

}  // namespace

std::vector<uint8_t> Serialize(const Saved& saved) {
    Writer w;
    for (char c : kMagic) w.U8(uint8_t(c));
    PutState(w, saved.stamp.database);
    PutState(w, saved.stamp.log);
    w.U32(uint32_t(saved.entries.size()));
    for (const Entry& e : saved.entries) {
        w.U8(e.root);
        w.U32(e.result);
        w.U32(e.type);
        w.Bytes(e.key.data(), e.key.size());
        w.Bytes(e.name.data(), e.name.size());
        w.Bytes(e.data.data(), e.data.size());
    }
    std::vector<uint8_t>& out = w.Out();
    const uint64_t sum = Fnv1a(out.data(), out.size());
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(sum >> (8 * i)));
    return out;
}

std::optional<Saved> Parse(const uint8_t* data, size_t size) {
    if (!data || size < sizeof kMagic + 8 || size > kMaxFileBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    uint64_t sum = 0;
    for (int i = 0; i < 8; ++i) sum |= uint64_t(data[size - 8 + size_t(i)]) << (8 * i);
    if (Fnv1a(data, size - 8) != sum) return std::nullopt;
    Reader r(data + sizeof kMagic, size - sizeof kMagic - 8);
    Saved saved;
    uint32_t count = 0;
    if (!GetState(r, &saved.stamp.database) || !GetState(r, &saved.stamp.log) || !r.U32(&count) ||
        count > kMaxEntries)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        if (!r.U8(&e.root) || e.root > 3 || !r.U32(&e.result) ||
            (e.result != ERROR_SUCCESS && e.result != ERROR_FILE_NOT_FOUND) || !r.U32(&e.type) ||
            !r.Bytes(&e.key) || !r.Bytes(&e.name) || !r.Bytes(&e.data))
            return std::nullopt;
        saved.entries.push_back(std::move(e));
    }
    if (!r.AtEnd()) return std::nullopt;
    return saved;
}

std::optional<LONG> Answer(HKEY key, const std::vector<std::string>& parts, const std::string& name, DWORD* type,
                           std::vector<uint8_t>* bytes) {
    State& s = Kept();
    if (!s.serving.load(std::memory_order_acquire)) return std::nullopt;
    const std::optional<uint8_t> root = RootOf(key);
    if (!root) return std::nullopt;
    std::lock_guard lock(s.mutex);
    if (!s.serving) return std::nullopt;
    // Looked at with every answer: a process may read long after its start.
    const std::optional<Stamp> now = StampOf(s.database);
    if (plat::fs::DeviceRoot() != s.root || !now || *now != s.saved.stamp) {
        s.saved.entries.clear();
        FallBack(s);
        return std::nullopt;
    }
    const Entry* e = Find(s.saved.entries, *root, KeyPath(parts), Folded(name));
    if (!e) {
        FallBack(s);
        return std::nullopt;
    }
    if (e->result == ERROR_SUCCESS) {
        *type = e->type;
        *bytes = e->data;
    }
    return LONG(e->result);
}

void Record(HKEY key, const std::vector<std::string>& parts, const std::string& name, LONG result, DWORD type,
            const std::vector<uint8_t>& bytes) {
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return;
    const std::optional<uint8_t> root = RootOf(key);
    if (!root) return;
    State& s = Kept();
    std::lock_guard lock(s.mutex);
    if (!s.recording || !s.noted || s.recorded.size() >= kMaxEntries || plat::fs::DeviceRoot() != s.root) return;
    const std::string path = KeyPath(parts), folded = Folded(name);
    if (Find(s.recorded, *root, path, folded)) return;
    Entry e{*root, path, folded, uint32_t(result), result == ERROR_SUCCESS ? type : 0u, {}};
    if (result == ERROR_SUCCESS) e.data = bytes;
    s.recorded.push_back(std::move(e));
}

void Opening(const std::string& databasePath) {
    State& s = Kept();
    std::lock_guard lock(s.mutex);
    s.serving = false;
    if (!s.recording || s.noted || plat::fs::DeviceRoot() != s.root) return;
    const std::optional<Stamp> before = StampOf(databasePath);
    if (!before) {
        s.recording = false;
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Values answered from the file are the database's only if it is as it was for them.
    if (*before != s.saved.stamp) s.recorded.clear();
    s.database = databasePath;
    s.before = *before;
    s.notedAt = Nanoseconds(now);
    s.noted = true;
}

}  // namespace plat::registry::startreads

namespace plat::registry {

void UseStartReads(std::u16string_view program) {
    using namespace startreads;
    if (program.empty() || program.size() > 64) return;
    for (char16_t c : program)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
              c == u'_'))
            return;
    State& s = Kept();
    std::lock_guard lock(s.mutex);
    s.serving = false;
    s.saved = {};
    s.noted = false;
    s.before = {};
    s.recorded.clear();
    s.database.clear();
    s.root = plat::fs::DeviceRoot();
    if (s.root.empty()) return;
    s.file = u"\\Windows\\Registry." + std::u16string(program) + u".reads";
    s.recording = true;  // until the file is found good
    s.database = DatabasePath();
    FILE* file = plat::fs::OpenFile(s.file, "rb");
    if (!file) return;
    // Sized by the file, not filled first: this is on every start's path.
    struct stat st;
    std::vector<uint8_t> bytes;
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0 && size_t(st.st_size) <= kMaxFileBytes)
        bytes.resize(size_t(st.st_size) + 1);
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::optional<Saved> saved = Parse(bytes.data(), got);
    if (!saved) return;
    const std::optional<Stamp> now = StampOf(s.database);
    if (!now || *now != saved->stamp) return;
    s.saved = std::move(*saved);
    s.recording = false;
    s.serving = true;
}

bool SaveStartReads() {
    using namespace startreads;
    State& s = Kept();
    std::lock_guard lock(s.mutex);
    if (!s.recording || !s.noted || s.recorded.empty() || plat::fs::DeviceRoot() != s.root) return false;
    // Nothing was committed since the values were read, nor shortly before.
    const std::optional<Stamp> now = StampOf(s.database);
    if (!now || *now != s.before || !Settled(s.before.database, s.notedAt) || !Settled(s.before.log, s.notedAt))
        return false;
    const std::vector<uint8_t> bytes = Serialize(Saved{s.before, s.recorded});
    s.recording = false;
    return plat::fs::WriteFile(s.file, bytes.data(), bytes.size());
}

}  // namespace plat::registry
