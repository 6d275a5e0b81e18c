/*
 * Runs speech-dispatcher and Orca as child processes in a temporary home and turns Orca's log into
 * a list of utterances and a list of focus names. start() writes the speech settings, starts
 * speech-dispatcher on a socket of its own, waits for that socket, then starts Orca through a
 * launcher script and waits for its started words. utterances() reads the log on from the last
 * offset it reached, keeping a trailing part line in m_partial and an utterance spread over lines
 * in m_unfinished. spokenSince, focusMark, focusedSince and waitForSpeech each call it first, so
 * each query sees the log as it is now, and the destructor stops both processes.
 */
#include "OrcaReader.h"

#include "PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Looked up on PATH by missingPrograms() and started by this name.
const QString speechProgram = QStringLiteral("speech-dispatcher");
// These two are only checked for existence: the espeak-ng output module speech-dispatcher loads,
// and Orca's main script.
const QString espeakModule = QStringLiteral("/usr/lib/speech-dispatcher-modules/sd_espeak-ng");
const QString orcaPackage = QStringLiteral("/usr/lib/python3/dist-packages/orca/orca.py");
// What Orca says once it runs (its log is in English: LANG=C).
const QString startedWords = QStringLiteral("Screen reader on.");

// A script in the folder named by TAVRIN_TEST_SUPPORT_DIR, given the log path as its only argument
// in start().
QString launcher()
{
    return QStringLiteral(TAVRIN_TEST_SUPPORT_DIR "/run-orca");
}

// Creates the parent folders first; true only when the file opened and every byte of `content` was
// written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// Orca is stopped before the speech-dispatcher it speaks through, each with stopProcess's grace
// period before a kill.
OrcaReader::~OrcaReader()
{
    PeerProcess::stopProcess(m_orca);
    PeerProcess::stopProcess(m_speech);
}

// Empty when all three are present.
QStringList OrcaReader::missingPrograms()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(speechProgram).isEmpty())
        missing << speechProgram;
    for (const QString &file : {espeakModule, orcaPackage}) {
        if (!QFile::exists(file))
            missing << file;
    }
    return missing;
}

// Keeps the message for error() and returns false, so a failing step can end with return
// fail(...).
bool OrcaReader::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool OrcaReader::writeSettings()
{
    // Speech to espeak-ng, its sound to libao, and libao's sound to nowhere.
    const QByteArray speechSettings = "AudioOutputMethod \"libao\"\n"
                                      "DefaultModule espeak-ng\n"
                                      "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                                      "DefaultLanguage \"zh\"\n";
    // The second file is written only after the first one succeeded; either failure gives false.
    return writeFile(m_home.filePath(QStringLiteral(".config/speech-dispatcher/speechd.conf")), speechSettings)
        && writeFile(m_home.filePath(QStringLiteral(".libao")), "default_driver=null\n");
}

bool OrcaReader::start(const QProcessEnvironment &desktop)
{
    if (!m_home.isValid() || !writeSettings())
        return fail(QStringLiteral("no home folder for Orca"));
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // XDG_RUNTIME_DIR must belong to the user with mode 0700, and the speech socket is placed in
    // it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = runtime + QStringLiteral("/speech.sock");

    QProcessEnvironment env = desktop;
    // HOME and the XDG folders point into the temporary home, so both programs read the settings
    // writeSettings() put there and write nothing into the user's own folders.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The C locale keeps Orca's log in English, which the match on startedWords depends on; the
    // memory GSettings backend keeps setting changes inside the process.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // Points speech clients, Orca among them, at this speech-dispatcher's socket instead of a
    // default one.
    env.insert(QStringLiteral("SPEECHD_ADDRESS"), QStringLiteral("unix_socket:") + socket);

    m_speech.setProcessEnvironment(env);
    m_speech.setStandardOutputFile(QProcess::nullDevice());
    m_speech.setStandardErrorFile(QProcess::nullDevice());
    m_speech.start(speechProgram, {QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
                                   QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                                   QStringLiteral("--socket-path"), socket});
    if (!m_speech.waitForStarted(5000))
        return fail(QStringLiteral("speech-dispatcher did not start: ") + m_speech.errorString());
    // A guard against a speech-dispatcher that hangs, as for Orca: at a load of 90 its socket was
    // not open after half a minute.
    (void)QTest::qWaitFor([&] { return QFile::exists(socket) || m_speech.state() == QProcess::NotRunning; },
                          answerGuardMs);
    // Tells a speech-dispatcher that ended, with its exit code, apart from one still running
    // without a socket after the wait.
    if (!QFile::exists(socket))
        return fail(m_speech.state() == QProcess::NotRunning
                        ? QStringLiteral("speech-dispatcher ended (exit code %1) without opening its socket").arg(m_speech.exitCode())
                        : QStringLiteral("speech-dispatcher did not open its socket"));

    // The same path goes to the launcher and is read back by utterances().
    m_log = m_home.filePath(QStringLiteral("orca.log"));
    m_orca.setProcessEnvironment(env);
    m_orca.setStandardOutputFile(m_home.filePath(QStringLiteral("orca.out")));
    m_orca.setStandardErrorFile(m_home.filePath(QStringLiteral("orca.err")));
    m_orca.start(launcher(), {m_log});
    if (!m_orca.waitForStarted(5000))
        return fail(QStringLiteral("Orca did not start: ") + m_orca.errorString());
    // A guard against an Orca that hangs: on a machine at a load of 100 its start takes minutes.
    if (waitForSpeech(startedWords, 0) < 0) {
        // On failure the last 2000 bytes of Orca's stderr go into the error message; when the file
        // cannot be opened that tail is empty.
        QFile err(m_home.filePath(QStringLiteral("orca.err")));
        err.open(QIODevice::ReadOnly);
        const QString ended = m_orca.state() == QProcess::NotRunning
            ? QStringLiteral(" (it ended with exit code %1)").arg(m_orca.exitCode()) : QString();
        return fail(QStringLiteral("Orca did not say it runs%1: ").arg(ended) + QString::fromUtf8(err.readAll().right(2000)));
    }
    return true;
}

// Gives back the list parsed so far, unchanged, when the log cannot be opened or sought to, as
// before Orca creates it.
QList<OrcaReader::Utterance> OrcaReader::utterances()
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_readTo))
        return m_utterances;
    // m_partial holds any bytes after the last newline, so a line Orca is still writing is parsed
    // only once it is complete.
    m_partial += log.readAll();
    m_readTo = log.pos();
    // "HH:MM:SS.ffffff - SPEECH OUTPUT: 'words'", the voice after the quotes at times ("None"
    // where none is set, as in a flat review); words over several lines go on in lines indented
    // by 18 blanks.
    static const QRegularExpression utterance(
        QStringLiteral(R"(^(\d\d:\d\d:\d\d\.\d{3})\d* - SPEECH OUTPUT: '(.*)'( ?\{.*\}| voice=\S+|None)?\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QString goesOn(18, QLatin1Char(' '));
    // "... - EVENT MANAGER: object:state-changed:focused for [push button | 登录] in [...] (1, ..."
    // as an event comes in (a name too long is cut, with " (...)").
    static const QRegularExpression focused(
        QStringLiteral(R"( - EVENT MANAGER: object:state-changed:focused for \[[^|]*\| (.*?)( \(\.\.\.\) )?\] in \[.*\] \(1, )"));
    // Each complete line is cut out of m_partial. A line starting with 18 blanks right after an
    // unfinished utterance is joined to it with a newline; any other line drops m_unfinished. A
    // record matching the utterance pattern is appended with its time cut to milliseconds
    // (12:03:45.678901 gives 12:03:45.678); one with the SPEECH OUTPUT prefix but no closing quote
    // yet waits in m_unfinished; a focus event adds its name.
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        const bool continued = !m_unfinished.isEmpty() && line.startsWith(goesOn);
        const QString record = continued ? m_unfinished + QLatin1Char('\n') + line.mid(goesOn.size()) : line;
        m_unfinished.clear();
        if (const QRegularExpressionMatch match = utterance.match(record); match.hasMatch())
            m_utterances.append({QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz")), match.captured(2)});
        else if (record.contains(QLatin1String(" - SPEECH OUTPUT: '")))
            m_unfinished = record;
        else if (const QRegularExpressionMatch focus = focused.match(record); focus.hasMatch())
            m_focused << focus.captured(1);
    }
    return m_utterances;
}

// `from` is a mark from mark(); a mark at or past the end gives an empty list.
QStringList OrcaReader::spokenSince(qsizetype from)
{
    QStringList words;
    const QList<Utterance> all = utterances();
    for (qsizetype i = from; i < all.size(); ++i)
        words << all.at(i).words;
    return words;
}

// Parses the log first, so the count includes focus events logged since the last read.
qsizetype OrcaReader::focusMark()
{
    utterances();
    return m_focused.size();
}

// Any focus event after the mark gives the name of the last one, not the first; a null captured
// name becomes an empty string, so that a null result only ever means none was told.
QString OrcaReader::focusedSince(qsizetype from)
{
    utterances();
    if (from >= m_focused.size())
        return {};
    const QString name = m_focused.constLast();
    return name.isNull() ? QStringLiteral("") : name;
}

// QTest::qWaitFor keeps the event loop running between polls, and each poll rescans from `from`,
// the first match winning; it also stops once Orca ended, so a dead Orca gives -1 before the
// timeout.
qsizetype OrcaReader::waitForSpeech(const QString &words, qsizetype from, int timeoutMs)
{
    qsizetype found = -1;
    (void)QTest::qWaitFor([&] {
        const QList<Utterance> all = utterances();
        for (qsizetype i = from; i < all.size() && found < 0; ++i) {
            if (all.at(i).words.contains(words))
                found = i;
        }
        return found >= 0 || m_orca.state() == QProcess::NotRunning;
    }, timeoutMs);
    return found;
}
