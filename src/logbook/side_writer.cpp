// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/side_writer.h"

#include <algorithm>
#include <utility>

#include "logbook/backup.h"
#include "platform/pc.h"
#include "platform/threads.h"
#include "system.h"

namespace varno {

namespace {

// Beyond the quit's own wait for the writes (a run that ends otherwise
// gets only this); a sound stick takes a whole log in a few milliseconds.
constexpr std::chrono::milliseconds kEndBound{300};
// A pause between commits longer than this ends a burst of QSOs.
constexpr std::chrono::milliseconds kPause{10};
// The copies are never further behind the log than this; the quit's wait
// for them ends the waiting.
constexpr std::chrono::milliseconds kMostDelay{100};

}  // namespace

SideWriter::~SideWriter() {
  if (!thread_.joinable()) return;
  const bool done = WaitDone(kEndBound);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    // Whatever is still queued would only be written after the run.
    pc_.SideWorkDone(static_cast<int>(shared_->jobs.size()), false);
    shared_->jobs.clear();
  }
  shared_->wake.notify_all();
  if (done) {
    thread_.join();
  } else {
    // The write under way keeps only the shared queue alive; it tells
    // nobody when it returns.
    thread_.detach();
  }
}

void SideWriter::SetWrite(Stream stream, Write write) {
  std::lock_guard lock(shared_->mutex);
  shared_->writes[static_cast<int>(stream)] = std::move(write);
}

bool SideWriter::Queue(Stream stream, bool whole, Change change) {
  {
    std::lock_guard lock(shared_->mutex);
    std::deque<Job>& jobs = shared_->jobs;
    if (whole) {
      const auto needless =
          std::remove_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.stream == stream; });
      pc_.SideWorkDone(static_cast<int>(jobs.end() - needless), false);
      jobs.erase(needless, jobs.end());
    } else if (jobs.size() >= kMostQueued) {
      return false;
    }
    pc_.SideWorkQueued();
    jobs.push_back(Job{stream, std::move(change)});
  }
  if (!thread_.joinable()) thread_ = StartThread([shared = shared_, &pc = pc_] { Run(shared, pc); });
  shared_->wake.notify_one();
  return true;
}

void SideWriter::Run(const std::shared_ptr<Shared>& shared, Pc& pc) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
    // While the operator's QSOs keep coming (typed ahead), the log's own
    // syncs go first: the copies wait for a pause, or for a little while
    // at most, and then take them all with one sync.
    const auto first = std::chrono::steady_clock::now();
    for (size_t seen = 0; !shared->stop && !shared->hurry && shared->jobs.size() != seen;) {
      seen = shared->jobs.size();
      const auto until = std::min(std::chrono::steady_clock::now() + kPause, first + kMostDelay);
      shared->wake.wait_until(lock, until,
                              [&] { return shared->stop || shared->hurry || shared->jobs.size() != seen; });
      if (std::chrono::steady_clock::now() >= first + kMostDelay) break;
    }
    if (shared->stop) return;
    std::deque<Job> batch = std::exchange(shared->jobs, {});
    Write writes[kStreams];
    for (int stream = 0; stream < kStreams; ++stream) writes[stream] = shared->writes[stream];
    shared->busy = true;
    lock.unlock();
    bool touched[kStreams] = {};
    for (Job& job : batch) {
      job.change();
      touched[static_cast<int>(job.stream)] = true;
    }
    std::vector<SideNotice> said;
    for (int stream = 0; stream < kStreams; ++stream)
      if (touched[stream] && writes[stream])
        if (std::optional<SideNotice> notice = writes[stream]()) said.push_back(std::move(*notice));
    lock.lock();
    shared->busy = false;
    if (shared->stop) return;  // left behind by the end: the Pc may be gone
    for (SideNotice& notice : said) shared->notices.push_back(std::move(notice));
    pc.SideWorkDone(static_cast<int>(batch.size()), !said.empty());
    if (shared->jobs.empty()) shared->done.notify_all();
  }
}

std::vector<SideNotice> SideWriter::TakeNotices() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->notices, {});
}

bool SideWriter::WaitDone(std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
  shared_->hurry = true;
  shared_->wake.notify_all();
  return shared_->done.wait_for(lock, bound, [&] { return shared_->jobs.empty() && !shared_->busy; });
}

void ShowSideFileNews(System& s) {
  if (s.pc.TakeSideNews())
    for (SideNotice& notice : s.side_writer.TakeNotices()) {
      if (notice.kind == SideNotice::kRadioFault)
        s.pc.PostRadioFault(std::move(notice.text));
      else
        ShowBackupNotice(s, notice);
    }
  RedrawBackupFault(s);
}

}  // namespace varno
