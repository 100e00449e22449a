// A host that defines no allocator entry points. Takes a plug-in path; prints the
// loader's message and exits 1 when the plug-in cannot be loaded, 0 when it can.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::printf("%s\n", dlerror());
        return 1;
    }
    dlclose(handle);
    return 0;
}
