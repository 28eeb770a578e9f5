// The console front end's window.
#include "app/console_window.h"

namespace vantrel {

// Writes each batch of status lines to a stream the caller keeps open; the window never closes it.
TConsoleWindow::TConsoleWindow(std::FILE* output) : FOutput(output) {}

void TConsoleWindow::AddStatusLines(std::vector<std::string> lines) {
  // Held through the flush, so batches from several threads do not mix.
  std::lock_guard lock(FMutex);
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), FOutput);
    std::fputc('\n', FOutput);
  }
  std::fflush(FOutput);
}

}  // namespace vantrel
