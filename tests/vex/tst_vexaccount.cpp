// The Vex account page over the model's test double: what it shows for each account state
// and what its buttons ask of the model.

#include "Clock.h"
#include "TestClock.h"
#include "VexSuite.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML plugins into the test binary so that the `Vex…` types named in
// `load` resolve.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexAccountTest final : public VexSuite
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sets the locale before the harness starts, so that number and date formatting match the
        // expected strings, for example 1234567 shown as "1,234,567".
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        start();
    }

    void identity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<bool>("copyable");
        // The avatar is the name's first character in upper case ("player@…" gives "P", "u12345"
        // gives "U", "10086" gives "1"); an empty name gives a dash in both places and no copy
        // button.
        QTest::newRow("e-mail") << "player@example.com" << "P" << "player@example.com" << true;
        QTest::newRow("uid") << "u12345" << "U" << "u12345" << true;
        QTest::newRow("digits") << "10086" << "1" << "10086" << true;
        QTest::newRow("none") << "" << "—" << "—" << false;
    }
    // Nothing empty is ever copied: without a name the page shows dashes and no copy button.
    void identity()
    {
        // The model value is set before `load`, so the view reads it when it is created.
        model().set("accountName", FETCHED(QString, name));
        load("VexAccountView {}");
        QTEST(text("avatarLetter"), "avatar");
        QTEST(text("accountName"), "shownName");
        QTEST(shown("copyButton"), "copyable");
        QCOMPARE(text("accountCaption"), QString("算力平台账号"));
        // The idle caption uses the tertiary text colour; the copy test below checks that it
        // switches to the success colour.
        QCOMPARE(color("accountCaption"), token("textTertiary"));
    }

    // A name too long for three lines on a narrow phone keeps its beginning and its domain;
    // the copy button still copies all of it.
    void longNameIsCutInTheMiddle()
    {
        const QString name = QStringLiteral("a.very.long.account.name.for.a.narrow.screen@example.com");
        model().set("accountName", name);
        // Loads at 320 points wide, the narrow phone width at which this name needs the middle
        // cut.
        load("VexAccountView {}", 320);
        const QString shown = text("accountName");
        QVERIFY2(shown.startsWith("a.very.long.acco"), qPrintable(shown));
        QVERIFY2(shown.endsWith("@example.com"), qPrintable(shown));
        // U+2026 is the horizontal ellipsis that marks where the middle of the name was cut out.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        // What the text says is what shows: three whole lines, nothing cut after them.
        QCOMPARE(item("accountName")->property("lineCount").toInt(), 3);
        QVERIFY(!item("accountName")->property("truncated").toBool());
        m_view->tap(item("copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), name);
    }

    void copyMarksTheNameCopiedForTwoSecondsAfterTheFirstTap()
    {
        // The shared clock is replaced by a test clock so the copied state changes only when
        // `advance` is called.
        TestClock clock;
        Clock::setShared(&clock);
        load("VexAccountView {}");
        QCOMPARE(accessibleName("copyButton"), QString("复制邮箱"));
        m_view->tap(item("copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("player@example.com"));
        QCOMPARE(text("accountCaption"), QString("已复制邮箱"));
        QCOMPARE(color("accountCaption"), token("success"));
        QCOMPARE(item("copySymbol")->property("name").toString(), QString("checkmark"));
        QCOMPARE(accessibleName("copyButton"), QString("已复制邮箱"));
        // Trace: first tap at t=0, second tap at t=1.0; at 1.9 the caption still reads copied, and
        // at 2.1 it is back. The second tap does not restart the two seconds, which count from the
        // first tap.
        clock.advance(1.0);
        m_view->tap(item("copyButton"));
        clock.advance(0.9);
        QCOMPARE(text("accountCaption"), QString("已复制邮箱"));
        clock.advance(0.2); // 2.1 s after the first tap
        QCOMPARE(text("accountCaption"), QString("算力平台账号"));
        QCOMPARE(item("copySymbol")->property("name").toString(), QString("doc.on.doc"));
        // Clears the shared pointer before the stack-allocated clock goes out of scope.
        Clock::setShared(nullptr);
    }

    void balance_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("gas");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        // With the balance not yet received, the view shows a dash even though the model holds
        // 500.
        QTest::newRow("not received") << false << qint64(500) << "—" << "算力余额未获取";
        QTest::newRow("zero") << true << qint64(0) << "0" << "算力余额 0";
        // The shown text uses group separators from the Chinese locale, while the spoken name
        // reads the bare number.
        QTest::newRow("seven digits") << true << qint64(1234567) << "1,234,567" << "算力余额 1234567";
    }
    void balance()
    {
        model().set("gasKnown", FETCHED(bool, known));
        model().set("gas", FETCHED(qint64, gas));
        load("VexAccountView {}");
        QTEST(text("balance"), "shown");
        QTEST(accessibleName("balance"), "spoken");
    }

    void refreshFailure_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("note");
        // When the refresh has not failed, no note is shown whether or not a balance is known.
        QTest::newRow("fine") << false << true << "";
        QTest::newRow("failed with a balance") << true << true << "刷新失败，显示的是上次获取的余额。点刷新重试。";
        QTest::newRow("failed without one") << true << false << "查询失败，点刷新重试。";
    }
    void refreshFailure()
    {
        // The note is fetched by hand because it is used twice: once for visibility and once for
        // the text.
        QFETCH(QString, note);
        model().set("profileRefreshFailed", FETCHED(bool, failed));
        model().set("gasKnown", FETCHED(bool, known));
        load("VexAccountView {}");
        QCOMPARE(shown("refreshFailedNote"), !note.isEmpty());
        if (!note.isEmpty()) {
            QCOMPARE(item("refreshFailedNote")->property("text").toString(), note);
            QCOMPARE(item("refreshFailedNote")->property("tone").toString(), QString("warning"));
        }
        // The refresh button stays enabled in every row, so a retry is always possible.
        QVERIFY(item("refreshButton")->isEnabled()); // another try stays possible
    }

    // The refresh button asks the model; while it fetches the button is busy and disabled,
    // and a new fetch clears the failure note at once.
    void refresh()
    {
        model().set("profileRefreshFailed", true);
        load("VexAccountView {}");
        QCOMPARE(text("refreshLabel"), QString("刷新"));
        QCOMPARE(accessibleName("refreshButton"), QString("刷新算力余额"));
        QVERIFY(!shown("refreshSpinner"));
        m_view->tap(item("refreshButton"));
        // The first tap records exactly one `fetchProfile()` call on the model double.
        QCOMPARE(model().calls, QStringList{"fetchProfile()"});
        // The test plays the model's part, turning refreshing on and the failure off as a started
        // fetch would.
        model().set("profileRefreshing", true);
        model().set("profileRefreshFailed", false);
        m_view->settle();
        QVERIFY(!shown("refreshFailedNote"));
        QCOMPARE(text("refreshLabel"), QString("刷新中"));
        QCOMPARE(accessibleName("refreshButton"), QString("正在刷新算力余额"));
        QVERIFY(shown("refreshSpinner"));
        QVERIFY(!item("refreshButton")->isEnabled());
        // A tap on the disabled button adds no call, so the count stays at 1.
        m_view->tap(item("refreshButton"));
        QCOMPARE(model().calls.size(), 1);
    }

    void loginValidUntil_data()
    {
        QTest::addColumn<QVariant>("expiry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("known") << QVariant(QDateTime(QDate(2026, 12, 20), QTime(10, 0))) << "12月20日 10:00";
        // The model sends "--" for a missing expiry, and the view replaces it with its own dash.
        QTest::newRow("absent: a dash, not the model's --") << QVariant() << "—";
    }
    void loginValidUntil()
    {
        QFETCH(QVariant, expiry);
        model().set("loginExpiry", expiry);
        // Keeps the formatted text consistent with the expiry value, as the real model would.
        model().set("loginExpiryText", expiry.isValid() ? "12月20日 10:00" : "--");
        load("VexAccountView {}");
        QCOMPARE(ViewHarness::text(ViewHarness::within(item("expiryRow"), "infoLabel")), QString("登录有效至"));
        QTEST(ViewHarness::text(ViewHarness::within(item("expiryRow"), "infoValue")), "shown");
    }

    void expiryBanner_data()
    {
        QTest::addColumn<bool>("soon");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("tone");
        QTest::newRow("expired") << true << "登录已过期，请重新登录" << "error";
        QTest::newRow("minutes left") << true << "登录还有 7 分钟到期，建议现在重新登录" << "warning";
        // The not-soon row has an empty notice and tone and ends right after checking that the
        // banner is hidden.
        QTest::newRow("not soon") << false << "" << "";
    }
    void expiryBanner()
    {
        QFETCH(bool, soon);
        QFETCH(QString, notice);
        QFETCH(QString, tone);
        model().set("expiringSoon", soon);
        model().set("expiryNoticeText", notice);
        load("VexAccountView {}");
        QCOMPARE(shown("expiryBanner"), soon);
        if (!soon)
            return;
        QCOMPARE(item("expiryBanner")->property("title").toString(), notice);
        QCOMPARE(item("expiryBanner")->property("tone").toString(), tone);
        QCOMPARE(item("expiryBanner")->property("symbol").toString(), QString("clock"));
        // The relogin button takes the banner's tone, error when expired and warning when only
        // minutes are left.
        QCOMPARE(item("reloginButton")->property("tone").toString(), tone);
        QCOMPARE(text("reloginButton"), QString("重新登录"));
        m_view->tap(item("reloginButton"));
        QCOMPARE(model().calls, QStringList{"reloginForExpiry()"});
    }

    // Logging out asks nothing first; while recording, the note under the button is there
    // before the tap.
    void logout_data()
    {
        QTest::addColumn<bool>("broadcasting");
        QTest::newRow("idle") << false;
        QTest::newRow("recording") << true;
    }
    void logout()
    {
        QFETCH(bool, broadcasting);
        // The broadcasting flag is set before `load`, so the note must be present on first
        // display, not appear only after a tap.
        model().set("broadcasting", broadcasting);
        load("VexAccountView {}");
        QCOMPARE(shown("logoutBroadcastNote"), broadcasting);
        QCOMPARE(text("logoutButton"), QString("退出登录"));
        QCOMPARE(VexHarness::color(ViewHarness::within(item("logoutButton"), "buttonLabel"), "color"), token("error"));
        m_view->tap(item("logoutButton"));
        // The single tap goes straight to `requireLogin` with a logged-out message; no
        // confirmation step comes first.
        QCOMPARE(model().calls, QStringList{"requireLogin(已退出登录)"});
    }
};

QTEST_MAIN(VexAccountTest)
#include "tst_vexaccount.moc"
