// Start-up.
#include "core/start_up.h"

#include "core/address_text.h"
#include "core/command_line.h"

namespace vantrel {

std::string DefaultTempDirectory(THostEnvironment& host) {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    if (auto value = host.Variable(name); value && !value->empty()) {
      return *value;
    }
  }
  return "/tmp";
}

TStartFlags ReadCommandLine(const std::vector<std::string>& arguments, WindowPort& window, THostEnvironment& host) {
  TCommandLine command_line(arguments);
  for (const char* name : {"/I:", "/P:", "/T:", "/R:", "/V", "/?", "/h", "/H"}) {
    command_line.AddSwitch(name);
  }
  const std::string default_address = NormalizeAddress(AddressToText(host.FirstLocalAddress()));
  window.WriteField(TSettingField::Edit3, command_line.ReadSwitch("/I:", default_address));
  window.WriteField(TSettingField::MaskEdit2, command_line.ReadSwitch("/P:", "9100"));
  window.WriteField(TSettingField::Edit1, command_line.ReadSwitch("/T:", DefaultTempDirectory(host)));
  window.WriteField(TSettingField::Edit2, command_line.ReadSwitch("/R:", window.ReadField(TSettingField::Edit2)));
  TStartFlags flags;
  flags.FVisibleStart = command_line.HasSwitch("/V");
  flags.FShowHelp = command_line.HasSwitch("/?") || command_line.HasSwitch("/H") || command_line.HasSwitch("/h");
  return flags;
}

void StartServer(TJobServer& server, WindowPort& window) {
  window.ClearStatus();
  window.ClearData();
  server.MaskEditExit();
  server.TCPServer.SetActive(true);
}

}  // namespace vantrel
