// SPDX-License-Identifier: MIT
// What the show's WebAssembly memory holds, for the page's figures (read over
// the browser's developer protocol, never by the page itself).
#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>

extern "C" size_t __heap_base;   // the linker's: where the heap begins

namespace {
uint32_t memory_figures[5];
}

// Five numbers, in bytes: where the heap begins (the static data and the
// stack lie below it); the top of the heap, its high-water mark (malloc never
// gives memory back to the system here, so the top only rises); malloc's
// largest footprint; what malloc hands out now; the memory's size (the
// configured initial memory, or what it grew to).
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* web_memory() {
    const struct mallinfo m = mallinfo();
    memory_figures[0] = uint32_t(uintptr_t(&__heap_base));
    memory_figures[1] = uint32_t(uintptr_t(sbrk(0)));
    memory_figures[2] = uint32_t(m.usmblks);
    memory_figures[3] = uint32_t(m.uordblks);
    memory_figures[4] = uint32_t(emscripten_get_heap_size());
    return memory_figures;
}
