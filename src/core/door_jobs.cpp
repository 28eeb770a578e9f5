// Door jobs.
#include "core/door_jobs.h"

#include "core/errors.h"

namespace vantrel {

namespace {

// Carries door jobs through the stages Waiting, Open and Ended, kept in a TState that the handle,
// the path's callback and FJobs share. Admit hands the job to the path, Start gives the client a
// handle, and the handle passes bytes and the ending on to the path. Close may step in at any
// moment, so Start and the handle check the stage under the state's mutex, and whoever sets Ended
// first settles the job. FMutex guards only FOpen and FJobs and is never held together with a
// state's mutex.
const std::string kNotListening = "der Server empfängt nicht";
const std::string kCut = "vom Server beendet";

}  // namespace

// One door job, shared by its handle, its place in the job file queue and the open jobs.
class TDoorJobs::TState {
 public:
  enum class TStage { Waiting, Open, Ended };

  std::mutex Mutex;
  TStage Stage = TStage::Waiting;
  std::unique_ptr<TJob> Job;
  TLineSplitter Lines;
  TDoorAdmission Admission;
};

class TDoorJobs::THandle : public TDoorJob {
 public:
  THandle(TDoorJobs& doors, std::shared_ptr<TState> state) : FDoors(doors), FState(std::move(state)) {}

  // A handle dropped without End, Abort or Withdraw ends its job here; after one of them, or after
  // Close, the stage is Ended and nothing is left to do.
  ~THandle() override {
    std::unique_lock lock(FState->Mutex);
    if (FState->Stage != TState::TStage::Open) {
      return;
    }
    FinishData();
    FDoors.FPath.End(*FState->Job, TJobEnding::BySender);
    FState->Stage = TState::TStage::Ended;
    lock.unlock();
    FDoors.Forget(FState);
  }

  void Write(std::string_view bytes) override {
    const std::lock_guard lock(FState->Mutex);
    // Close may have cut the job since the last write. The job's own failure text goes before the
    // general one.
    if (FState->Stage != TState::TStage::Open) {
      throw EInOutError(FState->Job->Failure.empty() ? kCut : FState->Job->Failure);
    }
    // An empty write does not reach Begin, so it leaves a job without data as it was.
    if (bytes.empty()) {
      return;
    }
    FDoors.FPath.Begin(*FState->Job);
    FState->Lines.Append(bytes,
                         [this](std::string_view piece, TLineEnd end) { FDoors.FPath.Data(*FState->Job, piece, end); });
  }

  TJobEnd End() override { return Finish(TJobEnding::Closed, {}); }

  void Abort(const std::string& reason) override { Finish(TJobEnding::Aborted, reason); }

  void Withdraw() override { Finish(TJobEnding::Withdrawn, {}); }

 private:
  TJobEnd Finish(TJobEnding ending, const std::string& reason) {
    std::unique_lock lock(FState->Mutex);
    // A second ending, or one after Close, changes nothing and reports Failed.
    if (FState->Stage != TState::TStage::Open) {
      return TJobEnd::Failed;
    }
    // The rest of an unfinished last line must reach the path before the job's end does.
    FinishData();
    const TJobEnd end = FDoors.FPath.End(*FState->Job, ending, reason);
    FState->Stage = TState::TStage::Ended;
    lock.unlock();
    FDoors.Forget(FState);
    return end;
  }

  // The bytes after the last line feed go in as a raw connection's do.
  void FinishData() {
    try {
      FState->Lines.Finish(
          [this](std::string_view piece, TLineEnd end) { FDoors.FPath.Data(*FState->Job, piece, end); });
    } catch (const EInOutError&) {
      // Named by the path, and the job's end reports it.
    }
  }

  TDoorJobs& FDoors;
  std::shared_ptr<TState> FState;
};

void TDoorJobs::Open() {
  const std::lock_guard lock(FMutex);
  FOpen = true;
}

void TDoorJobs::Close() {
  std::set<std::shared_ptr<TState>> jobs;
  {
    const std::lock_guard lock(FMutex);
    FOpen = false;
    // With the set emptied under the lock, the jobs can be ended without it; a later Forget finds
    // nothing to erase.
    jobs.swap(FJobs);
  }
  for (const auto& state : jobs) {
    std::unique_lock lock(state->Mutex);
    if (state->Stage == TState::TStage::Waiting) {
      state->Stage = TState::TStage::Ended;
      // Moved out under the lock and called after it, so the callback does not run with the state
      // locked.
      auto refused = std::move(state->Admission.Refused);
      lock.unlock();
      refused(kCut);
    } else if (state->Stage == TState::TStage::Open) {
      // What came so far stays in the job file, as with a raw connection cut here.
      try {
        state->Lines.Finish([&](std::string_view piece, TLineEnd end) { FPath.Data(*state->Job, piece, end); });
      } catch (const EInOutError&) {
        // Named by the path, which ends the job as failed.
      }
      FPath.End(*state->Job, TJobEnding::Cut);
      state->Stage = TState::TStage::Ended;
    }
  }
}

void TDoorJobs::Admit(TDoorClient client, TDoorAdmission admission) {
  auto state = std::make_shared<TState>();
  state->Job = FPath.NewJob({std::move(client.PeerIP), client.PeerPort, client.LocalPort,
                             std::move(client.ConnectLines), std::move(client.ConverterEnvironment)});
  {
    const std::lock_guard lock(FMutex);
    if (FOpen) {
      state->Admission = std::move(admission);
      FJobs.insert(state);
    }
  }
  // Still empty if the server was not open. The admission was then not moved from, so its Refused
  // can be called.
  if (!state->Admission.Admitted) {
    admission.Refused(kNotListening);
    return;
  }
  // The callback's copy of the pointer keeps the state alive, even after Close has emptied the
  // set.
  FPath.Admit(*state->Job, [this, state] { return Start(state); });
}

bool TDoorJobs::Start(const std::shared_ptr<TState>& state) {
  bool open = false;
  {
    const std::lock_guard lock(FMutex);
    open = FOpen;
  }
  std::unique_lock lock(state->Mutex);
  // Close has already refused this job, so it must not be answered a second time.
  if (state->Stage != TState::TStage::Waiting) {
    return false;
  }
  TDoorAdmission admission = std::move(state->Admission);
  state->Admission = {};
  // A job file freed by a deactivation's cut goes to no one.
  state->Stage = open ? TState::TStage::Open : TState::TStage::Ended;
  lock.unlock();
  if (!open) {
    admission.Refused(kCut);
    return false;
  }
  // Close may cut the job just before this call; the client still gets a handle, but its writes
  // throw.
  admission.Admitted(std::make_unique<THandle>(*this, state));
  return true;
}

void TDoorJobs::Forget(const std::shared_ptr<TState>& state) {
  const std::lock_guard lock(FMutex);
  FJobs.erase(state);
}

}  // namespace vantrel
