// Start-up.
#include "core/start_up.h"

#include <cstdint>

#include "core/address_text.h"
#include "core/command_line.h"
#include "core/errors.h"
#include "core/integer_text.h"

namespace vantrel {

namespace {

// Turns the command line into stored settings and start flags, then brings the server up from
// them. ReadCommandLine registers the switches, writes the four texts and merges the numeric
// options into a copy of the stored ones. SwitchNumber reports a bad value by throwing, and each
// call has its own catch, so one rejected switch does not stop the rest. StartServer takes no
// settings itself, so ReadCommandLine has to have filled the store the server works from.
constexpr std::int32_t kHighestPort = 65535;

// A count, a number of seconds or a port given with a switch, from lowest to highest; raises
// ESwitchError.
std::int32_t SwitchNumber(const TCommandLine& command_line, const std::string& name, std::int32_t default_value,
                          std::int32_t lowest, std::int32_t highest = INT32_MAX) {
  // An absent switch and one without a value both arrive here as an empty text and give the
  // default. The default is returned without the range check, so it may lie outside lowest to
  // highest.
  const std::string text = command_line.ReadSwitch(name, {});
  if (text.empty()) {
    return default_value;
  }
  std::int32_t value = 0;
  try {
    value = StrToInt(Trim(text));
  } catch (const EConvertError& error) {
    throw ESwitchError(name, error.what(), error.what());
  }
  if (value < lowest || value > highest) {
    const std::string reason = "'" + text + "' ist kein gültiger Wert";
    throw ESwitchError(name, reason, reason + " für " + name);
  }
  return value;
}

}  // namespace

// A variable that is set but empty is passed over like a missing one.
std::string DefaultTempDirectory(THostEnvironment& host) {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    if (auto value = host.Variable(name); value && !value->empty()) {
      return *value;
    }
  }
  return "/tmp";
}

TStartFlags ReadCommandLine(const std::vector<std::string>& arguments, TSettings& settings, THostEnvironment& host,
                            TPortSwitch port_switch) {
  TCommandLine command_line(arguments);
  for (const char* name : {"/I:", "/P:", "/T:", "/R:", "/V", "/?", "/h", "/H", "/L", "/K:", "/Z:", "/E:", "/A"}) {
    command_line.AddSwitch(name);
  }
  TStartFlags flags;
  // The fields first, so that a rejected port comes before the options' errors, as in the table.
  const std::string default_address = NormalizeAddress(AddressToText(host.FirstLocalAddress()));
  settings.Write(TSetting::Address, command_line.ReadSwitch("/I:", default_address));
  if (port_switch == TPortSwitch::Number) {
    try {
      // SwitchNumber throws before Write is reached, so a rejected port leaves the stored one
      // alone: for "/P:70000", 70000 is above 65535 and only the error is recorded.
      settings.Write(TSetting::Port, std::to_string(SwitchNumber(command_line, "/P:", 9100, 0, kHighestPort)));
    } catch (const ESwitchError& error) {
      flags.FSwitchErrors.push_back(error);
    }
  } else {
    settings.Write(TSetting::Port, command_line.ReadSwitch("/P:", "9100"));
  }
  settings.Write(TSetting::TempDirectory, command_line.ReadSwitch("/T:", DefaultTempDirectory(host)));
  // The default is the text the store already holds, so without /R: the same converter is written
  // again.
  settings.Write(TSetting::Converter, command_line.ReadSwitch("/R:", settings.Read(TSetting::Converter)));

  TJobOptions options = settings.Options();
  options.CrLfLineEnds = command_line.HasSwitch("/L");
  options.AnnounceRawPort = command_line.HasSwitch("/A");
  // Absent, empty or rejected, each keeps the value the options already hold.
  try {
    options.ConverterLimit =
        static_cast<unsigned>(SwitchNumber(command_line, "/K:", static_cast<std::int32_t>(options.ConverterLimit), 1));
  } catch (const ESwitchError& error) {
    flags.FSwitchErrors.push_back(error);
  }
  try {
    // The switch counts whole seconds and the option milliseconds: the preset ten minutes go in as
    // 600 and come back as 600 seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.ConverterTimeLimit);
    options.ConverterTimeLimit =
        std::chrono::seconds(SwitchNumber(command_line, "/Z:", static_cast<std::int32_t>(seconds.count()), 1));
  } catch (const ESwitchError& error) {
    flags.FSwitchErrors.push_back(error);
  }
  try {
    // The preset 0 is below the lowest value, 1, on purpose: without /E: it passes through
    // unchecked and means no IPP printer, while an explicit "/E:0" is rejected.
    options.IppPort = SwitchNumber(command_line, "/E:", options.IppPort, 1, kHighestPort);
  } catch (const ESwitchError& error) {
    flags.FSwitchErrors.push_back(error);
  }
  // Options gave a copy, so nothing read above counts until it is stored here.
  settings.SetOptions(options);

  flags.FVisibleStart = command_line.HasSwitch("/V");
  flags.FShowHelp = command_line.HasSwitch("/?") || command_line.HasSwitch("/H") || command_line.HasSwitch("/h");
  return flags;
}

// The views are cleared first, so whatever the later steps write there stays. An exception from
// ApplyBinding skips Activate.
void StartServer(TJobServer& server, WindowPort& window, TBindingFailure failure) {
  window.ClearStatus();
  window.ClearData();
  server.ApplyBinding(failure);
  server.Activate();
}

}  // namespace vantrel
