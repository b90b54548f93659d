// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writes beside the log that the entry line must not wait for: the
// backup's copy and the frequency file. The record's own sync comes first,
// on the main flow; these follow on a thread of their own, in the order
// they were handed over, through a queue of bounded length. The thread
// takes what is queued at once: each change goes into the copy that
// thread keeps of its file, in order, and then each file touched is
// written with one sync, so QSOs typed ahead cost the copies one sync
// for many. What the writes have to say (a fault, a backup whole again)
// comes back to the main flow in order, to be shown between keys.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system_fwd.h"

namespace varno {

class Pc;

// A line for the operator from a write on the writer's thread.
struct SideNotice {
  enum Kind {
    kBackupFault,  // kept on screen until a write there works again
    kBackupWhole,  // the first write that worked after a fault
    kRadioFault,   // the frequency file, in the radio's row
  } kind;
  std::string text;
};

class SideWriter {
 public:
  // The files written: each keeps its own order; a change that gives a
  // whole file makes the ones queued before it of that file needless.
  enum class Stream { kBackup, kBackupParameters, kFrequencies };
  static constexpr int kStreams = 3;
  // A change to the writer's copy of a file, on the writer's thread.
  using Change = std::function<void()>;
  // Writes what the changes since the last write made of the file, and
  // says what the operator is to read, on the writer's thread.
  using Write = std::function<std::optional<SideNotice>()>;
  static constexpr size_t kMostQueued = 256;

  explicit SideWriter(Pc& pc) : pc_(pc) {}
  // Waits a little for what is queued, as the quit does; a write that
  // hangs longer (a stick that stopped answering) is left to the end of
  // the process.
  ~SideWriter();
  SideWriter(const SideWriter&) = delete;
  SideWriter& operator=(const SideWriter&) = delete;

  // Main flow, before the first change of the stream is queued.
  void SetWrite(Stream stream, Write write);
  // Main flow. False, with nothing queued, when the queue is full: the
  // caller hands over its whole file instead (whole), which always goes.
  bool Queue(Stream stream, bool whole, Change change);
  // Main flow: the lines the writes left since the last call, in order.
  std::vector<SideNotice> TakeNotices();
  // Main flow: true once every write queued so far is done; false when
  // bound passed first.
  bool WaitDone(std::chrono::milliseconds bound);

 private:
  struct Job {
    Stream stream;
    Change change;
  };
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;     // a job queued, or the end
    std::condition_variable done;     // the queue ran empty
    std::deque<Job> jobs;             // guarded by mutex
    bool busy = false;                // guarded by mutex: a job is being written
    bool stop = false;                // guarded by mutex
    bool hurry = false;               // guarded by mutex: the run ends, no waiting for a pause
    std::vector<SideNotice> notices;  // guarded by mutex
    Write writes[kStreams];           // set before the thread starts
  };
  static void Run(const std::shared_ptr<Shared>& shared, Pc& pc);

  Pc& pc_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;  // started with the first job
};

// Between keys, on the main flow: what the writes said since, in order.
void ShowSideFileNews(System& s);

}  // namespace varno
