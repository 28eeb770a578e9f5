// The default display of an error that leaves a handler of the window: a message box with the
// error's text, the application title as caption and an error icon; the program goes on.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace vantrel {

// The error's text as the box shows it: a full stop is added unless the text ends in one.
QString ErrorBoxText(const std::exception& error);

// Shown in front of the active window.
void ShowException(const std::exception& error);
// The same box with a text already made, in front of window when one is given: an error kept
// for later is shown when no window of the program need be active.
void ShowErrorBox(const QString& text, QWidget* window = nullptr);

// Runs a handler; an error it raises is shown and goes no further.
void RunHandler(const std::function<void()>& handler);

}  // namespace vantrel
