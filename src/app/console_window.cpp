// The console front end's window.
#include "app/console_window.h"

#include "core/port_field.h"
#include "core/start_up.h"

namespace vantrel {

TConsoleWindow::TConsoleWindow(std::FILE* output)
    : FOutput(output),
      FFields{{TSettingField::Edit3, kEdit3DesignText},
              {TSettingField::MaskEdit2, kMaskEdit2DesignText},
              {TSettingField::Edit2, kEdit2DesignText},
              {TSettingField::Edit1, kEdit1DesignText}} {}

void TConsoleWindow::AddStatusLines(std::vector<std::string> lines) {
  std::lock_guard lock(FMutex);
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), FOutput);
    std::fputc('\n', FOutput);
  }
  std::fflush(FOutput);
}

std::string TConsoleWindow::ReadField(TSettingField field) {
  std::lock_guard lock(FMutex);
  return FFields[field];
}

void TConsoleWindow::WriteField(TSettingField field, const std::string& text) {
  std::lock_guard lock(FMutex);
  FFields[field] = field == TSettingField::MaskEdit2 ? MaskedPortText(text) : text;
}

}  // namespace vantrel
