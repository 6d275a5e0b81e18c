#pragma once

// The loss of the connection to the X display (its server gone, the connection broken). Qt's
// X11 platform ends the process with exit() when it meets one, on whichever thread met it: the
// main thread in its event dispatch, or another thread (the scene graph's) inside Xlib. exit()
// destroys the static objects under threads that still run. From watch() on, every one of
// those ways out becomes a call of the handler on the thread that met the loss, before
// anything is destroyed, whatever logging rules the user or the environment set.
//
// What it relies on in Qt 6.4 and Debian's libX11 1.8:
// - Qt's main-thread check says "The X11 connection broke ..." through qWarning() (the default
//   category) and then calls exit(1) itself: that message is the only sign. Logging rules that
//   turn the default category's warnings off (QT_LOGGING_RULES, a qtlogging.ini) drop it before
//   any message handler, so a category filter keeps those warnings on, and the message handler
//   drops the other ones the rules turned off.
// - Xlib calls the process's I/O error handler on the thread that met the error, with the
//   display unlocked; Qt sets its own (a warning, then Xlib's default, which calls exit())
//   when it connects. watchTheApplicationsDisplay() puts this layer's in its place.
namespace DisplayLoss {

// Runs once per thread that meets the loss and never returns.
using Handler = void (*)();

// Call before the QGuiApplication is made (it connects to the display); once.
void watch(Handler lost);
// Takes Xlib's way out over from Qt; call once the QGuiApplication exists. Nothing on a
// platform other than X11.
void watchTheApplicationsDisplay();

} // namespace DisplayLoss
