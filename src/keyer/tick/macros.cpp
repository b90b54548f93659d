// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/macros.h"

#include "keyer/tick/send_buffer.h"

namespace varno {

void ExpandMacro(KeyerState& k, Pc& pc) {
  const bool has_letter = k.send_buffer.size() >= 2;
  const char d = has_letter ? k.send_buffer.data[1] : '\0';
  // The QSO the message was queued for, as it stands now.
  const uint8_t owner = k.send_owner[0];
  const TapSource source = k.send_source[0];
  const PublishedQso& qso = FrontQso(k);
  CountedString<14> text{};
  switch (d) {
    case '1':
      text = qso.call.view();
      break;
    case '2':
      text = Abbreviate(qso.rst_sent.view(), k.abbrev_on).view();
      break;
    case '3':
      text = qso.msg_sent.view();
      break;
    case '4': {
      const DosTime now = pc.GetTime();
      text = Greeting(now.hour, now.minute);
      break;
    }
    default:
      break;  // any other mark sends nothing
  }
  // The inserted text is keyed from the next tick on.
  RemoveFirstLocked(k, has_letter ? 2 : 1);
  PrependLocked(k, text.view(), owner, source);
}

CountedString<6> Abbreviate(std::string_view text, bool abbrev_on) {
  CountedString<6> out{};
  out = text;
  if (!abbrev_on) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.data[i] == '9') out.data[i] = 'N';
    if (out.data[i] == '0') out.data[i] = 'T';
  }
  return out;
}

std::string_view Greeting(int hour, int minute) {
  const int m = 60 * hour + minute;
  if (m >= 1 && m <= 719) return "GM";
  if (m >= 720 && m <= 1139) return "GA";
  return "GE";  // midnight, and from 19:00 on
}

}  // namespace varno
