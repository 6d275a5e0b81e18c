// The Vex feedback page over the model's test double: the submit button's enable rules, the
// upload's progress and result, the description cleared on success and kept otherwise, and
// the way there and back from the lobby.

#include "VexSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexFeedbackTest final : public VexSuite
{
    Q_OBJECT

    QObject *nav() { return m_view->root(); }
    // The root with the feedback page pushed from the lobby.
    void openFeedback()
    {
        load("VexContentView {}");
        QMetaObject::invokeMethod(nav(), "push", Q_ARG(QVariant, QStringLiteral("feedback")));
        QTRY_VERIFY(shown("vexFeedbackPage"));
        waitForStack();
    }
    // Pages take no taps while they slide in or out.
    void waitForStack()
    {
        QTRY_VERIFY(atRest(item("vexStack")));
        m_view->window()->grabWindow();
    }
    QString submitLabel() { return ViewHarness::text(ViewHarness::within(item("vexSubmitReport"), "buttonLabel")); }

private slots:
    void submitEnabled_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << false << false << "上报日志";
        QTest::newRow("blanks and line breaks") << " \n\t　" << false << false << "上报日志";
        QTest::newRow("one visible character") << " 卡 " << false << true << "上报日志";
        QTest::newRow("uploading") << "没有建议" << true << false << "上报中…";
    }
    void submitEnabled()
    {
        QFETCH(QString, desc);
        QFETCH(bool, busy);
        model().set("logReportBusy", busy);
        openFeedback();
        nav()->setProperty("logDesc", desc);
        QTEST(item("vexSubmitReport")->isEnabled(), "enabled");
        QTEST(submitLabel(), "label");
        QCOMPARE(item("vexSubmitReport")->property("busy").toBool(), busy);
        QCOMPARE(item("logDayPicker")->isEnabled(), !busy);
        // A disabled day picker looks disabled: its label loses the link colour.
        const QColor day = color("selectedDay");
        QCOMPARE(day.rgb(), token(busy ? "textTertiary" : "link").rgb());
        QVERIFY(std::abs(day.alphaF() - (busy ? 0.5 : 1.0)) < 0.005);
        QCOMPARE(shown("vexDescPlaceholder"), desc.isEmpty());
        if (FETCHED(bool, enabled)) {
            m_view->tap(item("vexSubmitReport"));
            // The text goes as typed; the day is the newest log's.
            QCOMPARE(model().calls, QStringList{"submitLogReport(" + desc + ", 2026-12-15)"});
        }
    }

    void result_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("detail");
        QTest::newRow("nothing yet") << false << "" << false << "" << "";
        QTest::newRow("uploading") << true << "" << false << "" << "";
        QTest::newRow("sent") << false << "已上报,感谢反馈" << true << "success" << "";
        QTest::newRow("failed") << false << "未登录,无法上报" << false << "error" << "描述与所选日期已保留，可以直接重试。";
    }
    void result()
    {
        QFETCH(bool, busy);
        QFETCH(QString, message);
        QFETCH(QString, tone);
        model().set("logReportBusy", busy);
        model().set("logReportMessage", message);
        model().set("logReportOK", FETCHED(bool, ok));
        openFeedback();
        QCOMPARE(shown("vexUploading"), busy);
        QCOMPARE(shown("vexReportResult"), !tone.isEmpty());
        if (!tone.isEmpty()) {
            QCOMPARE(item("vexReportResult")->property("tone").toString(), tone);
            QCOMPARE(item("vexReportResult")->property("title").toString(), message);
            QTEST(item("vexReportResult")->property("detail").toString(), "detail");
        }
        QCOMPARE(text("vexReportVersion"), QString("版本 1.0.0"));
    }

    // A success empties the description in the root; a failure keeps it and the day.
    void successClearsTheDescription()
    {
        openFeedback();
        nav()->setProperty("logDesc", "画面卡住");
        nav()->setProperty("logDay", "2026-12-14");
        model().set("logReportOK", false);
        model().set("logReportMessage", "网络不可达或响应异常");
        QCOMPARE(nav()->property("logDesc").toString(), QString("画面卡住"));
        model().set("logReportMessage", "已上报,感谢反馈");
        model().set("logReportOK", true);
        QCOMPARE(nav()->property("logDesc").toString(), QString());
        QVERIFY(shown("vexDescPlaceholder"));
        QCOMPARE(nav()->property("logDay").toString(), QString("2026-12-14"));
        QVERIFY(!item("vexSubmitReport")->isEnabled());
    }

    // Typing, leaving for the lobby and coming back keeps the text; the back control and
    // Escape both return to the lobby.
    void lobbyToFeedbackAndBack()
    {
        openFeedback();
        m_view->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
        QCOMPARE(text("vexNavigationTitle"), QString("日志上报"));
        m_view->tap(item("vexDescBox"));
        QVERIFY(item("vexDescEditor")->hasActiveFocus());
        QCOMPARE(ViewHarness::attached(item("vexDescBox"), "border.color").value<QColor>(), token("accent"));
        for (const char c : QByteArray("no advice"))
            QTest::keyClick(m_view->window(), c);
        QCOMPARE(nav()->property("logDesc").toString(), QString("no advice"));
        // A tap beside the form ends editing.
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, QPoint(195, 800));
        QVERIFY(!item("vexDescEditor")->hasActiveFocus());
        QCOMPARE(ViewHarness::attached(item("vexDescBox"), "border.color").value<QColor>(), token("border"));

        m_view->tap(item("vexBackButton"));
        QTRY_VERIFY(!item("vexFeedbackPage"));
        QVERIFY(shown("vexLobby"));
        QMetaObject::invokeMethod(nav(), "push", Q_ARG(QVariant, QStringLiteral("feedback")));
        QTRY_VERIFY(shown("vexFeedbackPage"));
        waitForStack();
        QCOMPARE(ViewHarness::text(item("vexDescEditor")), QString("no advice"));
        QTest::keyClick(m_view->window(), Qt::Key_Escape);
        QTRY_VERIFY(!item("vexFeedbackPage"));
        QCOMPARE(nav()->property("logDesc").toString(), QString("no advice"));
    }

    // The day menu opens in the Vex palette, not the application's light one.
    void dayMenuInVexPalette()
    {
        openFeedback();
        m_view->tap(item("dayMenuButton"));
        QTRY_VERIFY(shown("day_2026-12-14"));
        const QColor panel = m_view->find("dayMenu")->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        const QColor label = item("day_2026-12-14")->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
        QCOMPARE(panel, token("raised"));
        QCOMPARE(label, token("text"));
        m_view->tap(item("day_2026-12-14"));
        QCOMPARE(nav()->property("logDay").toString(), QString("2026-12-14"));
    }

    void noDayLogs()
    {
        m_fakes.diagFile.days.clear();
        openFeedback();
        QVERIFY(shown("noLogs"));
        QVERIFY(nav()->property("logDay").isNull());
    }
};

QTEST_MAIN(VexFeedbackTest)
#include "tst_vexfeedback.moc"
