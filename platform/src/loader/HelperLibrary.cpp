/*
 * Loads a helper library from the folder holding the platform's own file and returns one symbol
 * from it, or null after printing to stderr why and what goes without it.
 */
#include "HelperLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/Library.h"

void* plat::loader::LoadBaseHelper(const char* library, const char* symbol, const char* without) {
    std::string path = ModuleHostFile(reinterpret_cast<const void*>(&LoadBaseHelper));
    if (path.empty()) return nullptr;
    path.erase(path.find_last_of('/') + 1);  // npos + 1 = 0: a bare name leaves ""
    path += library;
    void* helper = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = helper ? dlsym(helper, symbol) : nullptr;
    if (entry) return entry;
    // When no loader error is pending, the symbol's name is printed in its place.
    const char* why = dlerror();
    std::fprintf(stderr, "orvade: cannot load %s (%s); %s\n", path.c_str(), why ? why : symbol, without);
    return nullptr;
}
