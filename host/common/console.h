// SPDX-License-Identifier: MIT
// Console output of the show: CP437 bytes, shown as the characters they
// stand for on a UTF-8 terminal and passed through unchanged elsewhere.
#pragma once
#include <cstddef>
#include <string>

std::string cp437_to_utf8(const char* bytes, size_t n);
// True when the stream (1 or 2) is a terminal with a UTF-8 locale.
bool console_wants_utf8(int fd);
