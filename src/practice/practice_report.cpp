// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_report.h"

#include <algorithm>
#include <map>
#include <set>

#include "practice/call_match.h"
#include "scoring/dupe_check.h"

namespace varno {

namespace {

// The characters of the truth that the logged text lost or changed, by an
// alignment of least edits.
void CountMissed(const std::string& truth, const std::string& logged, std::map<uint8_t, int>& missed) {
  // Judges a practice log against the QSOs the stations took as complete, then renders the result
  // as text. JudgeQsos walks the log in order, pairs a logged QSO with at most one completed one,
  // and gathers verdicts, verified score and rate. When a paired QSO has a wrong call or county,
  // CountMissed aligns it with the truth, so missed characters add up over the whole log.
  // ReportText looks verdicts up by position, so it needs the same QSO list in the same order as
  // was judged.
  const size_t n = truth.size(), m = logged.size();
  // d[i][j] is the fewest edits between the first i characters of the truth and the first j logged
  // ones; row and column 0 stand for an empty side.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (truth[i - 1] == logged[j - 1] ? 0 : 1)});
  size_t i = n, j = m;
  // Walks one cheapest path back from the end, taking the diagonal whenever its cost fits. For
  // truth LA3QQ logged as LA3Q the last Q pairs with the logged Q, the Q before it is counted as
  // missed, and LA3 matches. Characters that were logged in excess count for nothing, so the walk
  // may stop once the truth is used up.
  while (i > 0) {
    if (j > 0 && d[i][j] == d[i - 1][j - 1] + (truth[i - 1] == logged[j - 1] ? 0 : 1)) {
      if (truth[i - 1] != logged[j - 1]) missed[static_cast<uint8_t>(truth[i - 1])] += 1;
      --i;
      --j;
    } else if (d[i][j] == d[i - 1][j] + 1) {
      missed[static_cast<uint8_t>(truth[i - 1])] += 1;
      --i;
    } else {
      --j;
    }
  }
}

}  // namespace

const char* VerdictWord(Verdict v) {
  switch (v) {
    case Verdict::kOk:
      return "OK";
    case Verdict::kBustedCall:
      return "BUSTED-CALL";
    case Verdict::kBustedCounty:
      return "BUSTED-COUNTY";
    case Verdict::kNil:
      return "NIL";
    case Verdict::kDupe:
      return "DUPE";
  }
  return "";
}

int PracticeReport::Count(Verdict v) const {
  return static_cast<int>(std::count(verdicts.begin(), verdicts.end(), v));
}

PracticeReport JudgeQsos(const std::vector<LoggedQso>& qsos, const std::vector<Station>& stations,
                         const std::vector<TruthQso>& completed, const std::vector<int>& called,
                         const CountyTable& counties, const std::string& own_county_letter, int minutes) {
  PracticeReport report;
  // A completed QSO can vouch for one logged QSO only; without this mark two log lines could both
  // be verified by it.
  std::vector<bool> used(completed.size(), false);
  std::set<int> logged_stations;
  std::set<std::tuple<std::string, int, int>> worked;  // key, part, band
  std::set<std::tuple<std::string, int, int>> verified_mults;
  std::map<uint8_t, int> missed;
  const auto station_key = [&stations](int n) { return DupeKey(stations[static_cast<size_t>(n)].call); };
  for (const LoggedQso& q : qsos) {
    report.raw_points += q.points;
    if (!q.mult.empty()) report.raw_mults += 1;
    const std::string key = DupeKey(q.call);
    Verdict verdict = Verdict::kNil;
    // The key goes in whatever the verdict turns out to be, so a second entry in the same part and
    // band is a dupe even if the first was busted or NIL. A dupe still keeps its raw points.
    if (!worked.insert({key, q.part, q.band}).second) {
      verdict = Verdict::kDupe;
    } else {
      // The station's own QSO in this part and band; else the nearest call
      // of one whose QSO stands, a busted call.
      int found = -1;
      for (size_t n = 0; n < completed.size() && found < 0; ++n)
        if (!used[n] && completed[n].part == q.part && completed[n].band == q.band &&
            station_key(completed[n].station) == key)
          found = static_cast<int>(n);
      bool busted_call = false;
      if (found < 0) {
        int best = 1 << 20;
        for (size_t n = 0; n < completed.size(); ++n) {
          if (used[n] || completed[n].part != q.part || completed[n].band != q.band) continue;
          const std::string& truth = stations[static_cast<size_t>(completed[n].station)].call;
          const int distance = EditDistance(q.call, truth);
          // The limit grows with the length of the true call: LA3QQ/F has 7 characters and allows
          // 3 edits, JW5XX has 5 and allows 2. Of equally near calls the one completed first wins,
          // since only a smaller distance replaces it.
          if (distance <= static_cast<int>(truth.size() - 1) / 2 && distance < best) {
            best = distance;
            found = static_cast<int>(n);
          }
        }
        busted_call = found >= 0;
      }
      if (found >= 0) {
        used[static_cast<size_t>(found)] = true;
        const Station& st = stations[static_cast<size_t>(completed[static_cast<size_t>(found)].station)];
        logged_stations.insert(completed[static_cast<size_t>(found)].station);
        // Equal dupe keys are not enough for OK: the logged call must match the station's
        // character for character. The call is tested before the county, so a QSO with both wrong
        // counts as a busted call and only its call feeds the missed characters.
        if (busted_call || q.call != st.call) {
          verdict = Verdict::kBustedCall;
          CountMissed(st.call, q.call, missed);
        } else if (q.county != st.county) {
          verdict = Verdict::kBustedCounty;
          CountMissed(st.county, q.county, missed);
        } else {
          verdict = Verdict::kOk;
        }
      } else {
        // A station that called but never took the QSO as complete is a
        // NIL; a call nobody has is busted.
        verdict = Verdict::kBustedCall;
        for (int n : called)
          if (station_key(n) == key) {
            verdict = Verdict::kNil;
            // Counts as logged although the QSO does not stand, which keeps the station out of the
            // unlogged list.
            logged_stations.insert(n);
          }
      }
    }
    if (verdict == Verdict::kOk) {
      report.verified_points += 2;
      // The multiplier is worked out anew from the verified call instead of taken from q.mult, and
      // counts once for each county, part and band.
      const std::string letter = CountyOfCall(counties, q.call);
      if (letter != kNoCounty && letter != own_county_letter &&
          verified_mults.insert({letter, q.part, q.band}).second)
        report.verified_mults += 1;
    }
    report.verdicts.push_back(verdict);
    // A negative minute leaves the QSO out of the rate but not out of the score. Minute 27 falls
    // in block 2, the third ten minutes.
    if (q.minute >= 0) {
      const size_t block = static_cast<size_t>(q.minute / 10);
      if (report.rate.size() <= block) report.rate.resize(block + 1, 0);
      report.rate[block] += 1;
    }
  }
  // Pads the rate with zeros to the set length, rounded up: 25 minutes give 3 blocks. Blocks
  // already added by later QSOs stay.
  const size_t blocks = static_cast<size_t>(std::max(1, (minutes + 9) / 10));
  if (report.rate.size() < blocks) report.rate.resize(blocks, 0);
  for (int n : called)
    if (!logged_stations.count(n)) report.unlogged.push_back(stations[static_cast<size_t>(n)].call);
  std::vector<std::pair<int, uint8_t>> ranked;
  // Negated counts make the ascending sort put the most missed first; equal counts go by character
  // code.
  for (const auto& [ch, count] : missed) ranked.push_back({-count, ch});
  std::sort(ranked.begin(), ranked.end());
  for (size_t n = 0; n < ranked.size() && n < 8; ++n)
    report.missed += (n ? " " : "") + std::string(1, static_cast<char>(ranked[n].second)) +
                     std::to_string(-ranked[n].first);
  return report;
}

namespace {

std::string SourceName(TapSource source) {
  switch (source) {
    case TapSource::kIns:
      return "INS";
    case TapSource::kAutoF3:
      return "+F3";
    case TapSource::kKeyboard:
      return "KEYBOARD";
    case TapSource::kNone:
      return "?";
  }
  // Values without a name of their own in the switch are function keys, 1 to 10 giving F1 to F10.
  const int n = static_cast<int>(source);
  return n >= 1 && n <= 10 ? "F" + std::to_string(n) : "?";
}

}  // namespace

std::string ReportText(const PracticeReport& report, const std::vector<LoggedQso>& qsos, double seconds,
                       const std::map<TapSource, int>& sent_by) {
  char when[32];
  std::snprintf(when, sizeof when, "%.1f", seconds);
  std::string text = "REPORT " + std::string(when) + "\n";
  for (size_t n = 0; n < qsos.size(); ++n) {
    const LoggedQso& q = qsos[n];
    text += "QSO " + std::to_string(q.nr) + " " + q.call + " " + q.county + " " + std::to_string(q.part) +
            " " + (q.band == 2 ? "40" : "80") + " " + VerdictWord(report.verdicts[n]) + "\n";
  }
  text += "NOT LOGGED";
  for (const std::string& call : report.unlogged) text += " " + call;
  text += "\n";
  text += "QSOS " + std::to_string(qsos.size()) + " OK " + std::to_string(report.Count(Verdict::kOk)) +
          " BUSTED-CALL " + std::to_string(report.Count(Verdict::kBustedCall)) + " BUSTED-COUNTY " +
          std::to_string(report.Count(Verdict::kBustedCounty)) + " NIL " +
          std::to_string(report.Count(Verdict::kNil)) + " DUPE " +
          std::to_string(report.Count(Verdict::kDupe)) + "\n";
  text += "SCORE RAW " + std::to_string(report.RawScore()) + " (" + std::to_string(report.raw_points) +
          " x " + std::to_string(report.raw_mults) + ") VERIFIED " + std::to_string(report.VerifiedScore()) +
          " (" + std::to_string(report.verified_points) + " x " + std::to_string(report.verified_mults) +
          ")\n";
  text += "RATE/10MIN";
  for (int r : report.rate) text += " " + std::to_string(r);
  text += "\nMISSED " + report.missed + "\n";
  text += "SENT";
  // The map is ordered by TapSource, so the keys come out in the order of their enum values.
  for (const auto& [source, count] : sent_by) text += " " + SourceName(source) + " " + std::to_string(count);
  text += "\n";
  return text;
}

}  // namespace varno
