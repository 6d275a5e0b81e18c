#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

// Debian's Orca as a blind user runs it, at a desktop with an accessibility bus: its speech
// goes through speech-dispatcher to espeak-ng, whose sound goes to libao's null driver (there
// is no sound device here, and speech-dispatcher's own pulse output hangs without a sound
// server). What Orca says is read from its log, an utterance a line. Orca, speech-dispatcher
// and the settings of both live in a home folder of this reader's own.
class OrcaReader final
{
public:
    // One thing Orca said, and when (as its log stamps it).
    struct Utterance
    {
        QTime at;
        QString words;
    };

    OrcaReader() = default;
    ~OrcaReader();
    OrcaReader(const OrcaReader &) = delete;
    OrcaReader &operator=(const OrcaReader &) = delete;

    // The programs this needs that are not installed (scripts/install-deps installs them).
    static QStringList missingPrograms();

    // Starts speech-dispatcher and Orca at the desktop of `desktop` and waits until Orca has
    // said that it runs; false, with error(), when it did not.
    bool start(const QProcessEnvironment &desktop);
    QString error() const { return m_error; }

    // Everything Orca said since it started, in order.
    QList<Utterance> utterances();
    // How many utterances there are so far: a mark to wait from.
    qsizetype mark() { return utterances().size(); }
    // The words of the utterances from mark `from` on.
    QStringList spokenSince(qsizetype from);
    // A guard against an Orca that hangs, not a measure of how soon it speaks: on a machine at a
    // load of 100 its start takes minutes.
    static constexpr int answerGuardMs = 300000;

    // Waits until an utterance from mark `from` on contains `words`: its index, -1 when Orca
    // ended or did not say it within `timeoutMs`.
    qsizetype waitForSpeech(const QString &words, qsizetype from, int timeoutMs = answerGuardMs);

    // Keeps Orca's home folder with its log after the end, for a failure to be looked into: its
    // log's path.
    QString keepLog()
    {
        m_home.setAutoRemove(false);
        return m_log;
    }

    // How many times so far an application told Orca that an element took the focus: a mark.
    qsizetype focusMark();
    // The name of the element that, as the applications told Orca last from mark `from` on,
    // took the focus; a null string when none was told.
    QString focusedSince(qsizetype from);

private:
    bool fail(const QString &message);
    bool writeSettings();

    QTemporaryDir m_home;
    QProcess m_speech;
    QProcess m_orca;
    QString m_log;
    qint64 m_readTo = 0;
    QByteArray m_partial;
    // An utterance whose words go on over the lines that follow.
    QString m_unfinished;
    QList<Utterance> m_utterances;
    QStringList m_focused;
    QString m_error;
};
