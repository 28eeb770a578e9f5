// The settings: the four texts the window shows as fields, and the options fixed at start-up.
// One store serves every front end; it may be read and written from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vantrel {

enum class TSetting {
  Address,        // where to listen, as address text or dotted decimal
  Port,           // seven positions, right-aligned, a blank per empty position
  Converter,      // the program started after each job
  TempDirectory,  // where job files go
};

// The texts the settings hold before start-up fills them.
inline constexpr const char* kAddressDesignText = "127.0.0.1";
inline constexpr const char* kPortDesignText = "   9100";
inline constexpr const char* kTempDirectoryDesignText = "/tmp/";
// The default converter, vantrel-convert, beside the running program; found on PATH when the
// program's own directory cannot be told.
std::string ConverterDesignText();

// Set from the command line before the server starts; not shown in the window.
struct TJobOptions {
  // Every line end, LF or CR LF, written as CR LF instead of the bytes as received.
  bool CrLfLineEnds = false;
  // Converters running at once; the others wait in the order their jobs ended.
  unsigned ConverterLimit = DefaultConverterLimit();
  // A converter running longer is stopped.
  std::chrono::milliseconds ConverterTimeLimit = std::chrono::minutes(10);
  // How long the next job for the same job file waits for the previous job's converter.
  std::chrono::milliseconds ConverterPatience = std::chrono::seconds(60);
  // The IPP printer's port (/E:), on the start address; 0: no IPP printer.
  int IppPort = 0;
  // The raw port announced by DNS-SD (/A); vantreld announces it always.
  bool AnnounceRawPort = false;

  // As many as the machine has cores.
  static unsigned DefaultConverterLimit();
};

class TSettings {
 public:
  TSettings();

  std::string Read(TSetting setting) const;
  // Stores the text (the port right-aligned in its seven positions) and tells the listener,
  // which shows it.
  void Write(TSetting setting, const std::string& text);
  // The user changed what the field shows: stored as it is, and not shown back.
  void Edited(TSetting setting, const std::string& text);
  // Called after every Write, on the writing thread, outside the store's lock.
  void SetListener(std::function<void(TSetting, const std::string&)> listener);

  TJobOptions Options() const;
  void SetOptions(const TJobOptions& options);

 private:
  mutable std::mutex FMutex;
  std::map<TSetting, std::string> FTexts;
  TJobOptions FOptions;
  std::function<void(TSetting, const std::string&)> FListener;
};

}  // namespace vantrel
