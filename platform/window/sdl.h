// SDL2, loaded when the window is wanted rather than linked: a program whose
// machine lacks the library still runs, on the terminal.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

// The SDL functions that the window presenter calls, as one list.
#define DOX_SDL_FUNCTIONS(X)   \
    X(SDL_Init)                \
    X(SDL_Quit)                \
    X(SDL_GetError)            \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_SetHint)             \
    X(SDL_CreateWindow)        \
    X(SDL_DestroyWindow)       \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_GetWindowFlags)      \
    X(SDL_GetWindowID)         \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_CreateRenderer)      \
    X(SDL_DestroyRenderer)     \
    X(SDL_GetRendererOutputSize) \
    X(SDL_SetRenderDrawColor)  \
    X(SDL_RenderClear)         \
    X(SDL_RenderCopy)          \
    X(SDL_RenderPresent)       \
    X(SDL_CreateTexture)       \
    X(SDL_DestroyTexture)      \
    X(SDL_UpdateTexture)       \
    X(SDL_SetTextureScaleMode) \
    X(SDL_SetRenderTarget)     \
    X(SDL_RenderTargetSupported) \
    X(SDL_PollEvent)           \
    X(SDL_HasEvents)           \
    X(SDL_GetWindowWMInfo)     \
    X(SDL_WaitEvent)           \
    X(SDL_WaitEventTimeout)    \
    X(SDL_StartTextInput)      \
    X(SDL_ShowCursor)

struct SdlApi {
#define DOX_SDL_POINTER(name) decltype(&::name) name = nullptr;
    DOX_SDL_FUNCTIONS(DOX_SDL_POINTER)
#undef DOX_SDL_POINTER
};

// Loads the library and every function of the list once; null when the
// library or one of its functions is missing.
const SdlApi* sdl_load();
