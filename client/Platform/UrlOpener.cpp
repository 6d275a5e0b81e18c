/*
 * Opens an address with xdg-open in a child process, or through QDesktopServices when xdg-open is
 * not found. Every outcome reaches finished() through a queued call, never inside open(). The
 * child's error output is gathered into a shared buffer capped at kKeptErrorBytes and split into
 * non-empty lines for the signal.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {
// Of what the opener writes to its error output (a browser it starts writes there too) only
// so much is kept.
constexpr qsizetype kKeptErrorBytes = 4096;
}

void UrlOpener::open(const QUrl &url)
{
    // Queues the emission so that finished() follows only after open() has returned.
    const auto answer = [this, url](bool opened, const QStringList &said = {}) {
        QMetaObject::invokeMethod(this, [this, url, opened, said] { emit finished(url, opened, said); },
                                  Qt::QueuedConnection);
    };
    if (!url.isValid() || url.isRelative())
        return answer(false);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return answer(QDesktopServices::openUrl(url));

    auto *process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QByteArray>();
    connect(process, &QProcess::readyReadStandardError, this, [process, errors] {
        const QByteArray more = process->readAllStandardError();
        // Keeps only the room left under 4096 bytes; once the buffer is full the room is zero and
        // nothing more is added.
        errors->append(more.left(kKeptErrorBytes - errors->size()));
    });
    connect(process, &QProcess::finished, this, [process, answer, errors](int code, QProcess::ExitStatus status) {
        // The last output may still be unread when the process ends, so it is read here.
        errors->append(process->readAllStandardError().left(kKeptErrorBytes - errors->size()));
        answer(status == QProcess::NormalExit && code == 0,
               QString::fromLocal8Bit(*errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
        // Other errors are followed by finished(), which answers; a start that failed gets no
        // finished() and is answered here.
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    process->start();
}
