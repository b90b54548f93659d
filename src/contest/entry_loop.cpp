// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/entry_loop.h"

#include "contest/command_words.h"
#include "contest/practice_flow.h"
#include "contest/quit.h"
#include "keyer/keyer_state.h"
#include "logbook/contest_clock.h"
#include "logbook/editors.h"
#include "logbook/history_entry.h"
#include "logbook/log_window.h"
#include "scoring/county_table.h"
#include "scoring/dupe_check.h"
#include "scoring/score.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

namespace entry_col = screen_map::entry_column;
namespace entry_width = screen_map::entry_width;

enum class Step { kCall, kRstSent, kRstRcvd, kMessage, kCommit };

constexpr uint8_t kCorrectionAttribute = 0x0E;  // yellow on black
constexpr uint8_t kCheckAreaBlank = 0x1F;
constexpr uint8_t kCountyNewsAttribute = 0x1E;  // yellow on blue, the history's colour
constexpr uint8_t kClashAttribute = 0x1C;       // light red on blue: the operator should look

QsoRecord& Current(System& s) { return s.log[s.log.current_qso]; }

void DrawEntryRow(System& s) {
  const QsoRecord& qso = Current(s);
  const int row = s.entry.log_row;
  s.console.WriteFrom(entry_col::kNr, row, qso.nr.str() + " ");
  s.console.WriteFrom(entry_col::kTime, row, qso.time.str() + " ");
  s.console.WriteFrom(entry_col::kRstSent, row, qso.rst_sent.view());
  s.console.WriteFrom(entry_col::kMsgSent, row, qso.msg_sent.view());
  s.console.WriteFrom(entry_col::kRstRcvd, row, qso.rst_rcvd.view());
  s.console.WriteFrom(entry_col::kBand, row, BandName(qso.band));
  s.console.WriteFrom(entry_col::kPart, row, "(" + std::to_string(qso.part) + ")");
}

// The dupe flag, pending mark and points belong to the QSO whose call was
// last evaluated, and to the log as it stood then.
void TakeEvaluation(System& s) {
  s.entry.evaluated_qso = s.log.current_qso;
  s.entry.evaluated_changes = s.log.changes;
}

bool EvaluationHolds(const System& s) {
  return s.entry.evaluated_qso == s.log.current_qso && s.entry.evaluated_changes == s.log.changes;
}

// Dupe check, county and multiplier of the current QSO's call. False, with
// the call error shown, when the county cannot be told.
bool EvaluateCall(System& s, DupeAnswer answer) {
  QsoRecord& qso = Current(s);
  if (s.log.current_qso == s.log.next_qso) {
    // A band or part just changed counts for this QSO's dupe check.
    qso.band = s.log.new_band;
    qso.part = s.log.new_part;
  }
  s.entry.evaluated_qso = 0;
  s.entry.dupe_flag = CheckDupe(s, qso.call.view(), qso.part, qso.band, s.entry.log_row, answer);
  if (IsWiped(qso)) {
    // A wiped QSO scores nothing, whatever its call is corrected to.
    qso.points = 0;
    s.entry.pending_mult.clear();
  } else if (s.entry.dupe_flag) {
    qso.points = 0;
    s.entry.pending_mult.clear();
  } else {
    qso.points = 2;
    s.entry.pending_county = CountyOfCall(s.counties, qso.call.view());
    if (s.entry.pending_county == kNoCounty) {
      s.entry.pending_mult.clear();
      ReportCallError(s);
      return false;
    }
    s.entry.pending_mult = IsNewMultiplier(s, s.entry.pending_county.view(), s.log.new_part, s.log.new_band);
  }
  s.console.WriteFrom(entry_col::kPoints, s.entry.log_row, std::to_string(qso.points));
  TakeEvaluation(s);
  return true;
}

Step CallStep(System& s) {
  if (s.log.current_qso == s.log.next_qso) {
    QsoRecord& qso = Current(s);
    qso.band = s.log.new_band;
    qso.rst_sent = "599";
    qso.rst_rcvd = "599";
    qso.part = s.log.new_part;
  }
  DrawEntryRow(s);
  EditCall(s, entry_col::kCall, s.entry.log_row, entry_width::kCall, Current(s).call);
  QsoRecord& qso = Current(s);
  const EditExit exit = s.entry.edit_exit;
  if (qso.call.empty() && MovesToField(exit)) {
    // No call, nothing to evaluate: the QSO keeps the points its slot holds.
    s.entry.pending_mult.clear();
    s.entry.dupe_flag = false;
    TakeEvaluation(s);
    return exit == EditExit::kEnter ? Step::kRstSent
           : exit == EditExit::kTab ? Step::kRstRcvd
                                    : Step::kMessage;
  }
  // A band or part change before the call is typed has nothing to check;
  // checking it would report a call error and put a "/" in the empty field.
  // The "LA" that FIXLA puts in a fresh field is no call typed either.
  const bool untyped = qso.call.empty() || (s.entry.fix_la && qso.call == "LA");
  if (untyped && exit == EditExit::kEvaluate) return Step::kCall;
  s.console.WriteFrom(entry_col::kCall, s.entry.log_row, qso.call.view());
  if (MovesToField(exit) || exit == EditExit::kEvaluate) {
    const uint8_t outcome = RunCommandWord(s, qso.call.view());
    if (outcome != command_outcome::kNotACommand) {
      QsoRecord& entry = Current(s);
      if (outcome == command_outcome::kRefillPrefix && s.entry.fix_la)
        entry.call = "LA";
      else
        entry.call.clear();
      return Step::kCall;
    }
    // A band or part change evaluates the call as it stands.
    if (exit != EditExit::kEvaluate) ProposeCounty(s);
    // Only the station in front hears "SRI QSO B4": not a correction of an
    // older QSO, and not a band or part change.
    const bool in_front = s.log.current_qso == s.log.next_qso && exit != EditExit::kEvaluate;
    if (!EvaluateCall(s, in_front ? DupeAnswer::kInterrupt : DupeAnswer::kQuiet)) return Step::kCall;
    switch (exit) {
      case EditExit::kEnter:
        return Step::kRstSent;
      case EditExit::kTab:
        return Step::kRstRcvd;
      case EditExit::kSpace:
        return Step::kMessage;
      default:
        return Step::kCall;
    }
  }
  if (exit == EditExit::kQuit) ConfirmQuit(s);
  return Step::kCall;
}

Step RstSentStep(System& s) {
  EditExchange(s, entry_col::kRstSent, s.entry.log_row, entry_width::kRst, Current(s).rst_sent);
  s.console.WriteFrom(entry_col::kRstSent, s.entry.log_row, Current(s).rst_sent.str() + " ");
  switch (s.entry.edit_exit) {
    case EditExit::kEnter:
    case EditExit::kSpace:
      return Step::kRstRcvd;
    case EditExit::kTab:
    case EditExit::kWiped:
    case EditExit::kNewQso:
      return Step::kCall;
    case EditExit::kQuit:
      ConfirmQuit(s);
      return Step::kRstSent;
    default:
      return Step::kRstSent;
  }
}

Step RstRcvdStep(System& s) {
  EditExchange(s, entry_col::kRstRcvd, s.entry.log_row, entry_width::kRst, Current(s).rst_rcvd);
  s.console.WriteFrom(entry_col::kRstRcvd, s.entry.log_row, Current(s).rst_rcvd.str() + " ");
  switch (s.entry.edit_exit) {
    case EditExit::kEnter:
      return Step::kMessage;
    case EditExit::kTab:
      return Step::kRstSent;
    case EditExit::kRedraw:
    case EditExit::kKeyboardSent:
      return Step::kRstRcvd;
    case EditExit::kWiped:
    case EditExit::kNewQso:
      return Step::kCall;
    case EditExit::kQuit:
      ConfirmQuit(s);
      return Step::kRstRcvd;
    default:
      return Step::kMessage;
  }
}

Step MessageStep(System& s) {
  EditExchange(s, entry_col::kMsgRcvd, s.entry.log_row, entry_width::kMsgRcvdEdit, Current(s).msg_rcvd);
  switch (s.entry.edit_exit) {
    case EditExit::kEnter:
      return CheckMessage(s, Current(s).msg_rcvd.view()) != 0 ? Step::kCommit : Step::kMessage;
    case EditExit::kPlus:
      if (CheckMessage(s, Current(s).msg_rcvd.view()) == 0) return Step::kMessage;
      s.entry.send_tu_after_commit = true;
      return Step::kCommit;
    case EditExit::kTab:
      return Step::kRstRcvd;
    case EditExit::kSpace:
    case EditExit::kWiped:
    case EditExit::kNewQso:
      return Step::kCall;
    case EditExit::kQuit:
      ConfirmQuit(s);
      return Step::kMessage;
    default:
      return Step::kMessage;
  }
}

// While an older QSO is on the entry line, the log frame's bottom edge
// names it, so the operator sees at a glance that what is typed corrects
// that QSO and not the station in front.
void MarkCorrection(System& s) {
  const uint16_t marked = s.log.current_qso < s.log.next_qso ? s.log.current_qso : 0;
  if (marked == s.entry.marked_qso) return;
  s.entry.marked_qso = marked;
  const ScopedWindow kept(s.console);
  const screen_map::Rect& frame = screen_map::kLogFrame;
  screen_map::UseRect(s.console, screen_map::kFullScreen);
  const int inside = frame.right - frame.left - 1;
  // The edge takes the colour of its corner, which the mark never covers.
  const uint8_t edge = s.pc.PeekScreen(((frame.bottom - 1) * Pc::kColumns + frame.left - 1) * 2 + 1);
  s.console.WriteRunAt(frame.left + 1, frame.bottom, 0xCD, inside, edge);
  if (marked != 0) {
    const std::string text = " QSO " + std::to_string(marked) + " IN CORRECTION - Esc: BACK TO QSO " +
                             std::to_string(s.log.next_qso) + " ";
    s.console.WriteStringAt(frame.left + 2, frame.bottom, text, kCorrectionAttribute);
  }
}

void ReportLogFull(System& s) {
  const ScopedWindow kept(s.console);
  screen_map::UseCheckArea(s.console);
  s.console.TextBackground(4);
  s.console.TextColor(15);
  s.console.ClearWindow();
  s.console.GoTo(screen_map::kLogNotice.column, screen_map::kLogNotice.row);
  s.console.Write(" The log is full: " + std::to_string(s.log.log_capacity) +
                  " QSOs. This QSO is not logged; quit with Alt-X to keep the log. ");
}

// The check area's row for what the commit found about the county, above
// the clock's row; the rest of the row blank.
void ShowCountyLine(System& s, const std::string& text, uint8_t attribute) {
  const screen_map::Rect& area = screen_map::kCheckArea;
  const int width = area.right - area.left + 1;
  const int row = area.bottom - 5;  // 0-based screen row
  for (int i = 0; i < width; ++i) {
    const bool in_text = i < static_cast<int>(text.size());
    s.pc.PutCell(area.left - 1 + i, row, in_text ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : ' ',
                 in_text ? attribute : kCheckAreaBlank);
  }
}

// The county of the exchange against the letter of the call. A letter the
// history proposed gives way to the county the station sent (it moved
// since, or the history is old): the call takes the received county's
// letter and is evaluated again. A letter the operator typed stays as
// typed. Either way the line for the check area, or empty when they agree.
std::string MatchCountyToExchange(System& s, uint8_t& attribute) {
  QsoRecord& qso = Current(s);
  const uint8_t received = CheckMessage(s, qso.msg_rcvd.view());
  if (received == 0 || IsWiped(qso)) return {};
  const std::string heard = s.counties.entries[received].letter.str();
  const std::string county = CountyOfCall(s.counties, qso.call.view());
  if (county == kNoCounty || county == heard) return {};
  const std::string_view call = qso.call.view();
  const bool proposed = s.entry.history_qso == s.log.current_qso && call == s.entry.history_call.view();
  if (!proposed) {
    attribute = kClashAttribute;
    return " " + qso.call.str() + " sent " + qso.msg_rcvd.str() + ": county letter and exchange differ ";
  }
  const std::string bare(call.substr(0, call.rfind('/')));
  qso.call = bare + "/" + heard;
  s.entry.history_qso = 0;
  EvaluateCall(s, DupeAnswer::kQuiet);
  s.console.WriteFrom(entry_col::kCall, s.entry.log_row, qso.call.view());
  attribute = kCountyNewsAttribute;
  return " " + bare + ": county from the exchange, the history said " + county + " ";
}

}  // namespace

uint8_t CheckMessage(const System& s, std::string_view text) {
  const std::string_view head = text.substr(0, std::min<size_t>(text.size(), 3));
  uint8_t found = 0;
  for (int i = 1; i <= s.counties.count; ++i)
    if (s.counties.entries[i].abbreviation.view() == head) found = static_cast<uint8_t>(i);
  return found;
}

void ReportCallError(System& s) {
  QsoRecord& qso = Current(s);
  screen_map::UseCheckArea(s.console);
  s.console.GoTo(screen_map::kCallError.column, screen_map::kCallError.row);
  s.console.Write(" Error in CALL - ");
  // "varno" is the county: a call with its digit in place lacks only that.
  const char third = qso.call[2];
  s.console.Write(third >= '0' && third <= '9' ? "varno ? " : "number ? ");
  if (qso.call.view().find('/') == std::string_view::npos) qso.call = qso.call.str() + "/";
  screen_map::UseLogWindow(s.console);
}

void CommitQso(System& s) {
  QsoLog& log = s.log;
  if (log.current_qso == log.next_qso && log.Full()) {
    ReportLogFull(s);
    s.entry.send_tu_after_commit = false;
    return;
  }
  QsoRecord& qso = Current(s);
  uint8_t county_attribute = 0;
  const std::string county_line = MatchCountyToExchange(s, county_attribute);
  if (log.current_qso == log.next_qso) {
    qso.time = TimeText(s.pc);
    qso.date = DateText(s.pc);
    // A log checker files the QSO by its time: typed before a period's
    // boundary and logged after it, it belongs to the new part, and is
    // checked for a dupe and a multiplier there.
    if (const int part = PartByStamp(s, qso.time.view(), qso.part); part != 0) {
      SetPart(s, static_cast<uint8_t>(part));
      EvaluateCall(s, DupeAnswer::kQuiet);
      s.console.WriteFrom(entry_col::kPart, s.entry.log_row, "(" + std::to_string(part) + ")");
      ShowClockNews(s, " QSO " + std::to_string(log.current_qso) + " goes to part " + std::to_string(part) +
                           " by its time ");
    }
    QsoRecord& following = log[log.current_qso + 1];
    following.time = qso.time.view();
    following.date = qso.date.view();
    s.console.WriteFrom(entry_col::kTime, s.entry.log_row, qso.time.view());
    if (!s.entry.dupe_flag) s.score.part_points[log.new_part] += qso.points;
    AddWorkedCounty(s, s.entry.pending_mult.view(), log.new_part, log.new_band);
    qso.mult = s.entry.pending_mult.view();
    s.console.WriteFrom(entry_col::kMult, s.entry.log_row, qso.mult.view());
    s.score.part_qsos[log.new_part] += 1;
  } else {
    Rescore(s, log.current_qso, s.entry.dupe_flag, s.entry.log_row);
  }
  if (!county_line.empty()) ShowCountyLine(s, county_line, county_attribute);
  s.console.WriteLine();
  WriteQsoRecord(s, log.current_qso);
  // Where the radio was when the QSO was logged, not when it was corrected.
  if (log.current_qso == log.next_qso) KeepQsoFrequency(s, log.current_qso);
  // The recount of an older QSO can move marks of the QSOs after it: their
  // records follow, or the file would count a county twice or not at all.
  std::vector<uint16_t> redrawn;
  if (log.current_qso != log.next_qso) {
    redrawn = CommitRecount(s);
    redrawn.push_back(log.current_qso);
  }
  const uint16_t committed = log.current_qso;
  log.current_qso += 1;
  if (log.current_qso > log.next_qso) log.next_qso = log.current_qso;
  // Only the new QSO sends what was received last: a logged QSO keeps the
  // county that went on the air.
  if (log.current_qso == log.next_qso) log[log.current_qso].msg_sent = log[committed].msg_rcvd.view();
  PublishCurrentQso(s);
  DrawScorePanel(s);
  if (s.entry.send_tu_after_commit) {
    // The F3 text thanks the station just logged: its marks read that QSO,
    // it follows what is still queued as a word of its own, and so does a
    // corrected call before it.
    const std::string f3 = CwMessage(s, 3).str();
    AppendWordForQso(s, committed, s.entry.call_changed ? log[committed].call.str() + " " + f3 : f3);
  }
  s.entry.log_row = s.entry.log_row < 6 ? static_cast<uint8_t>(s.entry.log_row + 1) : 7;
  // The rows of the QSOs whose points or marks the recount moved show
  // them, as the panel and the records do.
  for (const uint16_t n : redrawn) {
    const int row = s.entry.log_row - (log.current_qso - n);
    if (row >= 1 && row <= 7) DrawLogLine(s, n, row);
  }
  s.entry.call_sent = false;
  s.entry.call_changed = false;
  s.entry.dupe_flag = false;
  s.entry.send_tu_after_commit = false;
  s.entry.pending_mult.clear();
}

void RunEntryLoop(System& s) {
  Step step = Step::kCall;
  for (;;) {
    MarkCorrection(s);
    switch (step) {
      case Step::kCall:
        PracticeBetweenQsos(s);
        step = CallStep(s);
        break;
      case Step::kRstSent:
        step = RstSentStep(s);
        break;
      case Step::kRstRcvd:
        step = RstRcvdStep(s);
        break;
      case Step::kMessage:
        step = MessageStep(s);
        break;
      case Step::kCommit:
        // Browsing in the exchange fields reaches a QSO without passing its
        // call step: its call is evaluated here, and a call error keeps it
        // out of the log.
        if (EvaluationHolds(s) || EvaluateCall(s, DupeAnswer::kQuiet)) CommitQso(s);
        s.entry.send_tu_after_commit = false;
        step = Step::kCall;
        break;
    }
  }
}

}  // namespace varno
