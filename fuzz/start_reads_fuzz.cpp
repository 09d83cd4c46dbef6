// Arbitrary bytes as a program's kept registry reads: a file that is taken
// is exactly the file its contents would be written as, with roots and
// results a read can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../platform/src/registry/StartReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace startreads = plat::registry::startreads;
    const std::optional<startreads::Saved> saved = startreads::Parse(data, size);
    if (!saved) return 0;
    if (saved->entries.size() > 256) std::abort();
    for (const startreads::Entry& e : saved->entries)
        if (e.root > 3 || (e.result != ERROR_SUCCESS && e.result != ERROR_FILE_NOT_FOUND)) std::abort();
    const std::vector<uint8_t> again = startreads::Serialize(*saved);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
