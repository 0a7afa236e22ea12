// Sprites of the cast outside the people's own pictures: the flyer, the ghost, the arm, the
// lab's penguins, the patient on the operating table.
#pragma once

#include <string_view>

#include "draw.h"

// Draws the sprite `name` if it is one of these; false otherwise.
bool paint_lab_sprites(std::string_view name, vzassets::Canvas& c);
bool paint_flyer_sprites(std::string_view name, vzassets::Canvas& c);
