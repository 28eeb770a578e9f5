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

void ShowException(const std::exception& error);

// Runs a handler; an error it raises is shown and goes no further.
void RunHandler(const std::function<void()>& handler);

}  // namespace vantrel
