// The fonts of the windows, asked for by name, and what stands in for them where missing.
#pragma once

#include <QFont>

namespace vantrel {

// "MS Sans Serif", 8 points: the window font of both windows.
QFont WindowFont();
// "Courier New" in the given size, fixed pitch: the status view and the help text.
QFont CourierNewFont(int points);

// Where a font is missing, the metric-compatible free families keep texts as wide as the
// layout expects (fontconfig maps Arial and Courier New the same way, but knows no
// "MS Sans Serif"). Called once, after the application exists.
void SubstituteFonts();

}  // namespace vantrel
