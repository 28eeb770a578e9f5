// Qt's own texts in German: the save dialog, the fields' context menus, the buttons of its
// dialogs, so that nothing of a German program comes up in English.
#pragma once

namespace vantrel {

// Installs Qt's German translations from Qt's translations directory into the application,
// for as long as it runs. Without them (the package that ships them is not installed) the
// program still runs with Qt's English texts: that is said on standard error and false is
// returned. Called once, after the application exists and before any window is made.
bool InstallGermanTranslations();

}  // namespace vantrel
