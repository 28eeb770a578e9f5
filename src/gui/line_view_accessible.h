// What screen readers see of a line view: read-only text, named by its label, with the view's
// lines, caret and selection.
#pragma once

#include <QtGlobal>

namespace vantrel {

// From then on every line view offers its text to screen readers. Called by each view; the
// first call installs.
void InstallLineViewAccessible();

// An offset as Qt's accessibility interfaces take it: a text beyond their range ends at its
// limit.
int AccessibleOffset(qsizetype offset);

}  // namespace vantrel
