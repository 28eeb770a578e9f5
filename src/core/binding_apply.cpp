// The address apply.
#include "core/binding_apply.h"

#include "core/address_text.h"
#include "core/errors.h"
#include "core/integer_text.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// After an apply that left the server inactive, the last binding block no longer holds.
const std::string kListeningNowhere = "Binding  :keine, Vantrel empfängt nichts bis zur nächsten gültigen Angabe";

std::vector<std::string> BindingBlock(const std::string& banner, const std::string& address, int port) {
  return {banner, "IP       :" + address, "Port     :" + std::to_string(port)};
}

std::vector<std::string> BindingErrorBlock(const std::string& address, int port, const Exception& error) {
  auto block = BindingBlock("==================Binding Error!=====================", address, port);
  const auto* refused = dynamic_cast<const EIdActivationError*>(&error);
  block.push_back("Grund    :" + (refused ? SystemErrorText(refused->LastError) : error.what()));
  return block;
}

}  // namespace

TBindingApply::TBindingApply(TIdTCPServer& server, TSettings& settings, WindowPort& window)
    : FServer(server), FSettings(settings), FWindow(window) {}

void TBindingApply::ApplyBinding(TBindingFailure failure) {
  FServer.SetActive(false);

  std::string previous_address = "127.0.0.1";
  int previous_port = 9100;
  if (FHasCurrentBinding) {
    previous_address = FServer.Bindings.back().IP;
    previous_port = FServer.Bindings.back().Port;
  }

  const std::string address = NormalizeAddress(FSettings.Read(TSetting::Address));
  FSettings.Write(TSetting::Address, address);
  int port = 0;
  try {
    port = StrToInt(Trim(FSettings.Read(TSetting::Port)));
  } catch (const EConvertError&) {
    FWindow.AddStatusLines({kListeningNowhere});
    throw;
  }

  // Only the current binding listens; earlier applies leave nothing behind.
  FServer.Bindings = {TIdSocketHandle{address, port, {}, 0}};
  FHasCurrentBinding = true;
  try {
    FServer.SetActive(true);
  } catch (const Exception& error) {
    if (failure == TBindingFailure::Raise) {
      FWindow.AddStatusLines(BindingErrorBlock(address, port, error));
      throw;
    }
    if (previous_address.empty()) {
      previous_address = "127.0.0.1";
    }
    // In the form every apply gives the field, not as the socket reported it.
    FSettings.Write(TSetting::Address, NormalizeAddress(previous_address));
    FSettings.Write(TSetting::Port, std::to_string(previous_port));
    FServer.Bindings = {TIdSocketHandle{previous_address, previous_port, {}, 0}};
    try {
      FServer.SetActive(true);
    } catch (const Exception&) {
      FWindow.AddStatusLines({kListeningNowhere});
      throw;
    }
    // The block names what was rejected; at start nothing in the log said where the server
    // listens instead, and later the last block that did may lie far back.
    auto block = BindingErrorBlock(address, port, error);
    block.push_back("Binding  :Vantrel empfängt stattdessen auf " + NormalizeAddress(FServer.Bindings.back().IP) +
                    ", Port " + std::to_string(FServer.Bindings.back().Port));
    FWindow.AddStatusLines(std::move(block));
    return;
  }
  FWindow.AddStatusLines(BindingBlock("==================Binding Changed====================", address, port));
}

}  // namespace vantrel
