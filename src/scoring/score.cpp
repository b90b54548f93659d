// PLACEHOLDER: replaced by its owner; aborts until then.
#include "scoring/score.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

std::string IsNewMultiplier(System&, std::string_view, uint8_t, uint8_t) { NOT_YET(); }
void AddWorkedCounty(System&, std::string_view, uint8_t, uint8_t) { NOT_YET(); }
uint16_t TotalQsos(const System&) { NOT_YET(); }
uint16_t TotalPoints(const System&) { NOT_YET(); }
uint16_t TotalMultipliers(const System&) { NOT_YET(); }
uint32_t ContestScore(const System&) { NOT_YET(); }
void Rescore(System&, uint16_t) { NOT_YET(); }
void WipeQso(System&, uint16_t) { NOT_YET(); }
void DrawScorePanel(System&) { NOT_YET(); }
void DrawBigDigits(System&, int, int, std::string_view) { NOT_YET(); }

}  // namespace varno
