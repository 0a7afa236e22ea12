// Graphics engine: picture buffers, palette, sprite storage, display output,
// sprite operations and the GIF decoder.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t SCREEN_W = 640;
constexpr int32_t SCREEN_H = 480;
constexpr size_t SCREEN_BYTES = 640 * 480;   // 307,200: what the display shows
constexpr size_t BUFFER_BYTES = 640 * 482;   // 308,480: every picture buffer
constexpr int SPRITE_TABLE_SIZE = 257;
constexpr int SPRITE_SLOTS = 100;

struct SpriteSlot {
    int32_t width;
    int32_t height;
    int32_t first_frame;
    int32_t frame_delay;
    int32_t last_frame;
    int32_t delay_count;
    int32_t animate;
    int32_t frame;
    int32_t visible;
    int32_t x;
    int32_t y;
    int32_t offset_x;
    int32_t offset_y;
    int32_t clip_left;
    int32_t clip_right;
    int32_t clip_top;
    int32_t clip_bottom;
    uint8_t* pixels;
};

extern SpriteSlot* sprite_table[SPRITE_TABLE_SIZE];
extern uint8_t* back_buffer;
extern uint8_t* background;
extern uint8_t* gif_scratch;
extern uint8_t* palette;

// Size words handed to load_gif by every caller.
extern int32_t gif_width;
extern int32_t gif_height;

// Display output (buffers.cpp)
void present_frame();
void wait_frame();
void upload_palette();
// A full-screen picture into `background`, its colours into `palette`.
void load_background(const char* name);
// The 640x480 picture of `background` into `back_buffer`.
void copy_background();
void close_demo();
// The sign-off line close_demo prints (CP437).
extern const char SIGN_OFF_TEXT[];

// Sprite operations (sprite.cpp)
void load_sprite(const char* name, int32_t slot, int32_t width, int32_t height);
void free_sprite_image(int32_t slot);
void set_sprite_clip(int32_t slot, int32_t left, int32_t top, int32_t right, int32_t bottom);
void draw_sprite(int32_t slot, int32_t column, int32_t row);

// GIF decoder (gif.cpp). The destination holds destination_size bytes; no
// pixel is ever written past it (a larger picture is cut). Only the first
// gif_file_bound(destination_size) bytes of the file are read.
int load_gif(const char* name, uint8_t* destination, size_t destination_size, uint8_t* palette_sink,
             int32_t* width_word, int32_t* height_word);

// The same decoder over bytes already in memory (the file's whole content).
// `decoded` (when given) receives the number of pixels written.
int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word,
               size_t* decoded = nullptr);

// The 792 bytes up to the LZW minimum code size.
constexpr size_t GIF_HEADER_BYTES = 792;

// The largest file that a picture of `pixels` pixels can need: its header and
// a code stream that spends two 12-bit codes on every pixel (a clear code
// before each pixel's code is the most an encoder can spend; a stream of
// nothing but clear codes draws nothing), the end code, a count byte for
// every 255 bytes, the block terminator and the trailer. The decoder never
// uses more of a file than this.
constexpr size_t gif_file_bound(size_t pixels) {
    const size_t code_bytes = (pixels * 2 + 1) * 12 / 8 + 1;
    return GIF_HEADER_BYTES + code_bytes + (code_bytes + 254) / 255 + 2;
}
