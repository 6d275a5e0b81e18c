// Statuses (banners, results, notes) announced to a screen reader as screens change, at a
// desktop whose reader is on: which statuses of a probe's screens were announced, as a
// notification that shows, after each change (tests/accessibility/status_announcement_probe).

#include <AccessibleDesktop.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

class tst_StatusAnnouncements final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onTheScreenTheUserIsOn_data();
    void onTheScreenTheUserIsOn();

private:
    // Started once in initTestCase and shared by every row; each probe is launched with this
    // desktop's environment, so all rows run against the same running desktop.
    AccessibleDesktop m_desktop;
};

void tst_StatusAnnouncements::initTestCase()
{
    // Skips the whole test instead of failing it when a program the desktop needs is absent; the
    // message joins the missing names, e.g. "no a, b".
    if (const QStringList missing = AccessibleDesktop::missingPrograms(); !missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no %1 (scripts/install-deps installs them)").arg(missing.join(", "))));
    QVERIFY2(m_desktop.start(QSize(800, 900)), qPrintable(m_desktop.error()));
}

void tst_StatusAnnouncements::onTheScreenTheUserIsOn_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("announced");
    // An empty list means no setup steps: the probe then gets only "--" followed by the change.
    const QStringList nothing;
    QTest::newRow("shown on the page the user is on") << nothing << QStringList{"showNote"} << "note";
    QTest::newRow("its words change") << QStringList{"showNote"} << QStringList{"renameNote"} << "note";
    // The expected text has one word per announcement, separated by spaces, so the note announced
    // twice reads "note note".
    QTest::newRow("shown, then its words change") << nothing << QStringList{"showNote", "renameNote"} << "note note";
    QTest::newRow("hidden, its words change") << nothing << QStringList{"renameNote"} << "";
    QTest::newRow("hidden") << QStringList{"showNote"} << QStringList{"hideNote"} << "";
    QTest::newRow("a text that is no status") << nothing << QStringList{"showPlain"} << "";
    QTest::newRow("comes with a page pushed") << nothing << QStringList{"pushPage"} << "";
    QTest::newRow("comes with the page shown again") << QStringList{"showNote", "pushPage"} << QStringList{"popPage"} << "";
    QTest::newRow("comes with a sheet") << nothing << QStringList{"openSheet"} << "";
    QTest::newRow("shown once back from another window, where a change came meanwhile")
        << QStringList{"otherWindow", "showPlain", "backFromOtherWindow"} << QStringList{"showNote"} << "note";
    QTest::newRow("shown behind a sheet") << QStringList{"openSheet"} << QStringList{"showNote"} << "";
}

void tst_StatusAnnouncements::onTheScreenTheUserIsOn()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, change);
    QFETCH(QString, announced);
    QProcess probe;
    QProcessEnvironment desktop = m_desktop.environment();
    // The probe runs with the xcb platform plugin, whatever platform the test itself was started
    // with.
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.setProcessEnvironment(desktop);
    // Only stderr is forwarded; stdout stays captured because it carries the "announced" line
    // compared below.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The probe's arguments are the setup steps, a "--" separator, then the changes whose
    // announcements count, e.g. showNote -- renameNote.
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/status_announcement_probe"),
                before + QStringList{QStringLiteral("--")} + change);
    QVERIFY(probe.waitForFinished(300000));
    QCOMPARE(probe.exitCode(), 0);
    // Trimming both sides lets an empty expectation match: "announced " plus "" trims to
    // "announced", which equals a probe output of "announced" and a newline.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), (QStringLiteral("announced ") + announced).trimmed());
}

QTEST_GUILESS_MAIN(tst_StatusAnnouncements)
#include "tst_statusannouncements.moc"
