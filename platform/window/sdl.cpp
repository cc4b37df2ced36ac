/*
 * Fills one shared table of SDL2 function pointers from a library opened at run time. The first
 * sdl_load call does the work; later calls repeat its outcome, even a failure.
 */
#include "platform/window/sdl.h"

#include <dlfcn.h>

namespace {

SdlApi api;

bool load_all() {
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bool complete = true;
#define DOX_SDL_RESOLVE(name)                                              \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name)); \
    complete = complete && api.name != nullptr;
    DOX_SDL_FUNCTIONS(DOX_SDL_RESOLVE)
#undef DOX_SDL_RESOLVE
    return complete;
}

}  // namespace

const SdlApi* sdl_load() {
    static const bool loaded = load_all();
    return loaded ? &api : nullptr;
}
