// Access keys for menu items whose caption marks none.
#pragma once

#include <QStringList>

namespace vantrel {

// The captions of one menu, in order, each given an access key: a caption that marks a
// letter with "&" keeps it; every other caption gets the first of its letters that no item
// before it and no marked caption uses, compared without case. Separators ("-") and
// captions without a free letter stay as they are.
QStringList WithAccessKeys(const QStringList& captions);

}  // namespace vantrel
