// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running score: points and QSOs per part, the counties worked per
// part and band, the recount after an edit, wiping, and the score panel.

#include <cstdint>
#include <string>
#include <string_view>

#include "system_fwd.h"

namespace varno {

struct Score;

// The letter when it is neither worked in part and band nor the own
// county; else empty.
std::string IsNewMultiplier(System& s, std::string_view letter, uint8_t part, uint8_t band);
// Registers a letter as worked; an empty letter changes nothing.
void AddWorkedCounty(System& s, std::string_view letter, uint8_t part, uint8_t band);
// The counties worked in part p on every band.
int PartMultipliers(const Score& score, int p);
uint16_t TotalQsos(const System& s);
uint16_t TotalPoints(const System& s);
uint16_t TotalMultipliers(const System& s);
uint32_t ContestScore(const System& s);
// Recounts parts and multipliers from the whole log after QSO n changed.
// A duplicate n (dupe) scores nothing; its mark is blanked on the entry
// line at row of the log window.
void Rescore(System& s, uint16_t n, bool dupe, int row);
void DrawScorePanel(System& s);
void DrawBigDigits(System& s, int column, int row, std::string_view digits);

}  // namespace varno
