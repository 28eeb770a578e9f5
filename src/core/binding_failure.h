// What an address apply does when the server cannot listen on the new binding.
#pragma once

namespace vantrel {

enum class TBindingFailure {
  // Listens on the previous binding again: a user at the window sees the error and corrects it.
  RollBack,
  // Stays inactive and raises the activation error: a service must not serve elsewhere than
  // where its senders were told to send.
  Raise,
};

}  // namespace vantrel
