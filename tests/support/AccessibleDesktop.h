#pragma once

#include "PromptingKeyring.h"
#include "XDesktop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A desktop as a screen-reader user has it: an X display with a window manager, a session bus
// of its own with an unlocked login keyring, and the accessibility bus that at-spi-bus-launcher
// runs for that session (its socket in a runtime folder of its own), with the accessibility
// registry. Apps started at it with `environment()` serve their accessibility tree there.
class AccessibleDesktop final
{
    Q_DISABLE_COPY_MOVE(AccessibleDesktop)

public:
    AccessibleDesktop() = default;
    ~AccessibleDesktop();

    // The programs this needs that are not installed.
    static QStringList missingPrograms();

    // Starts it with a screen of `screen`.
    bool start(QSize screen);
    QString error() const { return m_error; }

    XDesktop &x() { return m_x; }
    PromptingKeyring &keyring() { return m_keyring; }
    // Makes this desktop this process's own (its display and session bus, for its screen
    // reader and its keychain calls) and that of the Qt programs it starts, whose
    // accessibility bridge is then always on: call before the first AtspiReader.
    void useInThisProcess() const;
    // `environment` at this desktop.
    QProcessEnvironment environment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const;

private:
    bool fail(const QString &message);

    XDesktop m_x;
    PromptingKeyring m_keyring{PromptingKeyring::Answer::cancel, PromptingKeyring::Start::unlockedLogin};
    QTemporaryDir m_runtime;
    QProcess m_launcher;
    QString m_error;
};
