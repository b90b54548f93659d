// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One practice contest: the simulator, its record NAME.SIM (the header,
// then a line per transmission of a simulated station as it starts) and
// the report at the end, shared by the thread that listens to the keyer's
// character tap and the main flow.
//
// The record is written through a FileSystem of the practice's own (the
// log's folder), so the listening thread never touches the main flow's.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends.h"
#include "platform/char_tap.h"
#include "platform/pc.h"
#include "practice/band_audio.h"
#include "practice/practice_report.h"
#include "practice/simulator.h"

namespace varno {

struct PracticeStart {
  std::string sim_name;      // NAME.SIM as the folder has it
  std::string existing_sim;  // its text when it was there: the settings stand in it
  CountyTable counties;
  const CallHistory* history = nullptr;
  std::string own_call;
  std::string own_county_letter;
  uint32_t pitch_hz = 500;  // the own sidetone's; the stations lie around it
  std::string version;
  std::string started;   // "2026-12-22 17:05:30" UTC
  int start_minute = 0;  // of the UTC day
  uint64_t start_tick = 0;
};

// The settings written in an existing record's header, the last one of
// each name winning; the defaults for the rest.
PracticeSettings ReadPracticeSettings(const std::string& sim_text);
std::string PracticeHeader(uint64_t seed, const PracticeSettings& settings, const PracticeStart& start,
                           size_t stations);

class PracticeRun {
 public:
  // files: the log's folder, for NAME.SIM and PRACTICE.CSV.
  PracticeRun(FileSystem& files, uint64_t seed) : files_(files), seed_(seed) {}
  ~PracticeRun();
  uint64_t seed() const { return seed_; }
  // Before Begin: where the band is to be heard (the sidetone's stream);
  // called with the band at Begin, false when nothing can play it, and with
  // null before it goes. None: the band is not rendered.
  void HearBandThrough(std::function<bool(ReceiverAudio*)> attach) { attach_ = std::move(attach); }

  // Main flow, once the log is open: the callers and the record's header.
  // False with a line in fault when the record cannot be written.
  bool Begin(const PracticeStart& start, std::string& fault);
  bool Begun() const;

  // The listening thread (or a test): takes what the tap holds and runs the
  // stations up to now_tick, the engine tick now; tap may be null. Returns
  // the tick of the next thing due unless an entry comes first.
  uint64_t Pump(CharTap* tap, uint64_t now_tick);
  // Main flow: the part and band new QSOs are logged in.
  void SetPartAndBand(uint8_t part, uint8_t band);
  // The practice's set length has passed (told once by TakeTimeUp).
  bool TimeUp() const;
  bool TakeTimeUp();
  // A failure of the record's writing, latched until taken.
  std::string TakeFault();

  // Main flow: the report on the QSOs of the run, appended to NAME.SIM;
  // the final one also adds the run's line to PRACTICE.CSV (once).
  PracticeReport Report(const std::vector<LoggedQso>& qsos, const std::string& date, bool final,
                        std::string& text);
  bool Finished() const;
  int StartMinute() const;
  std::string SimName() const;

 private:
  void Append(const std::string& line);  // mutex_ held
  void AppendCsv(const std::string& line);

  FileSystem& files_;
  const uint64_t seed_;
  mutable std::mutex mutex_;
  std::unique_ptr<Simulator> simulator_;  // guarded by mutex_
  std::function<bool(ReceiverAudio*)> attach_;
  std::unique_ptr<BandAudio> band_;  // the sound thread renders it
  PracticeStart start_;              // guarded by mutex_
  PracticeSettings settings_;        // guarded by mutex_
  uint64_t sim_size_ = 0;            // guarded by mutex_
  std::deque<TapEntry> pending_;     // guarded by mutex_: entries not yet due
  std::string fault_;                // guarded by mutex_
  uint64_t last_tick_ = 0;           // guarded by mutex_: the stations ran up to it
  bool fault_told_ = false;          // guarded by mutex_
  bool time_up_told_ = false;        // guarded by mutex_
  bool finished_ = false;            // guarded by mutex_
};

// The thread that listens: sleeps on the tap, wakes to pump the stations,
// and tells the main flow (through the Pc) when the time is up or the
// record fails. Stopped and joined by its destructor.
class PracticeListener {
 public:
  PracticeListener(PracticeRun& run, Pc& pc);
  ~PracticeListener();
  PracticeListener(const PracticeListener&) = delete;
  PracticeListener& operator=(const PracticeListener&) = delete;

 private:
  void Listen();
  PracticeRun& run_;
  Pc& pc_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace varno
