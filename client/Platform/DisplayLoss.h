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
// - A display it cannot connect to, or one that goes away while Qt sets its platform up: Qt's X11
//   platform warns ("could not connect to display", category qt.qpa.xcb, or another of its
//   failures) and the platform's set-up then ends the process by qFatal(), with a core. From
//   watch() on, that becomes a line of its own on stderr and status 1.
// - A library that meets the lost display before Xlib reports it (Mesa's GLX takes the dead
//   connection's missing reply for data) faults. From watch() on, a fault while the display is
//   gone ends the process with status 1 (the fault handler's line first, when one is set); any
//   other fault still crashes.
// - Xlib calls the process's I/O error handler on the thread that met the error, with the
//   display unlocked; Qt sets its own (a warning, then Xlib's default, which calls exit())
//   when it connects. watchTheApplicationsDisplay() puts this layer's in its place.
namespace DisplayLoss {

// Runs once per thread that meets the loss and never returns.
using Handler = void (*)();
// Runs in the signal handler of a fault met while the display is gone: async-signal-safe, and
// it need not return.
using FaultHandler = void (*)();

// Call before the QGuiApplication is made (it connects to the display); once.
void watch(Handler lost);
// Takes Xlib's way out over from Qt; call once the QGuiApplication exists. Nothing on a
// platform other than X11.
void watchTheApplicationsDisplay();
void onFaultOnTheLostDisplay(FaultHandler handler);
// Whether the X server has closed the application's connection; before the application has one,
// whether the local display's server is gone (false for another host's display, and on other
// platforms). Async-signal-safe; reads nothing off the connection.
bool isGone();

} // namespace DisplayLoss
