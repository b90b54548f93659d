// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the user tick writes the time of day: a place of the screen map of
// its own, so the interrupt side knows it without the console.

namespace varno::screen_map {

// The clock's eight characters: row 1, columns 71 to 78.
inline constexpr int kClockRow = 1, kClockColumn = 71;

}  // namespace varno::screen_map
