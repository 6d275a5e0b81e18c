#pragma once

#include <QAccessible>

// What a screen reader reads of the app's Qt Quick windows, as the phone's reader reads the
// same screens. Qt Quick 6.4 serves its items to the accessibility bus; on top of what it
// serves, every item and window interface follows these rules:
// - a disabled control reports itself disabled;
// - the press action of a button does what Space does on it;
// - a control, a link or a static text speaks for what is inside it: its name holds their
//   words, so its inner items are not read again (a row "combines its children" by taking the
//   static-text role and a name);
// - a control that declares `accessibleRole` keeps that role (Qt's controls replace the role
//   set in QML by their own);
// - while a modal popup (a sheet) is open, its window shows the popup alone: the page it
//   covers is left out until it closes;
// - a hidden item is left out with everything under it (ScreenReaderNotices tells a reader
//   that keeps running of it coming and going);
// - a dialog without a name of its own is named by its title, its first heading;
// - a status (an item that declares `accessibleStatus` true: a banner, a result, a note on what
//   is going on) is a notification, which a reader speaks as it shows (ScreenReaderNotices
//   tells it as it comes and as its words change); what is inside it reads as before.
//
// What it relies on in Qt (6.4):
// - QAccessible::queryAccessibleInterface() asks the newest installed factory first; this
//   layer's factory asks it again for the same object, which it then keeps out of, so Qt
//   Quick's own factory makes the own interface, and Qt puts that in its accessibility cache.
// - The wrapper Qt gets back is cached for the same object: it takes the object's cache entry
//   over (a debug build of Qt asserts in QAccessibleCache::insert that an object has one), while
//   the own interface stays in the cache under its id, which only its wrapper holds. The
//   wrapper deletes it by that id.
// - When the application object goes away, Qt's post routine deletes every interface of the
//   cache by its id, in no set order: the own interface may go before its wrapper (a window
//   that outlives the application object), so the wrapper looks it up by its id on every use
//   and never calls through it once it is gone.
// - Qt Quick's private classes, by their names (ReaderQt64.h lists them): a button, a popup's
//   item among the children of the window's overlay, whose QObject parent (the popup) has the
//   property "modal".
namespace ScreenReaderTree {

// Whether an element of `role` speaks for what is inside it (a static text, a control that is no
// field): its name holds their words, and a reader does not meet the elements inside.
bool speaksForInside(QAccessible::Role role);

// Puts the rules in force for every interface made from now on; call before the first window
// is shown. Once is enough; a later call changes nothing.
void install();

} // namespace ScreenReaderTree
