// vantrel_probe: the desktop program with a watch on its message loop, for bench/run desktop.
// A 10 ms timer notes how late its ticks come at worst and how many lines the data view shows;
// the figures go to the file named by VANTREL_PROBE_OUT, which the bench reads while it runs.
// SIGUSR1 starts the worst lateness afresh, so the start-up's first painting is left out.
#include <signal.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "gui/desktop_program.h"
#include "gui/frm_server.h"
#include "gui/line_view.h"

namespace vantrel {

namespace {

constexpr int kTickMs = 10;
constexpr std::int64_t kTickNs = std::int64_t{kTickMs} * 1000000;
constexpr std::int64_t kWriteEveryMs = 1000;

// Set by the signal handler on whichever thread the signal lands, taken by the next tick.
std::atomic<bool> RestartWanted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

void WantRestart(int) { RestartWanted.store(true); }

// The bench compares these times with its own clock, so both must be CLOCK_MONOTONIC.
std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

class TMessageLoopProbe : public QObject {
 public:
  TMessageLoopProbe(TfrmServer& form, std::string out_path)
      : QObject(&form),
        FForm(form),
        FOutPath(std::move(out_path)),
        FTempPath(FOutPath + ".new"),
        FLines(form.MMData->LineCount()),
        FLinesChangedNs(MonotonicNs()),
        FMeasuringSinceNs(FLinesChangedNs) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(kTickMs);
    connect(&FTimer, &QTimer::timeout, this, &TMessageLoopProbe::Tick);
    // From the message loop, which a failed write can end; here it has not started yet.
    QTimer::singleShot(0, this, &TMessageLoopProbe::Write);
    FSinceTick.start();
    FSinceWrite.start();
    FTimer.start();
  }

 private:
  void Tick() {
    const std::int64_t late = FSinceTick.nsecsElapsed() - kTickNs;
    FSinceTick.restart();
    ++FTicks;
    if (RestartWanted.exchange(false)) {
      FMaxLateNs = 0;
      FTicks = 0;
      FMeasuringSinceNs = MonotonicNs();
      Write();
      return;
    }
    const int lines = FForm.MMData->LineCount();
    if (lines != FLines) {
      FLines = lines;
      FLinesChangedNs = MonotonicNs();
    }
    if (late > FMaxLateNs) {
      FMaxLateNs = late;
      Write();
    } else if (FSinceWrite.elapsed() >= kWriteEveryMs) {
      Write();
    }
  }

  // Written whole under another name and renamed over the old file, so a reader never sees
  // half of it.
  void Write() {
    FSinceWrite.restart();
    const std::string text = "max_late_ms " + std::to_string(static_cast<double>(FMaxLateNs) / 1e6) + " ticks " +
                             std::to_string(FTicks) + " lines " + std::to_string(FLines) + " lines_changed_ns " +
                             std::to_string(FLinesChangedNs) + " measuring_since_ns " +
                             std::to_string(FMeasuringSinceNs) + "\n";
    std::FILE* file = std::fopen(FTempPath.c_str(), "w");
    const bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed || std::rename(FTempPath.c_str(), FOutPath.c_str()) != 0) {
      // Without its figures the bench cannot measure anything: stop instead of running on blind.
      std::cerr << "vantrel_probe: cannot write " << FOutPath << ": " << std::strerror(errno) << "\n";
      FTimer.stop();
      QCoreApplication::exit(3);
    }
  }

  TfrmServer& FForm;
  const std::string FOutPath;
  const std::string FTempPath;
  QTimer FTimer;
  QElapsedTimer FSinceTick;
  QElapsedTimer FSinceWrite;
  std::int64_t FMaxLateNs = 0;
  std::int64_t FTicks = 0;
  int FLines;
  std::int64_t FLinesChangedNs;
  std::int64_t FMeasuringSinceNs;
};

}  // namespace

}  // namespace vantrel

int main(int argc, char* argv[]) {
  const char* out_path = std::getenv("VANTREL_PROBE_OUT");
  if (out_path == nullptr || *out_path == '\0') {
    std::cerr << "vantrel_probe: VANTREL_PROBE_OUT must name the file for the figures\n";
    return 2;
  }
  struct sigaction restart {};
  restart.sa_handler = vantrel::WantRestart;
  sigemptyset(&restart.sa_mask);
  restart.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &restart, nullptr);
  // The form owns the probe, so it goes before the application does.
  return vantrel::RunDesktopProgram(argc, argv, [out_path](vantrel::TfrmServer& form) {
    new vantrel::TMessageLoopProbe(form, out_path);
  });
}
