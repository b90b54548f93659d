// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/threads.h"

namespace varno {

namespace {

constexpr const char* kCsvName = "PRACTICE.CSV";
constexpr size_t kStations = 300;

std::vector<std::string> Abbreviations(const CountyTable& counties) {
  std::vector<std::string> list;
  for (int n = 1; n <= counties.count; ++n)
    list.push_back(counties.entries[static_cast<size_t>(n)].abbreviation.str());
  return list;
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

PracticeSettings ReadPracticeSettings(const std::string& sim_text) {
  PracticeSettings settings;
  std::istringstream lines(sim_text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, value;
    if (!(words >> name >> value)) continue;
    const bool on = value == "ON";
    int number = 0;
    try {
      number = std::stoi(value);
    } catch (...) {
      number = -1;
    }
    // Up to 64: a club's worst pile-up, and the one the benchmarks run.
    if (name == "ACTIVITY" && number >= 1 && number <= 64) settings.activity = number;
    if (name == "NOISE" && number >= 0 && number <= 9) settings.noise = number;
    if (name == "QSB" && number >= 0 && number <= 9) settings.qsb = number;
    if (name == "QRN" && number >= 0 && number <= 9) settings.qrn = number;
    if (name == "QRM" && (on || value == "OFF")) settings.qrm = on;
    if (name == "QSK" && (on || value == "OFF")) settings.qsk = on;
    if (name == "MINUTES" && number >= 1 && number <= 600) settings.minutes = number;
  }
  return settings;
}

std::string PracticeHeader(uint64_t seed, const PracticeSettings& settings, const PracticeStart& start,
                           size_t stations) {
  std::string text = "VARNO PRACTICE " + start.version + "\n";
  text += "SEED " + std::to_string(seed) + "\n";
  text += "START " + start.started + "\n";
  text += "ACTIVITY " + std::to_string(static_cast<int>(settings.activity)) + "\n";
  text += "NOISE " + std::to_string(settings.noise) + "\n";
  text += "QSB " + std::to_string(settings.qsb) + "\n";
  text += "QRN " + std::to_string(settings.qrn) + "\n";
  text += std::string("QRM ") + OnOff(settings.qrm) + "\n";
  text += std::string("QSK ") + OnOff(settings.qsk) + "\n";
  text += "MINUTES " + std::to_string(settings.minutes) + "\n";
  text += "STATIONS " + std::to_string(stations) + (start.history ? " HISTORY" : " MADE") + "\n";
  return text;
}

PracticeRun::~PracticeRun() {
  // The sound thread lets the band go before it does.
  if (attach_ && band_) attach_(nullptr);
}

bool PracticeRun::Begin(const PracticeStart& start, std::string& fault) {
  std::lock_guard lock(mutex_);
  if (attach_) {
    band_ = std::make_unique<BandAudio>(seed_, ReadPracticeSettings(start.existing_sim), start.pitch_hz);
    band_->Anchor(start.start_tick);
    // Without a stream to play it (the PC speaker, no sound) nobody would
    // take what is added: no band.
    if (!attach_(band_.get())) band_.reset();
  }
  start_ = start;
  settings_ = ReadPracticeSettings(start.existing_sim);
  std::vector<Station> stations =
      MakePopulation(seed_, start.counties, start.history, start.own_call, kStations);
  const size_t count = stations.size();
  simulator_ = std::make_unique<Simulator>(seed_, settings_, std::move(stations),
                                           Abbreviations(start.counties), start.own_call, start.start_tick);
  sim_size_ = start.existing_sim.size();
  std::string text = PracticeHeader(seed_, settings_, start, count);
  if (sim_size_ > 0 && start.existing_sim.back() != '\n') text = "\n" + text;
  Append(text);
  if (!fault_.empty()) fault = fault_;
  return fault_.empty();
}

bool PracticeRun::Begun() const {
  std::lock_guard lock(mutex_);
  return simulator_ != nullptr;
}

void PracticeRun::Append(const std::string& text) {
  if (!fault_.empty()) return;  // a record with a hole would mislead whoever follows it
  if (const int err = files_.WriteAt(start_.sim_name, sim_size_, text); err != 0) {
    fault_ = "Practice record " + start_.sim_name + " not written: " + std::strerror(err);
    return;
  }
  sim_size_ += text.size();
}

uint64_t PracticeRun::Pump(CharTap* tap, uint64_t now_tick) {
  std::lock_guard lock(mutex_);
  if (!simulator_) {
    // Nothing is heard before the practice begins.
    TapEntry dropped;
    while (tap && tap->Pop(dropped)) {
    }
    return now_tick + 1;
  }
  TapEntry entry;
  while (tap && tap->Pop(entry)) pending_.push_back(entry);
  // The tick under way may still push: only what lies before it is final.
  const uint64_t horizon = now_tick > 0 ? now_tick - 1 : 0;
  while (!pending_.empty() && pending_.front().tick <= horizon) {
    simulator_->Hear(pending_.front());
    pending_.pop_front();
  }
  simulator_->AdvanceTo(horizon);
  last_tick_ = std::max(last_tick_, horizon);
  for (const Transmission& t : simulator_->TakeTransmissions()) {
    if (band_) band_->AddAtTick(t);
    char when[32];
    std::snprintf(when, sizeof when, "%.1f ", simulator_->Seconds(t.tick));
    Append(when + t.call + " " + t.text + "\n");
  }
  // An entry held for the next pump is due at once.
  return pending_.empty() ? simulator_->NextDue() : horizon + 1;
}

void PracticeRun::SetPartAndBand(uint8_t part, uint8_t band) {
  std::lock_guard lock(mutex_);
  if (simulator_) simulator_->SetPartAndBand(part, band);
}

bool PracticeRun::TimeUp() const {
  std::lock_guard lock(mutex_);
  return simulator_ && simulator_->TimeUp();
}

bool PracticeRun::TakeTimeUp() {
  std::lock_guard lock(mutex_);
  if (!simulator_ || !simulator_->TimeUp() || time_up_told_) return false;
  time_up_told_ = true;
  return true;
}

std::string PracticeRun::TakeFault() {
  std::lock_guard lock(mutex_);
  // The record stays stopped; the operator is told once.
  if (fault_.empty() || fault_told_) return {};
  fault_told_ = true;
  return fault_;
}

bool PracticeRun::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::string PracticeRun::SimName() const {
  std::lock_guard lock(mutex_);
  return start_.sim_name;
}

int PracticeRun::StartMinute() const {
  std::lock_guard lock(mutex_);
  return start_.start_minute;
}

PracticeReport PracticeRun::Report(const std::vector<LoggedQso>& qsos, const std::string& date, bool final,
                                   std::string& text) {
  std::lock_guard lock(mutex_);
  if (!simulator_) return {};
  const PracticeReport report =
      JudgeQsos(qsos, simulator_->stations(), simulator_->completed(), simulator_->called(), start_.counties,
                start_.own_county_letter, settings_.minutes);
  text = ReportText(report, qsos, simulator_->Seconds(std::max(last_tick_, start_.start_tick)),
                    simulator_->sent_by());
  Append(text);
  if (final && !finished_) {
    finished_ = true;
    const int busted = report.Count(Verdict::kBustedCall) + report.Count(Verdict::kBustedCounty);
    AppendCsv(date + "," + std::to_string(seed_) + "," + std::to_string(settings_.minutes) + "," +
              std::to_string(qsos.size()) + "," + std::to_string(report.Count(Verdict::kOk)) + "," +
              std::to_string(busted) + "," + std::to_string(report.Count(Verdict::kNil)) + "," +
              std::to_string(report.VerifiedScore()) + "\n");
  }
  return report;
}

void PracticeRun::AppendCsv(const std::string& line) {
  std::string old;
  bool exists = false;
  files_.Exists(kCsvName, exists);
  if (exists && files_.ReadWhole(kCsvName, old) != 0) return;
  std::string text = old.empty() ? "date,seed,minutes,qsos,verified,busted,nil,score\n" + line : line;
  if (!old.empty() && old.back() != '\n') text = "\n" + text;
  if (const int err = files_.WriteAt(kCsvName, old.size(), text); err != 0 && fault_.empty())
    fault_ = std::string(kCsvName) + " not written: " + std::strerror(err);
}

PracticeListener::PracticeListener(PracticeRun& run, Pc& pc) : run_(run), pc_(pc) {
  thread_ = StartThread([this] { Listen(); });
}

PracticeListener::~PracticeListener() {
  stop_.store(true);
  if (CharTap* tap = pc_.Tap()) tap->Wake();
  thread_.join();
}

void PracticeListener::Listen() {
  CharTap* tap = pc_.Tap();
  // While the keyer idles the timer may sleep across the IRQ0s and count
  // them only later: the ticks that have come are reckoned from the clock
  // since the count was last seen to move, at the contest's rate, a few
  // ticks short so the tap's entries are never overtaken.
  constexpr uint32_t kContestDivisor = 5957;
  uint64_t seen_count = pc_.Irq0Count();
  auto seen_at = std::chrono::steady_clock::now();
  double wait_ticks = 0;
  while (!stop_.load()) {
    // Until the next thing due, a new entry, or a quarter of a second (the
    // set length and the record's faults are looked at between).
    const int64_t wait_ns =
        std::clamp<int64_t>(static_cast<int64_t>(wait_ticks * 1e9 / kTicksPerSecond), 2'000'000, 250'000'000);
    if (tap)
      tap->Wait(wait_ns);
    else
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ns));
    const auto now = std::chrono::steady_clock::now();
    const uint64_t count = pc_.Irq0Count();
    uint64_t ticks = count;
    if (count != seen_count || pc_.TimerDivisor() != kContestDivisor) {
      seen_count = count;
      seen_at = now;
    } else {
      const double since = std::chrono::duration<double>(now - seen_at).count();
      const uint64_t reckoned = seen_count + static_cast<uint64_t>(since * kTicksPerSecond);
      if (reckoned > count + 4) ticks = reckoned - 4;
    }
    const uint64_t due = run_.Pump(tap, ticks);
    // Nothing due is the largest tick: a second's worth is as good.
    wait_ticks = due > ticks ? static_cast<double>(std::min<uint64_t>(due - ticks, 200)) : 0.0;
    if (run_.TakeTimeUp()) pc_.PostDeviceFault("Practice time is up: the report comes with the next QSO");
    if (const std::string fault = run_.TakeFault(); !fault.empty()) pc_.PostDeviceFault(fault);
  }
}

}  // namespace varno
