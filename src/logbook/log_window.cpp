// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/log_window.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void DrawLogLine(System&, uint16_t, int) { NOT_YET(); }
void RedrawLogWindowTop(System&) { NOT_YET(); }
void RedrawLogWindowBottom(System&) { NOT_YET(); }
void StepToPreviousQso(System&) { NOT_YET(); }
void StepToNextQso(System&) { NOT_YET(); }
void PageUp(System&) { NOT_YET(); }
void PageDown(System&) { NOT_YET(); }
void RunToFirstQso(System&) { NOT_YET(); }
void RunToNewestQso(System&) { NOT_YET(); }
bool ToBeginningOfLog(System&) { NOT_YET(); }
bool ToEndOfLog(System&) { NOT_YET(); }
void JumpToQso(System&) { NOT_YET(); }
void ShowMatchingCalls(System&, std::string_view) { NOT_YET(); }
void ShowLogTail(System&) { NOT_YET(); }

}  // namespace varno
