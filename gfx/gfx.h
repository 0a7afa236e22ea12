// SPDX-License-Identifier: MIT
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
// What the buffers hold, in 4 KB blocks, so that the background copy and
// the presentation move only what was drawn since: which blocks of
// back_buffer were written since the last presentation, and which may
// differ from background. Whatever writes back_buffer or background other
// than the routines here says so (the routines here keep them themselves).
// `rows` rows of `bytes` bytes from `at`, each SCREEN_W bytes after the last.
void back_buffer_written(size_t at, size_t bytes, size_t rows = 1);
void background_written();
// A sprite drawn into back_buffer: `rows` rows of `bytes` bytes from
// `pixels` (`stride` apart) to byte `at` (SCREEN_W apart). The same draws
// over the same background leave the same bytes, which the presentation
// then need not look at again; sprite_pictures_changed says when the
// pictures drawn from were loaded or freed.
void sprite_drawn(const uint8_t* pixels, size_t stride, size_t at, size_t bytes, size_t rows);
void sprite_pictures_changed();
// Every block taken as written: fresh buffers, or a reset.
void frame_marks_reset();
// Whether copy_background and present_frame may leave alone the blocks
// nothing wrote; returns whether they do now. For the tests and benchmarks
// that compare them with the plain copies.
bool frame_marks_used(bool allowed);
void close_demo();
// The sign-off line close_demo prints (CP437).
extern const char SIGN_OFF_TEXT[];

// Sprite operations (sprite.cpp)
void load_sprite(const char* name, int32_t slot, int32_t width, int32_t height);
void free_sprite_image(int32_t slot);
void set_sprite_clip(int32_t slot, int32_t left, int32_t top, int32_t right, int32_t bottom);
void draw_sprite(int32_t slot, int32_t column, int32_t row);
// Whether draw_sprite may copy its rows with the processor's byte-masked
// stores where it has them; returns whether it does now. For the tests and
// benchmarks that compare them with the plain form.
bool sprite_masked_stores(bool allowed);

// GIF decoder (gif.cpp). The destination holds destination_size bytes; no
// pixel is ever written past it (a larger picture is cut). The file is read
// as the decoder takes it, a piece at a time, up to the end code or a full
// destination (at most GIF_FILE_CAP bytes of it).
int load_gif(const char* name, uint8_t* destination, size_t destination_size, uint8_t* palette_sink,
             int32_t* width_word, int32_t* height_word);

// The 792 bytes up to the LZW minimum code size.
constexpr size_t GIF_HEADER_BYTES = 792;

// The most of a file one decode reads: legal pictures of the show's sizes
// need far less (a 640x480 picture with a clear code before every code, in
// 1-byte sub-blocks, takes 1.4 MB); a code stream that never ends (clear codes
// without end) stops here.
constexpr uint64_t GIF_FILE_CAP = uint64_t(64) << 20;

// Where a decode takes a file's bytes from: in order, a piece at a time, and
// once more from the image data (byte GIF_HEADER_BYTES) when the decoder
// starts again.
class GifInput {
public:
    virtual ~GifInput() = default;
    // The next bytes, at most `most` (`most` at least 1): a block valid until
    // the next call. Empty at the end of the data.
    struct Piece {
        const uint8_t* bytes;
        size_t size;
    };
    virtual Piece next(size_t most) = 0;
    // Back to the byte at GIF_HEADER_BYTES; false when it cannot go back.
    virtual bool rewind_to_data() = 0;
};

// A file's whole content in memory.
class GifMemoryInput : public GifInput {
public:
    GifMemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    Piece next(size_t most) override;
    bool rewind_to_data() override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// An open plain file, from its current position (its start), read in pieces
// of GIF_FILE_PIECE bytes, up to `cap` bytes.
class DataFile;
constexpr size_t GIF_FILE_PIECE = 64 * 1024;
class GifFileInput : public GifInput {
public:
    explicit GifFileInput(DataFile& file, uint64_t cap = GIF_FILE_CAP);
    ~GifFileInput() override;
    Piece next(size_t most) override;
    bool rewind_to_data() override;

private:
    DataFile& file_;
    uint8_t* buffer_;
    const uint64_t cap_;
    uint64_t offset_ = 0;
};

// The decoder itself. `decoded` (when given) receives the number of pixels
// written. Throws std::bad_alloc when there is no memory for its workspace.
int decode_gif(GifInput& input, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word,
               size_t* decoded = nullptr);

// The same over bytes already in memory (the file's whole content).
int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word,
               size_t* decoded = nullptr);

// The decoder keeps a workspace per thread from one decode to the next (its
// tables and code stream buffer, so that a decode allocates nothing); this
// releases the calling thread's. The next decode makes a new one.
void reset_gif_decoder();

// The largest file that a picture of `pixels` pixels needs when its encoder
// spends at most two 12-bit codes on every pixel, in sub-blocks of 255 bytes:
// its header, the code stream, the end code, a count byte for every 255
// bytes, the block terminator and the trailer. Legal files can be larger
// (more clear codes, shorter sub-blocks); only checks that read a whole file
// into memory use it.
constexpr size_t gif_file_bound(size_t pixels) {
    const size_t code_bytes = (pixels * 2 + 1) * 12 / 8 + 1;
    return GIF_HEADER_BYTES + code_bytes + (code_bytes + 254) / 255 + 2;
}
