// SPDX-License-Identifier: MIT
// The free asset kit: every file the show reads, with the size at which it is loaded.
#pragma once

#include <cstddef>

enum class PictureKind {
    FullScreen,   // 640x480, loaded into the background buffer with its own colours
    Sprite,       // loaded into an image slot; drawn with the colours of the picture on screen
};

struct AssetPicture {
    const char* name;    // file name exactly as the show spells it
    int width, height;   // the size at which the show loads it
    PictureKind kind;
    const char* scene;   // short scene caption, used by the contact sheet
};

extern const AssetPicture ASSET_PICTURES[];
extern const size_t ASSET_PICTURE_COUNT;

// Looks a picture up by its exact name; nullptr when unknown.
const AssetPicture* find_asset_picture(const char* name);

inline constexpr const char* MAIN_MODULE_NAME = "Ruziv1.xm";
inline constexpr const char* FINALE_MODULE_NAME = "conspir.xm";
inline constexpr const char* CONFIG_NAME = "Vz_defs._Vz";
// The show's reader drops the first character of the file, hence the leading line feed.
inline constexpr const char* CONFIG_TEXT = "\nVblank_rate: 60\n";

// Shortest playing time (seconds, before the song loops) each module must have.
inline constexpr double MAIN_MODULE_MIN_SECONDS = 200.0;
inline constexpr double FINALE_MODULE_MIN_SECONDS = 60.0;
