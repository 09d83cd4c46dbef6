// Values a program reads at every start, kept from one start for the next
// in a file beside the database, so that a start that reads only those
// neither loads SQLite nor opens the database (see UseStartReads in
// platform/Registry.h). The registry's value reads ask here first, and tell
// here what the database answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace plat::registry::startreads {

// The sizes, inode and times of the database and its log: a commit changes
// them (a log's frames or the database's pages are written).
struct FileState {
    bool present = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds since the epoch (the log: no change time)
    bool operator==(const FileState&) const = default;
};
struct Stamp {
    FileState database, log;
    bool operator==(const Stamp&) const = default;
};

struct Entry {
    uint8_t root = 0;  // HKEY_CLASSES_ROOT + root
    std::string key;   // the subkey path, ASCII letters folded, '\' between names
    std::string name;  // the value's name, folded alike
    uint32_t result = 0;  // ERROR_SUCCESS or ERROR_FILE_NOT_FOUND
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct Saved {
    Stamp stamp;
    std::vector<Entry> entries;
};

// The file's bytes, and back; nullopt for anything but a whole file of this
// form (a torn or foreign file is not used).
std::vector<uint8_t> Serialize(const Saved& saved);
std::optional<Saved> Parse(const uint8_t* data, size_t size);

// A read of a value under a root key answered from the kept values; nullopt
// when it is not one of them, or they are not in use (any more).
std::optional<LONG> Answer(HKEY key, const std::vector<std::string>& parts, const std::string& name, DWORD* type,
                           std::vector<uint8_t>* bytes);
// What the database answered a read of a value under a root key.
void Record(HKEY key, const std::vector<std::string>& parts, const std::string& name, LONG result, DWORD type,
            const std::vector<uint8_t>& bytes);
// Before this process opens the database at that machine path: kept values
// answer no more (the process may write), and the database's state is
// noted for a later save.
void Opening(const std::string& databasePath);

}  // namespace plat::registry::startreads
