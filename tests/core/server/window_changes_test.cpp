// The queue that carries connection threads' changes to the window: order per thread, one
// scheduled taker at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "gui/window_changes.h"

namespace vantrel {
namespace {

TEST(WindowChanges, ManyThreadsKeepTheirOrderAndOneTakerRuns) {
  constexpr int kThreads = 8;
  constexpr int kChanges = 2000;
  TWindowChanges changes;
  std::atomic<int> takers_scheduled{0};
  std::atomic<bool> done{false};
  std::map<int, std::vector<int>> seen;

  // The GUI thread's part: take while a taker is scheduled.
  std::thread gui([&] {
    while (!done || takers_scheduled > 0) {
      if (takers_scheduled == 0) {
        std::this_thread::yield();
        continue;
      }
      while (std::optional<TWindowChange> change = changes.Take()) {
        seen[change->Value / kChanges].push_back(change->Value % kChanges);
      }
      --takers_scheduled;
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kChanges; ++i) {
        if (changes.Push({.Kind = TWindowChange::TKind::StateIcon, .Value = t * kChanges + i})) {
          ++takers_scheduled;
        }
      }
    });
  }
  for (std::thread& sender : senders) {
    sender.join();
  }
  done = true;
  gui.join();

  ASSERT_EQ(seen.size(), std::size_t{kThreads});
  for (const auto& [thread, values] : seen) {
    ASSERT_EQ(values.size(), std::size_t{kChanges}) << thread;
    for (int i = 0; i < kChanges; ++i) {
      ASSERT_EQ(values[i], i) << thread;
    }
  }
}

}  // namespace
}  // namespace vantrel
