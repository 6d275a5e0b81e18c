// The system's opener stand-in against stand-in xdg-open programs first on PATH: what it hands
// over, and how it reads their answer.

#include "UrlOpener.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestUrlOpener final : public QObject
{
    Q_OBJECT

private slots:
    void answer_data();
    void answer();
};

void TestUrlOpener::answer_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("openerExit"); // -1: no xdg-open on PATH
    QTest::addColumn<QStringList>("openerSaid"); // what the stand-in writes to its error output
    QTest::addColumn<bool>("handed");
    QTest::addColumn<bool>("opened");
    const QStringList none;
    QTest::newRow("a program took it") << "http://127.0.0.1:47040/support?a=b c" << 0 << QStringList{"browser: started"}
                                       << true << true;
    QTest::newRow("no program for it") << "http://127.0.0.1:47040/support" << 3
                                       << QStringList{"xdg-open: 882: firefox: not found",
                                                      "xdg-open: no method available for opening 'http://127.0.0.1:47040/support'"}
                                       << true << false;
    QTest::newRow("the opener failed") << "mailto:help@example.com" << 4 << none << true << false;
    // Qt's own opener; no browser on the test machine's display.
    QTest::newRow("no xdg-open") << "http://127.0.0.1:47040/support" << -1 << none << false << false;
    // Never handed over: a relative address could read as an option of the opener.
    QTest::newRow("relative address") << "--manual" << 0 << none << false << false;
}

void TestUrlOpener::answer()
{
    QFETCH(QString, url);
    QFETCH(int, openerExit);
    QFETCH(QStringList, openerSaid);
    QFETCH(bool, handed);
    QTemporaryDir bin;
    const QString handedTo = bin.filePath("handed");
    if (openerExit >= 0) {
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        QString said;
        for (const QString &line : openerSaid)
            said += QStringLiteral("echo \"%1\" >&2\n").arg(line);
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\n%2exit %3\n")
                         .arg(handedTo, said)
                         .arg(openerExit)
                         .toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    UrlOpener opener;
    QSignalSpy finished(&opener, &UrlOpener::finished);
    opener.open(QUrl(url));
    QCOMPARE(finished.count(), 0); // never before open() returns
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toUrl(), QUrl(url));
    QTEST(finished.at(0).at(1).toBool(), "opened");
    QCOMPARE(finished.at(0).at(2).toStringList(), openerSaid);
    QCOMPARE(QFile::exists(handedTo), handed);
    if (handed) {
        QFile written(handedTo);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QUrl(url).toEncoded() + '|'); // one argument, the whole address
    }
}

QTEST_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
