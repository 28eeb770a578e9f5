// The converter queue.
#include "core/converter_queue.h"

#include <algorithm>

#include "core/errors.h"

namespace vantrel {

namespace {

using TClock = std::chrono::steady_clock;

// Runs converters through two lists: a waiting entry moves from FWaiting to FRunning when a place
// is free and leaves there when its process ends. The starter thread does the moving in Run, while
// Enqueue, Withdraw and Ended change the lists under the same FMutex. An entry's Released flag
// records that its job file has been given up, so that it is not given up twice. The window, the
// launcher and the events are called with FMutex free, so a callback may ask Holds without locking
// twice.
const std::string kOverwritten = "der nächste Auftrag überschreibt die Datei";

std::vector<std::string> NotStartedLine(const std::string& job_file_name, const std::string& reason) {
  return {"Fehler   :Konverter für " + job_file_name + " nicht gestartet: " + reason};
}

}  // namespace

TConverterQueue::TConverterQueue(WindowPort& window, TSettings& settings, TProcessLauncher& launcher, TEvents events)
    : FWindow(window), FSettings(settings), FLauncher(launcher), FEvents(std::move(events)) {
  FStarter = std::thread([this] { Run(); });
}

TConverterQueue::~TConverterQueue() { Stop(); }

void TConverterQueue::Enqueue(TConverterJob job) {
  // The patience counts from queueing, and the deadline is fixed here: a later change of the
  // setting does not move it.
  TEntry entry{std::move(job), TClock::now() + FSettings.Options().ConverterPatience};
  {
    const std::lock_guard lock(FMutex);
    if (!FStopping) {
      FWaiting.push_back(std::move(entry));
      FChanged.notify_all();
      return;
    }
  }
  // Once stopping has begun, Run may be gone already, so the entry is dropped on the caller's
  // thread instead of waiting for ever.
  Drop(std::move(entry), "Programmende");
}

void TConverterQueue::Withdraw(const std::string& job_file_name) {
  std::unique_lock lock(FMutex);
  const auto waiting = std::find_if(FWaiting.begin(), FWaiting.end(),
                                    [&](const TEntry& entry) { return entry.Job.JobFileName == job_file_name; });
  // Nothing waits on this file; a converter already running on it is left alone.
  if (waiting == FWaiting.end()) {
    return;
  }
  TEntry entry = std::move(*waiting);
  FWaiting.erase(waiting);
  lock.unlock();
  // The new job has the file, so it is not released again.
  entry.Released = true;
  Drop(std::move(entry), kOverwritten);
}

TConverterQueue::THold TConverterQueue::Holds(const std::string& job_file_name) {
  const std::lock_guard lock(FMutex);
  // A released entry no longer holds its file, even while it is still in a list.
  const auto same_file = [&](const TEntry& entry) { return entry.Job.JobFileName == job_file_name && !entry.Released; };
  if (std::any_of(FRunning.begin(), FRunning.end(), same_file)) {
    return THold::Running;
  }
  return std::any_of(FWaiting.begin(), FWaiting.end(), same_file) ? THold::Waiting : THold::None;
}

void TConverterQueue::Stop(std::chrono::milliseconds grace) {
  {
    const std::lock_guard lock(FMutex);
    // The first call sets the grace; a later one, such as the destructor's, cannot change it.
    if (!FStopping) {
      FStopping = true;
      FGrace = grace;
      FGraceEnd = TClock::now() + grace;
    }
    FChanged.notify_all();
  }
  if (FStarter.joinable()) {
    FStarter.join();
  }
}

void TConverterQueue::Run() {
  std::unique_lock lock(FMutex);
  for (;;) {
    // The names are collected under the lock and released without it. The lists may change
    // meanwhile, so the round starts afresh.
    if (const std::vector<std::string> expired = ExpiredHolds(TClock::now()); !expired.empty()) {
      lock.unlock();
      for (const std::string& job_file_name : expired) {
        FEvents.Release(job_file_name);
      }
      lock.lock();
      continue;
    }
    // This needs no free place, but it looks at the front only: a released entry further back
    // keeps its turn until it gets here.
    if (!FWaiting.empty() && FWaiting.front().Released) {
      // Its file went to the next job, which may be writing it by now.
      TEntry entry = std::move(FWaiting.front());
      FWaiting.pop_front();
      lock.unlock();
      Drop(std::move(entry), kOverwritten);
      lock.lock();
      continue;
    }
    if (!FWaiting.empty() && FRunning.size() < FSettings.Options().ConverterLimit) {
      // The entry counts as running before its start: with a limit of 2 and one running, this
      // makes 2, and the next entry waits.
      FRunning.push_back(std::move(FWaiting.front()));
      FWaiting.pop_front();
      const auto entry = std::prev(FRunning.end());
      // A start may take a while; queueing and ends go on meanwhile.
      lock.unlock();
      Launch(entry);
      lock.lock();
      continue;
    }
    // Tested after the start step, so that even with a grace of zero the free places are filled
    // before the rest is dropped.
    if (FStopping && (TClock::now() >= FGraceEnd || (FWaiting.empty() && FRunning.empty()))) {
      std::deque<TEntry> left = std::move(FWaiting);
      FWaiting.clear();
      lock.unlock();
      for (TEntry& entry : left) {
        Drop(std::move(entry), "Programmende");
      }
      if (FGrace > std::chrono::milliseconds::zero()) {
        // The launcher stops them in its own time (SIGTERM, then SIGKILL) and reports each end.
        FLauncher.StopAll();
        lock.lock();
        // The exit callbacks use this queue, so the thread stays until Ended has erased the last
        // entry.
        FChanged.wait(lock, [this] { return FRunning.empty(); });
      }
      return;
    }
    if (FStopping) {
      // Within the grace: converters still start as places free.
      FChanged.wait_until(lock, FGraceEnd);
      continue;
    }
    // The maximum means that no unreleased entry waits, so there is no time to wake at.
    if (const auto deadline = NextDeadline(); deadline != TClock::time_point::max()) {
      FChanged.wait_until(lock, deadline);
    } else {
      FChanged.wait(lock);
    }
  }
}

std::vector<std::string> TConverterQueue::ExpiredHolds(TClock::time_point now) {
  std::vector<std::string> expired;
  const auto take = [&](TEntry& entry) {
    if (!entry.Released && now >= entry.Deadline) {
      entry.Released = true;
      expired.push_back(entry.Job.JobFileName);
    }
  };
  std::for_each(FWaiting.begin(), FWaiting.end(), take);
  return expired;
}

TClock::time_point TConverterQueue::NextDeadline() const {
  auto next = TClock::time_point::max();
  const auto earlier = [&](const TEntry& entry) {
    // A released entry's deadline has passed; counting it would make the wait in Run return at
    // once, again and again.
    if (!entry.Released) {
      next = std::min(next, entry.Deadline);
    }
  };
  std::for_each(FWaiting.begin(), FWaiting.end(), earlier);
  return next;
}

void TConverterQueue::Launch(std::list<TEntry>::iterator entry) {
  // Once the process runs, its end may come at any moment and take the entry away.
  const TLaunchPlan plan = entry->Job.Plan;
  FWindow.AddStatusLines(plan.StatusLines);
  TProcessWatch watch;
  watch.TimeLimit = FSettings.Options().ConverterTimeLimit;
  watch.OnExit = [this, entry](const std::string& failure) { Ended(entry, failure); };
  try {
    FLauncher.Start(plan.Program, plan.Arguments, plan.Environment, std::move(watch));
  } catch (const Exception& error) {
    FWindow.AddStatusLines({"Fehler   :" + plan.Program + " nicht gestartet: " + error.what()});
    // The failure is already in the status log, so the empty text keeps Ended from adding a line;
    // place and file are freed all the same.
    Ended(entry, {});
  }
  FEvents.Left();
}

void TConverterQueue::Ended(std::list<TEntry>::iterator entry, const std::string& failure) {
  std::unique_lock lock(FMutex);
  // Copied before the erase, which destroys the entry.
  const std::string job_file_name = entry->Job.JobFileName;
  const std::string program = entry->Job.Plan.Program;
  const bool release = !entry->Released;
  FRunning.erase(entry);
  FChanged.notify_all();
  lock.unlock();
  if (!failure.empty()) {
    FWindow.AddStatusLines({"Fehler   :" + program + " " + failure + " (" + job_file_name + ")"});
  }
  if (release) {
    FEvents.Release(job_file_name);
  }
}

void TConverterQueue::Drop(TEntry entry, const std::string& reason) {
  FWindow.AddStatusLines(NotStartedLine(entry.Job.JobFileName, reason));
  if (!entry.Released) {
    FEvents.Release(entry.Job.JobFileName);
  }
  FEvents.Left();
}

}  // namespace vantrel
