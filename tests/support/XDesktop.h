#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <optional>

// An X display of its own (Xvfb) with a small window manager (openbox), for the suites that
// move and close windows as a desktop user's window manager does, and xdotool to ask the window
// system about its windows and to act on them. scripts/install-deps installs all three.
class XDesktop
{
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // The programs of the three that are not on PATH.
    static QStringList missingPrograms();

    // Starts the display (`screen` large) and the window manager; false, with error(), when
    // either did not come up.
    bool start(QSize screen = QSize(1280, 800));
    QString display() const { return m_display; }
    QString error() const { return m_error; }

    // Ends the display server or the window manager at once (SIGKILL), as a crash would, and
    // waits until it has gone.
    void killServer() { killNow(m_server); }
    void killWindowManager() { killNow(m_windowManager); }

    // Turns the server's key repeat on or off. Off, a key is one press however long it is held:
    // on a loaded machine xdotool's release of a tapped key can come later than the server's
    // repeat delay (660 ms), and the server then repeats the key until it comes.
    bool setKeyRepeat(bool repeat) const;
    // Runs xdotool on this display: its output, trimmed; none when it failed.
    std::optional<QString> xdotool(const QStringList &args) const;
    // The shown window whose title is exactly `title` (the last one when several are); empty
    // when none is.
    QString shownWindow(const QString &title) const;
    // A window's place and size as the window system has them; null when unknown.
    QRect geometry(const QString &window) const;

private:
    bool fail(const QString &message);
    static void killNow(QProcess &process)
    {
        process.kill();
        process.waitForFinished(-1);
    }

    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryFile m_windowManagerLog; // what openbox says, shown when it ends before it took the display
    QString m_display;
    QString m_error;
};
