// Access keys for menu items whose caption marks none.
#pragma once

#include <QList>
#include <QStringList>

namespace vantrel {

// The captions of one menu, in order, each given an access key: a caption that marks a
// letter with "&" keeps it; every other caption gets the first of its letters that no item
// before it and no marked caption uses, compared without case. Separators ("-") and
// captions without a free letter stay as they are.
QStringList WithAccessKeys(const QStringList& captions);

// The same for several menus that hold the same kinds of items in the same order, one list of
// captions a menu: the unmarked items at one position share one key, so that a key does the
// same kind of thing in each of these menus. That key is a letter that all their captions
// hold and that no marked caption and no earlier position uses in any of the menus; the
// words the captions have in common are tried first, as they name what the items share.
QList<QStringList> WithSharedAccessKeys(const QList<QStringList>& menus);

}  // namespace vantrel
