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

}  // namespace

SideWriter::~SideWriter() {
  if (!thread_.joinable()) return;
  const bool done = WaitDone(kEndBound);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    // Whatever is still queued would only be written after the run.
    for (size_t k = 0; k < shared_->jobs.size(); ++k) pc_.SideWorkDone(false);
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

bool SideWriter::Queue(Stream stream, bool whole, Write write) {
  {
    std::lock_guard lock(shared_->mutex);
    std::deque<Job>& jobs = shared_->jobs;
    if (whole) {
      const auto needless =
          std::remove_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.stream == stream; });
      for (auto it = needless; it != jobs.end(); ++it) pc_.SideWorkDone(false);
      jobs.erase(needless, jobs.end());
    } else if (jobs.size() >= kMostQueued) {
      return false;
    }
    pc_.SideWorkQueued();
    jobs.push_back(Job{stream, std::move(write)});
  }
  if (!thread_.joinable()) thread_ = StartThread([shared = shared_, &pc = pc_] { Run(shared, pc); });
  shared_->wake.notify_one();
  return true;
}

void SideWriter::Run(const std::shared_ptr<Shared>& shared, Pc& pc) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
    if (shared->stop) return;
    Job job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->busy = true;
    lock.unlock();
    std::optional<SideNotice> notice = job.write();
    lock.lock();
    shared->busy = false;
    if (shared->stop) return;  // left behind by the end: the Pc may be gone
    if (notice) shared->notices.push_back(std::move(*notice));
    pc.SideWorkDone(notice.has_value());
    if (shared->jobs.empty()) shared->done.notify_all();
  }
}

std::vector<SideNotice> SideWriter::TakeNotices() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->notices, {});
}

bool SideWriter::WaitDone(std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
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
