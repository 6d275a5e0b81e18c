#pragma once

#include "ReplyWatchdog.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The upload of one day's diagnostics log with a problem description to the account platform,
// as multipart/form-data. The body is written to a temporary file off the calling thread and
// uploaded from it; the outcome is one optional message (none means success).
namespace LogReport {

inline constexpr RequestTimeouts defaultTimeouts{std::chrono::seconds(60), std::chrono::seconds(600)};
inline constexpr qint64 chunkBytes = 1048576;
// The platform's answer to an upload is a small envelope: a longer one is cut off and fails
// the upload as a network error.
inline constexpr qint64 answerLimit = 64 * 1024;

// Where the bytes of the log part come from: the day's files in order, or a placeholder text.
struct Source
{
    QStringList files;
    std::optional<QByteArray> placeholder;
    bool operator==(const Source &) const = default;
};

struct CollectedLog
{
    QString fileName; // "tavrin-<stamp>-diag-<day>.log", or "tavrin-<stamp>-empty.log"
    Source source;
    bool operator==(const CollectedLog &) const = default;
};

struct BodyFile
{
    QString path;
    qint64 size = 0;
};

using Fields = QList<QPair<QString, QString>>;
using Completion = std::function<void(const std::optional<QString> &message)>;

// The log of `day` (the newest day when none), or the placeholder when it has no bytes.
CollectedLog collectLog(const std::optional<QString> &day, const QString &trimmedDescription);

// Writes the whole request body to a new file, readable by this user only, in the app's
// temporary folder, copying the log files in chunks of 1 MiB. None when the file cannot be
// created or written (nothing is left behind then).
std::optional<BodyFile> writeBody(const QString &boundary, const QString &logName, const Source &source,
                                  const Fields &fields);

// Checks the inputs on the calling thread and fails at once, synchronously, with the message
// of the first that does not hold. Otherwise collects the log and writes the body on a worker
// thread and uploads it from the calling thread's event loop, where `completion` then runs,
// exactly once. The body file is removed once the upload has ended.
void submit(const QString &base, const QString &token, const QString &platformName, const QString &gameType,
            const QString &description, const std::optional<QString> &day, const QString &sessionID,
            Completion completion, RequestTimeouts timeouts = defaultTimeouts);

} // namespace LogReport
