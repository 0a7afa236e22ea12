// SPDX-License-Identifier: MIT
#include "asset_table.h"

#include <cstring>

namespace {
// Tags the rows that fill the background buffer. Each F row below is 640 by 480, the size that
// PictureKind::FullScreen stands for, so a new F row has to keep to it.
constexpr PictureKind F = PictureKind::FullScreen;
// Sprite rows carry their own sizes, and the screen does not bound them: Voituref.gif is 847
// pixels wide and BUS.gif 712, both more than 640. Code that walks the table can't assume that a
// sprite fits on one screen row.
constexpr PictureKind S = PictureKind::Sprite;
}   // namespace

// check_directory walks this table from top to bottom, so the row order is also the order of its
// report. The size in a row does two jobs there: width times height sets how many bytes of the
// file are read, through gif_file_bound, and both numbers are compared with the size coded in the
// GIF. A wrong number here therefore makes a good file fail. VISEUR1.GIF, for example, gets the
// bound for 22 * 22 = 484 pixels and must state 22x22.
const AssetPicture ASSET_PICTURES[] = {
    // Intro
    {"Logod.gif", 640, 480, F, "intro logo"},
    // Bus stop, first act
    {"Busdeco.gif", 640, 480, F, "bus stop"},
    {"GUX1.gif", 198, 219, S, "Gux"},
    {"GUX2.gif", 198, 219, S, "Gux"},
    {"GUX3.gif", 198, 219, S, "Gux"},
    {"GUX4.gif", 198, 219, S, "Gux"},
    {"GUX5.gif", 198, 219, S, "Gux"},
    {"GUX6.gif", 196, 233, S, "Gux walking"},
    {"GUX7.gif", 197, 233, S, "Gux walking"},
    {"DRU1.gif", 174, 256, S, "Dru"},
    {"DRU2.gif", 174, 256, S, "Dru"},
    {"DRU3.gif", 174, 256, S, "Dru"},
    {"DRU4.gif", 174, 256, S, "Dru"},
    {"VOLEM1.gif", 185, 247, S, "Volem"},
    {"VOLEM2.gif", 185, 247, S, "Volem"},
    {"VOLEM3.gif", 185, 247, S, "Volem"},
    {"VOLEM4.gif", 190, 256, S, "Volem walking"},
    {"VOLEM5.gif", 190, 256, S, "Volem walking"},
    // The flyer and the splash
    {"OI1.gif", 84, 93, S, "flyer"},
    {"OI2.gif", 84, 93, S, "flyer"},
    {"OI3.gif", 83, 93, S, "flyer gliding"},
    {"VISEUR1.GIF", 22, 22, S, "sight"},
    {"VISEUR2.GIF", 22, 22, S, "sight"},
    {"CROTTE.GIF", 22, 34, S, "dropping"},
    {"CROTTE2.GIF", 22, 34, S, "dropping"},
    {"SPLASH.GIF", 198, 219, S, "splash"},
    // Zafe's place
    {"Zafedeco.gif", 640, 480, F, "Zafe's room"},
    {"ZAFE1.GIF", 174, 228, S, "Zafe"},
    {"ZAFE2.GIF", 174, 228, S, "Zafe"},
    {"ZAFE3.GIF", 174, 228, S, "Zafe"},
    {"ZAFE4.GIF", 174, 228, S, "Zafe"},
    {"ZAFE5.GIF", 174, 228, S, "Zafe"},
    {"ZAFE6.GIF", 174, 228, S, "Zafe"},
    // Saucer, stills, peeking head
    {"Libil1.gif", 640, 480, F, "the cell"},
    {"BARREAUX.GIF", 320, 176, S, "bars"},
    {"SOUCOUPE.GIF", 117, 33, S, "saucer"},
    {"Dessus.gif", 640, 480, F, "from above"},
    {"Bleu.gif", 640, 480, F, "blue"},
    {"Portech.gif", 640, 480, F, "the lab door"},
    {"Tetepin2.gif", 58, 119, S, "peeking head"},
    // Rising figure and the table
    {"Emmene.gif", 640, 480, F, "taken away"},
    {"Ping1.gif", 265, 315, S, "rising figure"},
    {"Ping2.gif", 265, 315, S, "rising figure"},
    {"TableOp.gif", 640, 480, F, "operating room"},
    {"Table.gif", 201, 119, S, "table"},
    {"TBLPIN1.gif", 125, 206, S, "surgeon"},
    {"TBLPIN2.gif", 125, 206, S, "surgeon"},
    {"Tete111.gif", 95, 136, S, "patient's head"},
    {"Tete222.gif", 95, 136, S, "patient's head"},
    {"SONDE.gif", 40, 150, S, "probe"},
    // Chef's place and the car
    {"Chefdeco.gif", 640, 480, F, "the chief's street"},
    {"B1C.GIF", 174, 228, S, "B (chief's street)"},
    {"B2C.GIF", 174, 228, S, "B (chief's street)"},
    {"B3C.GIF", 174, 228, S, "B (chief's street)"},
    {"B4C.GIF", 174, 228, S, "B (chief's street)"},
    {"B5C.GIF", 174, 228, S, "B (chief's street)"},
    {"B6C.GIF", 174, 228, S, "B (chief's street)"},
    {"Voituref.gif", 847, 374, S, "the car"},
    {"CT1.gif", 116, 164, S, "passenger"},
    {"CT2.gif", 116, 164, S, "passenger"},
    {"CT3.gif", 116, 164, S, "passenger"},
    {"TETEBA.GIF", 174, 228, S, "flying head"},
    {"TETEBA2.GIF", 174, 228, S, "flying head"},
    {"TETEBA3.GIF", 174, 228, S, "flying head"},
    {"TETEBA4.GIF", 174, 228, S, "flying head"},
    {"CORPS.GIF", 174, 228, S, "flying body"},
    // Bus stop, second act
    {"B1.GIF", 174, 228, S, "B"},
    {"B2.GIF", 174, 228, S, "B"},
    {"B3.GIF", 174, 228, S, "B"},
    {"B4.GIF", 174, 228, S, "B"},
    {"B5.GIF", 174, 228, S, "B"},
    {"B6.GIF", 174, 228, S, "B"},
    // Bus ride and the house
    {"Busdecof.gif", 640, 480, F, "the road"},
    {"BUS.gif", 712, 315, S, "the bus"},
    {"Volempt.gif", 105, 150, S, "little Volem"},
    {"Drupt.gif", 105, 150, S, "little Dru"},
    {"Zafept.gif", 105, 150, S, "little Zafe"},
    {"Maison.gif", 640, 480, F, "the house"},
    {"SHD2.gif", 150, 225, S, "rising ghost"},
    // The computer
    {"Ordi.gif", 640, 480, F, "the computer"},
    {"Bras.gif", 168, 205, S, "arm"},
    {"666mhz.gif", 47, 19, S, "label"},
    {"Linuxec.gif", 229, 170, S, "screen sticker"},
    // Finale
    {"greets.gif", 640, 480, F, "greetings 1"},
    {"tarvel~1.gif", 640, 480, F, "greetings 2"},
    {"poubhd.gif", 640, 480, F, "greetings 3"},
    {"bosdru.gif", 640, 480, F, "greetings 4"},
    {"amigagux.gif", 640, 480, F, "greetings 5"},
    {"volem.gif", 640, 480, F, "greetings 6"},
    {"ressembl.gif", 640, 480, F, "greetings 7"},
};

// The header declares the array without a bound, so sizeof can only be applied here, where the
// initializer fixes the length; a row added above is counted by itself. Including the header also
// matters for linkage: its extern declaration keeps this const from being local to the file.
const size_t ASSET_PICTURE_COUNT = sizeof(ASSET_PICTURES) / sizeof(ASSET_PICTURES[0]);

// Scans the table in order and compares with strcmp, so case counts: "Logod.gif" gives the first
// row, "logod.gif" gives nullptr. The name must not be null. The result points into the static
// table, so it stays valid for the whole run and is not to be freed.
const AssetPicture* find_asset_picture(const char* name) {
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i)
        if (std::strcmp(ASSET_PICTURES[i].name, name) == 0) return &ASSET_PICTURES[i];
    return nullptr;
}
