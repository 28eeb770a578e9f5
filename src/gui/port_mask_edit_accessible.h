// What screen readers get of the Port field: the port as the program reads it, without the
// blanks that show empty positions.
#pragma once

namespace vantrel {

// From then on every Port field reads so. Called by each field; the first call installs.
void InstallPortMaskEditAccessible();

}  // namespace vantrel
