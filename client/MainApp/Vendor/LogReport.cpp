/*
 * Sends a problem report as a multipart upload. submit checks the inputs, then on a worker thread
 * collectLog picks the day's log files or a placeholder text, and writeBody writes the whole body
 * to an owner-only temporary file. The continuation hands that PreparedBody to an Upload living on
 * the calling thread, which posts the file with a ReplyWatchdog and a ReplyBodyLimit attached to
 * the reply. onFinished turns the reply into one optional message through businessCode and
 * outcome, and finish removes the body file, schedules the Upload's deletion and calls the
 * completion.
 */
#include "LogReport.h"

#include "ReplyBodyLimit.h"

#include <AppInfo.h>
#include <AppPaths.h>
#include <BuildEnvironment.h>
#include <Clock.h>
#include <DiagFile.h>
#include <DiagLog.h>
#include <EventLog.h>

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace LogReport {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

DiagLog reportLog()
{
    return DiagLog::app(QStringLiteral("logreport"));
}

QString uuidText()
{
    // Upper-case UUID text without braces, used for both the body file name and the multipart
    // boundary, so that neither repeats between reports.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString fullDescription(const QString &trimmed, const QString &sessionID)
{
    // The result is the version in brackets followed directly by the text, then " · 会话 " and the
    // first 8 characters of the session ID; with an empty session ID only the bracketed version
    // and the text remain.
    QString text = QLatin1Char('[') + AppInfo::version() + QLatin1Char(']') + trimmed;
    if (!sessionID.isEmpty())
        text += QStringLiteral(" · 会话 ") + sessionID.left(8);
    return text;
}

QByteArray placeholderText(const std::optional<QString> &day, const QString &trimmedDescription)
{
    // The time line is in UTC, which is why a fixed "+0000" follows it. The description here is
    // the trimmed one, without the version prefix or session ID that fullDescription adds.
    const QDateTime now = Clock::shared().wallTime().toUTC();
    QString first = QStringLiteral("tavrin 日志上报 — 本机没有");
    if (day)
        first += QLatin1Char(' ') + *day + QStringLiteral(" 的");
    first += QStringLiteral("日志");
    const QStringList lines = {
        first,
        QStringLiteral("time: ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000"),
        QStringLiteral("version: ") + AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')'),
        QStringLiteral("environment: ") + BuildEnvironment::string(QStringLiteral("TavrinEnvironment")),
        QStringLiteral("description:"),
        trimmedDescription,
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

qint64 wholeMiB(qint64 bytes)
{
    // Whole mebibytes, rounded down: 5,500,000 bytes gives 5.
    return bytes / chunkBytes;
}

// Errors that Qt derives from an HTTP status: the response itself arrived. Qt files 400 and
// 418 under the protocol errors and 407 under the proxy errors, although no proxy is used.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError
        || (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

std::optional<int> businessCode(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue code = document.object().value(QStringLiteral("code"));
    if (!code.isDouble())
        return std::nullopt;
    const double d = code.toDouble();
    // Only a finite, integral number within ±2147483647 counts as a code, so 1.5 or 1e12 give
    // none. A body that is not a JSON object, or a "code" that is not a number, also gives none.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 2147483647.0)
        return std::nullopt;
    return int(d);
}

std::optional<QString> outcome(int status, std::optional<int> code, qint64 size)
{
    // The order of these checks matters. A code of 0 is success even on a non-2xx status. A 401 in
    // either the status or the code means the login expired, and 413 reports the size. Any other
    // code fails by code, and with no code only a 2xx status succeeds. For example, status 200
    // with code 1003 fails with code=1003, and status 502 with a non-JSON body fails with HTTP
    // 502.
    if (code == 0)
        return std::nullopt;
    if (status == 401 || code == 401)
        return QStringLiteral("登录已过期,请重新登录后再上报");
    if (status == 413)
        return QStringLiteral("日志过大(%1 MB),服务器拒收(HTTP 413)").arg(wholeMiB(size));
    if (code)
        return QStringLiteral("上报失败(code=%1)").arg(*code);
    if (status >= 200 && status <= 299)
        return std::nullopt;
    return QStringLiteral("上报失败(HTTP %1)").arg(status);
}

// Writes all of `bytes` or reports failure.
bool writeAll(QFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size();
}

// The worker thread's result: the log's file name, used in the start log line, and the body file,
// which is none when writing it failed.
struct PreparedBody
{
    QString logName;
    std::optional<BodyFile> body;
};

// One upload from its body file to its completion, on the thread that started it.
class Upload final : public QObject
{
public:
    Upload(QUrl url, QString token, QString boundary, QString dayLabel, RequestTimeouts timeouts,
           Completion completion)
        : m_url(std::move(url))
        , m_token(std::move(token))
        , m_boundary(std::move(boundary))
        , m_dayLabel(std::move(dayLabel))
        , m_timeouts(timeouts)
        , m_completion(std::move(completion))
    {
    }

    void start(const PreparedBody &prepared)
    {
        // Both failures here are reported as lack of local storage. In this first case m_body is
        // still empty, so finish removes nothing.
        if (!prepared.body) {
            m_log.log(QStringLiteral("日志上报失败:请求体写临时文件失败"));
            finish(QStringLiteral("本机存储不足,无法打包日志"));
            return;
        }
        m_body = *prepared.body;
        m_file = new QFile(m_body.path, this);
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_log.log(QStringLiteral("日志上报失败:请求体写临时文件失败"));
            finish(QStringLiteral("本机存储不足,无法打包日志"));
            return;
        }
        QNetworkRequest request(m_url);
        request.setTransferTimeout(0); // the watchdog keeps the time limits
        request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + m_boundary.toLatin1());
        // The Content-Length comes from the file size measured after the file was closed, so it
        // matches the bytes the QFile streams.
        request.setHeader(QNetworkRequest::ContentLengthHeader, m_body.size);
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        // The manager is a child of the Upload, so the deleteLater in finish also takes down the
        // manager, its reply, and the watchdog and body limit parented to that reply.
        m_manager = new QNetworkAccessManager(this);
        m_manager->setProxy(QNetworkProxy::NoProxy);
        m_log.log(QStringLiteral("日志上报开始 day=%1 file=%2 bytes=%3").arg(m_dayLabel, prepared.logName).arg(m_body.size));
        // m_file stays open while Qt streams it as the request body; only finish closes it.
        QNetworkReply *reply = m_manager->post(request, m_file);
        auto *watchdog = new ReplyWatchdog(reply, m_timeouts);
        auto *limit = new ReplyBodyLimit(reply, answerLimit);
        connect(reply, &QNetworkReply::finished, this, [this, reply, watchdog, limit] { onFinished(reply, watchdog, limit); });
    }

private:
    void onFinished(QNetworkReply *reply, ReplyWatchdog *watchdog, ReplyBodyLimit *limit)
    {
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool timedOut = watchdog->timedOut();
        // An answer cut off past the limit is no answer: whether the upload was taken is unknown.
        const std::optional<QByteArray> body = limit->body();
        // Three cases count as a network failure: a timeout, a body cut at answerLimit, or an
        // error that is not one Qt derived from an HTTP status that actually arrived. A 404, say,
        // comes as ContentNotFoundError with a valid status and goes on to outcome. An abort by
        // the body limit comes as OperationCanceledError and lands here.
        if (timedOut || !body
            || (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isHttpStatusError(error)))) {
            // A timeout is logged as TimeoutError, because the watchdog's abort itself reports as
            // canceled.
            const int code = timedOut ? int(QNetworkReply::TimeoutError) : int(error);
            m_log.log(QStringLiteral("日志上报失败 domain=QNetworkReply code=%1 bytes=%2").arg(code).arg(m_body.size));
            finish(timedOut ? QStringLiteral("上传超时(日志 %1 MB),请换 Wi-Fi 后重试").arg(wholeMiB(m_body.size))
                            : QStringLiteral("网络不可达,请稍后重试"));
            return;
        }
        // The status is -1 only when there was no error and yet no HTTP status attribute. outcome
        // then fails with HTTP -1 unless the body carries a code.
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : -1;
        const std::optional<int> code = businessCode(*body);
        m_log.log(QStringLiteral("日志上报响应 status=%1 code=%2 bytes=%3").arg(status).arg(code.value_or(-1)).arg(m_body.size));
        EventLog::shared().log(QStringLiteral("backend_call"), {{QStringLiteral("api"), QStringLiteral("log_report")},
                                                               {QStringLiteral("http_status"), status},
                                                               {QStringLiteral("biz_code"), code.value_or(-1)},
                                                               {QStringLiteral("bytes"), m_body.size}});
        finish(outcome(status, code, m_body.size));
    }

    void finish(const std::optional<QString> &message)
    {
        if (m_file)
            m_file->close();
        // The path is empty when start failed before a body file was taken over, and then there is
        // nothing to remove.
        if (!m_body.path.isEmpty())
            QFile::remove(m_body.path);
        // deleteLater only schedules the deletion, so the Upload and its members stay alive while
        // the completion runs after it.
        deleteLater();
        m_completion(message);
    }

    QUrl m_url;
    QString m_token;
    QString m_boundary;
    QString m_dayLabel;
    RequestTimeouts m_timeouts;
    Completion m_completion;
    DiagLog m_log = reportLog();
    BodyFile m_body;
    QFile *m_file = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};

} // namespace

CollectedLog collectLog(const std::optional<QString> &day, const QString &trimmedDescription)
{
    // The stamp is in local time, unlike the UTC time line of the placeholder text.
    const QString stamp = Clock::shared().wallTime().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QList<DiagFile::DayLog> logs = DiagFile::availableLogs();
    std::optional<DiagFile::DayLog> entry;
    // A given day is taken only on an exact match of DayLog::day. An unknown day, or a log with 0
    // bytes, falls to the placeholder. Without a day, the first listed log is used.
    if (day) {
        for (const DiagFile::DayLog &log : logs) {
            if (log.day == *day) {
                entry = log;
                break;
            }
        }
    } else if (!logs.isEmpty()) {
        entry = logs.first();
    }
    if (entry && entry->bytes > 0)
        return {QStringLiteral("tavrin-") + stamp + QStringLiteral("-diag-") + entry->day + QStringLiteral(".log"),
                {entry->files, std::nullopt}};
    return {QStringLiteral("tavrin-") + stamp + QStringLiteral("-empty.log"),
            {{}, placeholderText(day, trimmedDescription)}};
}

std::optional<BodyFile> writeBody(const QString &boundary, const QString &logName, const Source &source,
                                  const Fields &fields)
{
    // An empty temporary folder path means there is nowhere to write, so the result is none and no
    // file is created.
    const QString folder = AppPaths::temporary();
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + QStringLiteral("/logreport-") + uuidText() + QStringLiteral(".body");
    QFile file(path);
    // NewOnly refuses an existing file, and the UUID in the name keeps separate reports apart; the
    // owner-only permissions keep other users out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;

    // The layout is: the delimiter, the log_file part's headers, the log bytes, CRLF, one part per
    // field, and finally the delimiter followed by "--".
    const QByteArray delimiter = "--" + boundary.toUtf8();
    bool ok = writeAll(file, delimiter + crlf
                                 + "Content-Disposition: form-data; name=\"log_file\"; filename=\"" + logName.toUtf8()
                                 + "\"" + crlf + "Content-Type: text/plain; charset=utf-8" + crlf + crlf);
    if (source.placeholder) {
        ok = ok && writeAll(file, *source.placeholder);
    } else {
        QByteArray chunk;
        for (const QString &logPath : source.files) {
            QFile log(logPath);
            // Once a write has failed, ok stays false, and every remaining file is skipped too.
            if (!ok || !log.open(QIODevice::ReadOnly))
                continue; // an unreadable log file is left out
            for (;;) {
                // The buffer is grown back to chunkBytes before each read and shrunk to n after
                // it, so only the bytes actually read are written. A read of 0 or an error ends
                // this file.
                chunk.resize(chunkBytes);
                const qint64 n = log.read(chunk.data(), chunkBytes);
                if (n <= 0)
                    break;
                chunk.resize(n);
                if (!writeAll(file, chunk)) {
                    ok = false;
                    break;
                }
            }
        }
    }
    ok = ok && writeAll(file, crlf);
    for (const auto &[name, value] : fields) {
        ok = ok && writeAll(file, delimiter + crlf + "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\""
                                      + crlf + crlf + value.toUtf8() + crlf);
    }
    ok = ok && writeAll(file, delimiter + "--" + crlf);
    // flush runs even after a failed write, and its result can only lower ok.
    ok = file.flush() && ok;
    file.close();
    // A body cut short by a full disk would upload as a complete one: none instead.
    if (!ok || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return std::nullopt;
    }
    // The size is read from the file system after close, and it becomes the request's
    // Content-Length.
    return BodyFile{path, QFileInfo(path).size()};
}

void submit(const QString &base, const QString &token, const QString &platformName, const QString &gameType,
            const QString &description, const std::optional<QString> &day, const QString &sessionID,
            Completion completion, RequestTimeouts timeouts)
{
    // The checks run in order: an empty description, a missing token, then the URL. On any failure
    // the completion runs synchronously and nothing is started.
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty()) {
        completion(QStringLiteral("请先填写问题描述"));
        return;
    }
    const QString full = fullDescription(trimmed, sessionID);
    if (token.isEmpty()) {
        completion(QStringLiteral("未登录,无法上报"));
        return;
    }
    const QString root = base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
    const QUrl url(root + QStringLiteral("/api/v1/user/feedback"), QUrl::StrictMode);
    // The URL must parse in StrictMode, have a nonempty host, and use http or https; anything else
    // fails at once.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        completion(QStringLiteral("上报地址无效"));
        return;
    }

    const QString boundary = QStringLiteral("Boundary-") + uuidText();
    // The Upload is created here on the calling thread, so its request and completion run on that
    // thread's event loop. With no day, its label is "latest".
    auto *upload = new Upload(url, token, boundary, day.value_or(QStringLiteral("latest")), timeouts,
                              std::move(completion));
    const Fields fields = {{QStringLiteral("platform_name"), platformName},
                           {QStringLiteral("game_type"), gameType},
                           {QStringLiteral("description"), full}};
    // The worker copies only the day, the description, the boundary and the fields, not the token.
    // The .then with upload as context runs start back on the Upload's thread.
    QtConcurrent::run([day, trimmed, boundary, fields] {
        const CollectedLog log = collectLog(day, trimmed);
        return PreparedBody{log.fileName, writeBody(boundary, log.fileName, log.source, fields)};
    }).then(upload, [upload](const PreparedBody &prepared) { upload->start(prepared); });
}

} // namespace LogReport
