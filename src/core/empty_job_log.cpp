// Empty connections in the status log.
#include "core/empty_job_log.h"

#include <iterator>

namespace vantrel {

// Thins out the status lines for connections without data, with one entry per job file name under
// FMutex. The first connection is named at once, and those within SumSpan of that line are only
// counted. The count is written by the next Note after the span, by Flush or by FlushAll; no timer
// does it. With connections at 0, 10, 20 and 61 seconds, the last one writes "2 weitere
// Verbindungen" and then a line of its own.
void TEmptyJobLog::Note(const std::string& job_file_name, const std::string& peer) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(FMutex);
  // Senders quiet for a while are forgotten, so the map holds the recent ones only.
  for (auto entry = FSenders.begin(); entry != FSenders.end();) {
    // An entry with unnamed repeats is kept however old it is, or its count would be lost.
    const bool quiet = entry->second.Repeats == 0 && now - entry->second.Since >= SumSpan;
    entry = quiet && entry->first != job_file_name ? FSenders.erase(entry) : std::next(entry);
  }
  auto [entry, added] = FSenders.try_emplace(job_file_name, TSender{peer, now, 0});
  TSender& sender = entry->second;
  if (!added && now - sender.Since < SumSpan) {
    ++sender.Repeats;
    return;
  }
  if (!added) {
    // The old count has to be written before the entry is overwritten below.
    NameRepeats(sender);
  }
  sender = TSender{peer, now, 0};
  FWindow.AddStatusLines(
      {"Leer     :Verbindung von " + peer + " ohne Daten, " + job_file_name + " und sein PDF bleiben unverändert"});
}

void TEmptyJobLog::Flush(const std::string& job_file_name) {
  const std::lock_guard lock(FMutex);
  if (const auto entry = FSenders.find(job_file_name); entry != FSenders.end()) {
    NameRepeats(entry->second);
    FSenders.erase(entry);
  }
}

void TEmptyJobLog::FlushAll() {
  const std::lock_guard lock(FMutex);
  for (const auto& [job_file_name, sender] : FSenders) {
    NameRepeats(sender);
  }
  FSenders.clear();
}

void TEmptyJobLog::NameRepeats(const TSender& sender) {
  if (sender.Repeats == 0) {
    return;
  }
  const std::string count = std::to_string(sender.Repeats);
  FWindow.AddStatusLines({"Leer     :" + count +
                          (sender.Repeats == 1 ? " weitere Verbindung" : " weitere Verbindungen") + " von " +
                          sender.Peer + " ohne Daten"});
}

}  // namespace vantrel
