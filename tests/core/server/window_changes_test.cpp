// The queue that carries connection threads' changes to the window: order per thread, one
// scheduled taker at a time, and data blocks joined only at line ends.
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

TEST(WindowChanges, DataBlocksJoinOnlyAfterALineEnd) {
  TWindowChanges changes;
  EXPECT_TRUE(changes.PushData("a\nb\n"));
  EXPECT_FALSE(changes.PushData("c\n"));
  EXPECT_FALSE(changes.PushData("overlong piece"));
  EXPECT_FALSE(changes.PushData("d\n"));
  EXPECT_FALSE(changes.Push({.Kind = TWindowChange::TKind::ClearData}));
  EXPECT_FALSE(changes.PushData("e\n"));

  std::vector<std::string> texts;
  while (std::optional<TWindowChange> change = changes.Take()) {
    texts.push_back(change->Kind == TWindowChange::TKind::DataLines ? std::string(change->Bytes) : "<clear>");
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a\nb\nc\noverlong piece", "d\n", "<clear>", "e\n"}));
  EXPECT_TRUE(changes.PushData("f\n"));
}

TEST(WindowChanges, DataOutlivesTheQueueAndFillsNewChunks) {
  std::vector<std::string> blocks;
  for (char letter : {'x', 'y', 'z'}) {
    blocks.push_back(std::string(3 << 20, letter) + "\n");
  }
  blocks.push_back(std::string(20 << 20, 'w') + "\n");  // more than a chunk holds
  std::vector<TWindowChange> taken;
  {
    TWindowChanges changes;
    for (const std::string& block : blocks) {
      changes.PushData(block);
    }
    while (std::optional<TWindowChange> change = changes.Take()) {
      taken.push_back(std::move(*change));
    }
  }
  std::string all;
  for (const TWindowChange& change : taken) {
    all += change.Bytes;
  }
  EXPECT_EQ(all, blocks[0] + blocks[1] + blocks[2] + blocks[3]);
  EXPECT_GE(taken.size(), 3u);
}

}  // namespace
}  // namespace vantrel
