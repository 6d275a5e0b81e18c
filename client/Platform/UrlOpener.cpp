#include "UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

void UrlOpener::open(const QUrl &url)
{
    const auto answer = [this, url](bool opened) {
        QMetaObject::invokeMethod(this, [this, url, opened] { emit finished(url, opened); }, Qt::QueuedConnection);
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
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    process->start();
}
