// The screen reader's wrapped interfaces at the end of the process, in either order of the
// window's and the application object's end (a probe process each): neither ends in a crash.

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

class tst_ScreenReaderTeardown final : public QObject
{
    Q_OBJECT

private slots:
    void endsCleanly_data();
    void endsCleanly();
};

void tst_ScreenReaderTeardown::endsCleanly_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("window first") << "window-first";
    QTest::newRow("window outlives the application object") << "application-first";
}

void tst_ScreenReaderTeardown::endsCleanly()
{
    QFETCH(QString, order);
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/screenreader_teardown_probe"), {order});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ScreenReaderTeardown)
#include "tst_screenreaderteardown.moc"
