#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

class BroadcastIndicator;

// The broadcast upload extension as it runs on this machine: a program beside the app's
// executable, named exactly after the extension id, started when the user starts a broadcast
// in the system sheet and ended when they stop it. The app itself learns of the broadcast only
// through the extension's loopback connection. While the extension runs, the system's
// recording indicator offers its stop whatever the app shows. The extension's output and
// errors are added to the file that $TAVRIN_EXTENSION_LOG names, else they are the app's.
class BroadcastExtensionProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastExtensionProcess)
public:
    static BroadcastExtensionProcess &shared();

    // The program of `extensionID` inside `folder`, or empty text when the id is not a plain
    // file name (empty, ".", "..", or holding "/", "\\" or "..").
    static QString programFor(const QString &extensionID, const QString &folder);

    // Starts the extension of `extensionID` (ending any other one first); false with
    // lastError() when the id, the program or the loopback port is unusable, or when this
    // process does not listen on that port (the broadcast would not reach the app).
    bool start(const QString &extensionID);
    // Ends the running extension; nothing when none runs.
    void stop();

    bool isRunning() const;
    QString runningExtension() const { return isRunning() ? m_extensionID : QString(); }
    QString lastError() const { return m_lastError; }
    // The recording indicator; none without a graphical application.
    BroadcastIndicator *indicator() const { return m_indicator; }

    // Tests: the folder the programs are looked up in (empty: the app's own folder).
    void setProgramFolderForTesting(const QString &folder) { m_folder = folder; }

signals:
    void runningChanged(bool running);

private:
    BroadcastExtensionProcess() = default;
    ~BroadcastExtensionProcess() override;
    bool fail(const QString &message);

    QProcess *m_process = nullptr;
    QString m_extensionID;
    QString m_lastError;
    QString m_folder;
    BroadcastIndicator *m_indicator = nullptr;
};
