// Telling keys that type text from keys that edit or command, for fields with their own rules.
#pragma once

class QKeyEvent;

namespace vantrel {

// The keys QLineEdit would insert as text.
bool InsertsText(const QKeyEvent* event);

}  // namespace vantrel
