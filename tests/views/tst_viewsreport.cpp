// The log report card of the default edition against the model's test doubles: sending, the
// upload's result, the description box and the day picker.

#include "LogCapture.h"
#include "ModelFixture.h"
#include "ViewsSuite.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// Loads the log report card and its parts through the views plugin and checks what they show and
// what they pass to the model. Each test sets the model doubles (busy, ok, message) or the fakes
// before load. The fakes are the info dictionary, applied with applyInfo(), and the day list of
// the diagnostics file. One test puts a shell script named xdg-open first on PATH, so the link
// opener's success or failure is under the test's control. It then checks the clipboard, the
// on-screen note, the terminal log and the day log.
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

class ViewsReportTest final : public ViewsSuite
{
    Q_OBJECT

private slots:
    void logReportSend_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << false << false << "上报日志";
        // The send button needs real text: a description of spaces, a newline and a tab counts as
        // empty.
        QTest::newRow("blanks only") << " \n\t " << false << false << "上报日志";
        QTest::newRow("written") << "没有建议" << false << true << "上报日志";
        QTest::newRow("uploading") << "没有建议" << true << false << "上报中…";
    }
    void logReportSend()
    {
        QFETCH(QString, desc);
        QFETCH(bool, sendEnabled);
        // Busy has to be in place before load. The test reads it back from the model further down
        // rather than from the fetched row.
        model().set("logReportBusy", FETCHED(bool, busy));
        load("LogReportCard { width: 360; day: \"2026-12-14\" }");
        // The description is set after load, then the test settles so the bindings on the button
        // and the placeholder update.
        m_view->root()->setProperty("desc", desc);
        m_view->settle();
        QTEST(enabled("sendLogButton"), "sendEnabled");
        QTEST(text("sendLogButton"), "label");
        QCOMPARE(shown("descPlaceholder"), desc.isEmpty());
        const bool busy = model().value("logReportBusy").toBool();
        QCOMPARE(enabled("logDayPicker"), !busy);
        // A disabled day picker looks disabled: its label loses the accent.
        const QColor day = colorOf(find("selectedDay"));
        QVERIFY2(sameColor(day, busy ? kDim : kAccent), qPrintable(day.name()));
        // When busy, the label also drops to about 0.45 opacity; otherwise it stays fully opaque.
        QVERIFY(std::abs(day.alphaF() - (busy ? 0.45 : 1.0)) < 0.005);
        m_view->tap(item("sendLogButton"));
        // A tap on a disabled button passes nothing, so the call is recorded only in rows where
        // sending is enabled. The description goes out untrimmed, with the chosen day.
        QCOMPARE(model().calls.contains(QStringLiteral("submitLogReport(%1, 2026-12-14)").arg(desc)), sendEnabled);
    }

    void logReportResult_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("color");
        QTest::newRow("success") << false << true << "已上报,感谢反馈" << kOk;
        QTest::newRow("failure") << false << false << "未登录,无法上报" << kBad;
        // While an upload runs, the message is dim whatever the ok flag says.
        QTest::newRow("busy") << true << false << "x" << kDim;
        QTest::newRow("nothing yet") << false << false << "" << kBad;
    }
    void logReportResult()
    {
        QFETCH(QString, message);
        model().set("logReportBusy", FETCHED(bool, busy));
        model().set("logReportOK", FETCHED(bool, ok));
        model().set("logReportMessage", message);
        load("LogReportCard { width: 360 }");
        // The result line shows just when there is a message. An empty one hides, though its
        // colour is still the failure colour.
        QCOMPARE(shown("logReportMessage"), !message.isEmpty());
        QVERIFY(sameColor(colorOf(find("logReportMessage")), FETCHED(QColor, color)));
    }

    // The support sentence through Qt's Markdown parser: Markdown inside the link is read,
    // markup of any kind stays text.
    void supportText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("links");
        const QString before = "如需人工处理可前往 ";
        const QString after = " 在线客服随时为您服务";
        QTest::newRow("link") << "127.0.0.1" << before + "127.0.0.1" + after << QStringList{"127.0.0.1"};
        // With empty link text, the two halves of the sentence join directly and no link item is
        // made.
        QTest::newRow("empty link text shows nothing") << "" << before + after << QStringList{};
        QTest::newRow("Markdown inside the link") << "**客服** `v2` \\[1\\]" << before + "客服 v2 [1]" + after
                                                  << QStringList{"客服 v2 [1]"};
        QTest::newRow("markup stays text") << "<b>x</b>" << before + "<b>x</b>" + after << QStringList{"<b>x</b>"};
    }
    void supportText()
    {
        // The host goes into the fake info dictionary and is applied before load, because the card
        // reads it when it is built.
        m_fakes.info["TavrinSupportHost"] = FETCHED(QString, host);
        m_fakes.applyInfo();
        load("LogReportCard { width: 360 }");
        QTEST(text("supportText"), "shown");
        QStringList links;
        for (QQuickItem *link : m_view->all("supportLink")) {
            links << ViewHarness::attached(link, "Accessible.name").toString();
            // Every row expects the same href: the host sets only the link's text and accessible
            // name, not where it leads.
            QCOMPARE(link->property("href").toString(), QString("http://127.0.0.1:47040/support"));
        }
        QTEST(links, "links");
    }

    // The whole Markdown syntax: headings and lists are laid out, not shown as their marks.
    void supportTextReadsBlocks()
    {
        load("SupportText { width: 360; markdown: \"# 客服\\n\\n- 在线\\n- 邮件\\n\\n见 [这里](http://h/x)\" }");
        // The plain text drops the heading mark and the list marks, keeps one line per block, and
        // shows the link as its text alone.
        QCOMPARE(text("supportText"), QString("客服\n在线\n邮件\n见 这里"));
        QCOMPARE(item("supportLink")->property("href").toString(), QString("http://h/x"));
    }

    // The link is a control: a click, or Space or Return once it has the focus, hands it to
    // the system's opener. When nothing opens it, the address is copied and a note says so,
    // on screen and in the day log.
    void supportLinkOpens_data()
    {
        QTest::addColumn<QString>("how");
        // An exit code of 0 means the opener succeeded. A non-zero code makes the script fail the
        // way a real opener with no browser does.
        QTest::addColumn<int>("openerExit");
        QTest::addColumn<QString>("url");
        const QString url = "http://127.0.0.1:47040/support";
        QTest::newRow("Space") << "Space" << 0 << url;
        QTest::newRow("Return") << "Return" << 0 << url;
        QTest::newRow("click") << "click" << 0 << url;
        QTest::newRow("Space, no program opens it") << "Space" << 3 << url;
        QTest::newRow("click, no program opens it") << "click" << 3 << url;
        // A long address checks that the failure note, which carries the whole address, is neither
        // cut off nor pushes the editor down.
        QTest::newRow("a long address no program opens")
            << "Space" << 3 << "http://127.0.0.1:47040/support/help-desk/conversations/new?topic=recognition&lang=zh-CN";
    }
    void supportLinkOpens()
    {
        QFETCH(QString, how);
        const bool fails = FETCHED(int, openerExit) != 0;
        QTemporaryDir bin;
        const QString handed = bin.filePath("handed");
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // As xdg-open does, a failure names each browser it looked for, then sums up.
        opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n[ %2 = 0 ] || { echo \"xdg-open: 882: firefox: not "
                                    "found\" >&2; echo \"xdg-open: no method for $1\" >&2; }\nexit %2\n")
                         .arg(handed)
                         .arg(FETCHED(int, openerExit))
                         .toUtf8());
        opener.close();
        // Without the owner's execute bit, the lookup through PATH would not run the script.
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Putting the script's folder first makes it win over any real opener. The guard puts PATH
        // back on every way out, including the early return and a failed check.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        // Captures messages in this logging category, so the terminal output can be compared once
        // the link fails.
        LogCapture log(QStringLiteral("com.tavrin.app.ui"));
        // Seeding the clipboard shows that success leaves it alone and failure replaces it with
        // the address.
        QGuiApplication::clipboard()->setText("earlier");
        const QString url = FETCHED(QString, url);
        m_fakes.info["TavrinSupportURL"] = url;
        m_fakes.applyInfo();

        load("LogReportCard { width: 360 }");
        // Rendering forces layout, so the editor's position is measured where it really sits
        // before the note can appear.
        m_view->window()->grabWindow(); // lay out
        const auto editorTop = [&] { return item("descBox")->mapToScene(QPointF(0, 0)).y(); };
        const double editorWasAt = editorTop();
        // The opener is found by name, so the spy connects with the string form of the signal.
        QSignalSpy opened(find("linkOpener"), SIGNAL(opened(QString)));
        QQuickItem *link = item("supportLink");
        QVERIFY(link);
        if (how == "click") {
            m_view->tap(link);
        } else {
            // Keys act only on a focused link, so focus is given with the Tab reason, as keyboard
            // navigation would give it.
            link->forceActiveFocus(Qt::TabFocusReason);
            m_view->keys(how);
        }
        // The opener's shell creates the file before it writes the line: wait for the line.
        const auto written = [&] {
            QFile file(handed);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The file must hold exactly the address and one newline: the opener ran once, with the
        // address as its single argument.
        QTRY_COMPARE(written(), (url + "\n").toUtf8());
        if (!fails) {
            QTRY_COMPARE(opened.count(), 1);
            QVERIFY(!shown("linkNote"));
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("earlier"));
            return;
        }
        QTRY_VERIFY(shown("linkNote"));
        QCOMPARE(text("linkNote"), "无法打开链接，地址已复制到剪贴板：" + url);
        // The note comes beside the hint, whole: the editor the user reaches for stays put.
        m_view->window()->grabWindow();
        QCOMPARE(editorTop(), editorWasAt);
        QVERIFY(shown("logReportHint"));
        QQuickItem *note = item("linkNote");
        QVERIFY(!note->property("truncated").toBool());
        // A height equal to the implicit height means the note is shown whole, not clipped.
        QCOMPARE(note->height(), note->implicitHeight());
        QCOMPARE(ViewHarness::textLayoutFaults(item("logReportCard")), QStringList{});
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        // The terminal gets the app's own line; the day log adds the opener's summing up.
        QCOMPARE(log.messages(), QStringList{"无法打开链接 " + url});
        const QStringList ui = ModelFixture::dayLogLines().filter("[ui");
        QVERIFY(ui.size() >= 2);
        // Only the last two ui lines are checked: the app's warning, then the opener's final
        // stderr line.
        const QStringList day = ui.mid(ui.size() - 2);
        QVERIFY2(day[0].endsWith("[ui/WRN] 无法打开链接 " + url) && day[1].endsWith("[ui] xdg-open: no method for " + url),
                 qPrintable(day.join('\n')));
    }

    void successfulReportEmptiesTheDescription()
    {
        // ContentView binds the editor to the root's logDesc in both directions, so typing and
        // outside writes each show up on the other side.
        load("ContentView {}");
        m_view->tap(item("descEditor"));
        for (char c : QByteArray("no advice"))
            QTest::keyClick(m_view->window(), c);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("no advice"));
        m_view->root()->setProperty("logDesc", "识别不准");
        m_view->root()->setProperty("logDay", "2026-12-14");
        m_view->settle();
        QCOMPARE(text("descEditor"), QString("识别不准"));
        // Setting the failure flag with no settle, then reading at once, shows the text is kept.
        model().set("logReportOK", false); // a failure keeps the text
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("识别不准"));
        model().set("logReportOK", true);
        m_view->settle();
        // Success empties the description but keeps the chosen day.
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString());
        QCOMPARE(text("descEditor"), QString());
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-14"));
    }

    // A press anywhere in the description box edits the text; a tapped button keeps no
    // keyboard focus, so the keys typed afterwards go to the text, never to the button.
    void descriptionBoxTakesTheKeys()
    {
        load("ContentView {}");
        QQuickItem *box = item("descBox");
        QVERIFY(box);
        m_view->window()->grabWindow(); // lay out first
        // The point lies near the bottom of the box, below the first line of text, where no text
        // is; a press there still focuses the editor.
        const QPoint belowFirstLine = box->mapToScene(QPointF(box->width() / 2, box->height() - 8)).toPoint();
        QTest::mouseClick(m_view->window(), Qt::LeftButton, {}, belowFirstLine);
        m_view->settle();
        QVERIFY(item("descEditor")->hasActiveFocus());
        QTest::keyClick(m_view->window(), Qt::Key_A);
        QTest::keyClick(m_view->window(), Qt::Key_B);
        m_view->settle();
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("ab"));

        m_view->tap(item("sendLogButton"));
        // The call count is taken after the send, so the check further down can show that Space
        // and Return added no call.
        const qsizetype calls = model().calls.size();
        QVERIFY(model().calls.last().startsWith("submitLogReport(ab"));
        QTest::keyClick(m_view->window(), Qt::Key_Space);
        QTest::keyClick(m_view->window(), Qt::Key_Return);
        m_view->settle();
        QCOMPARE(model().calls.size(), calls);
        // Both keys went into the text as a space and a newline after "ab".
        QCOMPARE(m_view->root()->property("logDesc").toString(), QString("ab \n"));
    }

    void dayPicker_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<QString>("label");
        // A chosen day that is listed is kept. One that is not listed, or no choice at all,
        // becomes the first listed day. With no days the choice becomes null.
        QTest::newRow("kept") << QStringList{"2026-12-15", "2026-12-14"} << QVariant("2026-12-14") << QVariant("2026-12-14") << "12-14";
        QTest::newRow("gone: newest") << QStringList{"2026-12-15", "2026-12-14"} << QVariant("2026-12-01") << QVariant("2026-12-15") << "12-15";
        QTest::newRow("none chosen") << QStringList{"2026-12-15"} << QVariant() << QVariant("2026-12-15") << "12-15";
        QTest::newRow("no logs") << QStringList{} << QVariant("2026-12-14") << QVariant() << "";
    }
    void dayPicker()
    {
        QFETCH(QStringList, days);
        QFETCH(QVariant, after);
        m_fakes.diagFile.days = days;
        const QVariant chosen = FETCHED(QVariant, chosen);
        load(QStringLiteral("Item { id: owner; property var logDay: %1; width: 360; height: 600\n"
                            "LogDayPicker { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }")
                 .arg(chosen.isValid() ? QLatin1Char('"') + chosen.toString() + QLatin1Char('"') : QStringLiteral("null")));
        const QVariant day = m_view->root()->property("logDay");
        // Null and invalid values both count as no day here, so they compare with an invalid
        // QVariant.
        QCOMPARE(day.isNull() || !day.isValid() ? QVariant() : QVariant(day.toString()), after);
        QCOMPARE(shown("noLogs"), days.isEmpty());
        // The label is checked only when there are days; with none, the no-logs line shows.
        if (!days.isEmpty())
            QTEST(text("selectedDay"), "label");
    }

    // The day menu opens in the app's dark palette: light text on a dark panel.
    void dayMenuIsDark()
    {
        m_fakes.diagFile.days = {"2026-12-15", "2026-12-14"};
        load("Item { id: owner; property var logDay: \"2026-12-15\"; width: 360; height: 600\n"
             "LogDayPicker { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }");
        m_view->tap(item("dayMenuButton"));
        QTRY_VERIFY(shown("day_2026-12-14"));
        auto *menu = find("dayMenu");
        const QColor panel = menu->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        const QColor label = item("day_2026-12-14")->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
        // The lightness limits check dark against light, not exact palette colours.
        QVERIFY2(panel.lightnessF() < 0.2, qPrintable(panel.name()));
        QVERIFY2(label.lightnessF() > 0.8, qPrintable(label.name()));
    }

    void dayPickerReloadsOnBusyChange()
    {
        load("Item { id: owner; property var logDay: \"2026-12-15\"; width: 360; height: 600\n"
             "LogReportCard { width: 360; day: owner.logDay; onDayEdited: (d) => owner.logDay = d } }");
        // The day list changes after load. The card picks it up only once busy changes, which is
        // why it flips busy twice.
        m_fakes.diagFile.days = {"2026-12-16", "2026-12-15"};
        model().set("logReportBusy", true);
        m_view->settle();
        // On the turn to busy the list is read again; the chosen day is still in it, so it stays.
        QCOMPARE(text("selectedDay"), QString("12-15"));
        m_fakes.diagFile.days = {"2026-12-16"};
        model().set("logReportBusy", false);
        m_view->settle();
        // When busy ends, the list is read again. The chosen day is gone, so the picker sends the
        // first listed day and the owner's logDay takes it.
        QCOMPARE(m_view->root()->property("logDay").toString(), QString("2026-12-16"));
    }
};

QTEST_MAIN(ViewsReportTest)
#include "tst_viewsreport.moc"
