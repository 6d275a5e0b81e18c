#pragma once

class QObject;
class QQuickItem;
class QString;

// What the app tells a screen reader that keeps running (Orca): it keeps its own copy of the
// tree, which it updates only from the app's notices, so every change the user could see is
// told, and told once.
// - An item shown or hidden is told as one child added to or removed from the tree (hidden
//   elements leave the tree with the item above them), once per turn of the event loop and only
//   for the outermost item that changed: a page that slides away is one notice, not one for each
//   of its hundreds of elements. One that comes is told at its place, and told shown where a
//   reader read it before; one on a page that a page stack slides in, once the page is in place.
// - An element's name, enabled and checked state are told as they change, also where Qt Quick
//   does not tell them (a text's words, a button turned on or off); a name once a turn, and not
//   for an element that came in that turn unless a reader read it before; a sheet's name as its
//   title comes.
// - The focus is told where Qt leaves it untold: the element that lost it, the one that takes
//   it back.
// - A status (a banner, a result, a note on what is going on) is announced as it comes and as
//   its words change, on the screen the user is on.
namespace ScreenReaderNotices {

// Puts the notices in force; call once, before the first window is shown.
void install();

// Tells the changes of the item's name (`namedByText`: its text is its name) and states from
// now on: call once, as its element is first read.
void watch(QQuickItem *item, bool namedByText);

// Notes that a reader read the item's `name`: it may keep that and the item's states.
void nameRead(QQuickItem *item, const QString &name);

// Whether the object is a status: an item that declares `accessibleStatus` true.
bool isStatus(const QObject *object);

} // namespace ScreenReaderNotices
