// SPDX-License-Identifier: MIT
// vzdemo-presenter: the floor of the player's CPU share. A minimal SDL
// program that shows a 640x480 256-colour picture, scaled, through the same
// path as the player (a software window surface), at the same picture rate,
// for a given time: each picture a new frame of colour indices widened
// through a palette, RATE pictures a second (the show's own rate: the
// pictures its run shows over its length).
//
//   vzdemo-presenter SCALE SECONDS [RATE]
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        SDL_Log("usage: vzdemo-presenter SCALE SECONDS [RATE]");
        return 2;
    }
    const int scale = std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
    const double seconds = std::atof(argv[2]);
    const int rate = argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 60;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("vzdemo-presenter", SDL_WINDOWPOS_UNDEFINED,
                                     SDL_WINDOWPOS_UNDEFINED, 640 * scale, 480 * scale, 0);
    if (!w) return 1;
    std::vector<uint8_t> picture(640 * 480);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    for (uint64_t n = 0;; ++n) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        const uint64_t due = start + n * freq / uint64_t(rate);
        const uint64_t now = SDL_GetPerformanceCounter();
        if (double(now - start) / double(freq) >= seconds) break;
        if (now < due) SDL_Delay(uint32_t((due - now) * 1000 / freq));
        SDL_Surface* s = SDL_GetWindowSurface(w);
        if (!s) return 1;
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i / 640 + i % 640 + n);
        SDL_LockSurface(s);
        for (int y = 0; y < 480; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                                    size_t(y) * size_t(scale) * size_t(s->pitch));
            const uint8_t* src = picture.data() + size_t(y) * 640;
            for (int x = 0; x < 640; ++x)
                for (int k = 0; k < scale; ++k) row[x * scale + k] = palette[src[x]];
            for (int k = 1; k < scale; ++k)
                std::memcpy(reinterpret_cast<uint8_t*>(row) + size_t(k) * size_t(s->pitch), row,
                            size_t(640 * scale) * 4);
        }
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(w);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
