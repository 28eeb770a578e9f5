// The settings store.
#include "core/settings.h"

#include <algorithm>
#include <thread>

#include "core/executable_directory.h"
#include "core/port_field.h"

namespace vantrel {

std::string ConverterDesignText() {
  const std::string directory = ExecutableDirectory();
  return directory.empty() ? "vantrel-convert" : directory + "/vantrel-convert";
}

// hardware_concurrency may give 0 when the count is unknown, hence at least one.
unsigned TJobOptions::DefaultConverterLimit() { return std::max(1U, std::thread::hardware_concurrency()); }

TSettings::TSettings()
    : FTexts{{TSetting::Address, kAddressDesignText},
             {TSetting::Port, kPortDesignText},
             {TSetting::Converter, ConverterDesignText()},
             {TSetting::TempDirectory, kTempDirectoryDesignText}} {}

// at raises std::out_of_range for a setting without an entry; the constructor enters the four it
// lists.
std::string TSettings::Read(TSetting setting) const {
  const std::lock_guard lock(FMutex);
  return FTexts.at(setting);
}

// Stores Port masked but hands the listener the text as given: for "9100" Read returns it with
// three leading blanks, the listener gets "9100".
void TSettings::Write(TSetting setting, const std::string& text) {
  std::function<void(TSetting, const std::string&)> listener;
  {
    const std::lock_guard lock(FMutex);
    FTexts[setting] = setting == TSetting::Port ? MaskedPortText(text) : text;
    listener = FListener;
  }
  // Called on the copy after the lock is released, so the listener can use Read or Write without
  // deadlocking on FMutex.
  if (listener) {
    listener(setting, text);
  }
}

// Unlike Write, keeps the text unmasked, Port included, and does not call the listener.
void TSettings::Edited(TSetting setting, const std::string& text) {
  const std::lock_guard lock(FMutex);
  FTexts[setting] = text;
}

void TSettings::SetListener(std::function<void(TSetting, const std::string&)> listener) {
  const std::lock_guard lock(FMutex);
  FListener = std::move(listener);
}

TJobOptions TSettings::Options() const {
  const std::lock_guard lock(FMutex);
  return FOptions;
}

void TSettings::SetOptions(const TJobOptions& options) {
  const std::lock_guard lock(FMutex);
  FOptions = options;
}

}  // namespace vantrel
