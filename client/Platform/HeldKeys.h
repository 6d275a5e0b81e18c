#pragma once

#include <QHash>
#include <QKeyEvent>

#include <memory>

// A key held down comes to the app as on every platform: one press, presses flagged as repeats
// while it stays down, one release.
//
// At an X display it would not, by itself: the X server repeats a held key as a release and a
// press each time, and Qt 6.4's X11 platform flags such a pair as a repeat only when the press
// has already come as it reads the release. Often it has not: the pair then looks like the key
// let go and pressed anew, and every repeat presses the focused button again. So the app's
// connection asks the server for detectable auto-repeat (a held key comes as presses alone,
// the release once it is up), and the presses of a key still down, which Qt does not flag
// then, are flagged here.
class HeldKeys final
{
public:
    // At the application's X display, asks for detectable auto-repeat and, once the server has
    // granted it, flags repeats from then on; nothing at another platform or a server without
    // it. Call once the QGuiApplication exists.
    void watchTheApplicationsDisplay();

    // Takes each event on its way through the app, before anything else sees it: a press of a
    // key still down since an earlier press (or the shortcut check Qt sends ahead of the
    // press), as the window system sent it, gives its copy flagged as a repeat, to deliver in
    // its place; any other event gives none.
    std::unique_ptr<QKeyEvent> repeatOf(const QEvent &event);

private:
    bool m_flagging = false;
    // The keys down, by their key code, each with the time of the press that put it down (its
    // shortcut check and the press itself come with the same time).
    QHash<quint32, quint64> m_down;
};
