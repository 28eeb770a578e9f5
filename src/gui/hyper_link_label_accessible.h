// What screen readers see of the link label: a link named by its text, with an action that
// opens it.
#pragma once

namespace vantrel {

// From then on every link label is such a link. Called by each label; the first call installs.
void InstallHyperLinkLabelAccessible();

}  // namespace vantrel
