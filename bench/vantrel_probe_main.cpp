// vantrel_probe: the desktop program with a watch on its message loop, for bench/run desktop.
// A 10 ms timer notes how late its ticks come (the worst and the 99th percentile), how many
// lines the data view shows and where the view is on the screen; the figures go to the file
// named by VANTREL_PROBE_OUT, which the bench reads while it runs. SIGUSR1 starts the lateness
// afresh, so the start-up's first painting is left out; SIGUSR2 clears both views as their
// menus do, so the bench can see what memory clearing gives back, and how much of the heap is
// still in use.
#include <malloc.h>
#include <signal.h>
#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop_program.h"
#include "gui/frm_server.h"
#include "gui/line_view.h"

namespace vantrel {

namespace {

constexpr int kTickMs = 10;
constexpr std::int64_t kTickNs = std::int64_t{kTickMs} * 1000000;
constexpr std::int64_t kWriteEveryMs = 1000;

// Set by the signal handlers on whichever thread the signal lands, taken by the next tick.
std::atomic<bool> RestartWanted{false};
std::atomic<bool> ClearWanted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

void WantRestart(int) { RestartWanted.store(true); }
void WantClear(int) { ClearWanted.store(true); }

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
    // The bench tells a key's effect by the view's pixels changing; a blinking caret would
    // change them on its own.
    QApplication::setCursorFlashTime(0);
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
      FLatenesses.clear();
      FMeasuringSinceNs = MonotonicNs();
      Write();
      return;
    }
    if (ClearWanted.exchange(false)) {
      FForm.ClearStatusExecute();
      FForm.ClearDataExecute();
      ++FClears;
      Write();
      return;
    }
    FLatenesses.push_back(std::max<std::int64_t>(late, 0));
    const std::int64_t lines = FForm.MMData->LineCount();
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
    // Where a click into the view lands and which pixels show it, in root window coordinates.
    const TLineView& view = *FForm.MMData;
    const QPoint view_at = view.mapToGlobal(QPoint(0, 0));
    const QPoint text_at = view.viewport()->mapToGlobal(QPoint(0, 0));
    // Over all of the allocator's arenas: what the program holds, apart from what it freed.
    const struct mallinfo2 heap = ::mallinfo2();
    const std::string text = "max_late_ms " + Ms(FMaxLateNs) + " p99_late_ms " + Ms(Percentile99()) + " ticks " +
                             std::to_string(FTicks) + " lines " + std::to_string(FLines) + " lines_changed_ns " +
                             std::to_string(FLinesChangedNs) + " measuring_since_ns " +
                             std::to_string(FMeasuringSinceNs) + " view_x " + std::to_string(view_at.x()) + " view_y " +
                             std::to_string(view_at.y()) + " view_w " + std::to_string(view.width()) + " view_h " +
                             std::to_string(view.height()) + " text_x " + std::to_string(text_at.x()) + " text_y " +
                             std::to_string(text_at.y()) + " text_w " + std::to_string(view.viewport()->width()) +
                             " text_h " + std::to_string(view.viewport()->height()) + " clears " +
                             std::to_string(FClears) + " heap_in_use " + std::to_string(heap.uordblks) + "\n";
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

  static std::string Ms(std::int64_t ns) { return std::to_string(static_cast<double>(ns) / 1e6); }

  // Of every tick since the last restart: a minute's worth, 6000 of them, is ordered in well
  // under a millisecond, and the figures are written about once a second.
  std::int64_t Percentile99() const {
    if (FLatenesses.empty()) {
      return 0;
    }
    std::vector<std::int64_t> sorted = FLatenesses;
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) * 99 / 100);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
  }

  TfrmServer& FForm;
  const std::string FOutPath;
  const std::string FTempPath;
  QTimer FTimer;
  QElapsedTimer FSinceTick;
  QElapsedTimer FSinceWrite;
  std::int64_t FMaxLateNs = 0;
  std::int64_t FTicks = 0;
  std::vector<std::int64_t> FLatenesses;
  std::int64_t FLines;
  std::int64_t FLinesChangedNs;
  std::int64_t FMeasuringSinceNs;
  std::int64_t FClears = 0;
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
  struct sigaction clear = restart;
  clear.sa_handler = vantrel::WantClear;
  ::sigaction(SIGUSR2, &clear, nullptr);
  // The form owns the probe, so it goes before the application does.
  return vantrel::RunDesktopProgram(
      argc, argv, [out_path](vantrel::TfrmServer& form) { new vantrel::TMessageLoopProbe(form, out_path); });
}
