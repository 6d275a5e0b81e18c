// Every text the Vex gallery shows, in every scene, is plain: markup in a name, a server message
// or an address is shown as written, never interpreted. And every scene reads to a screen reader
// as it shows.

#include "ScreenReader.h"
#include "VexGallery.h"
#include "VexSuite.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexPlainTextTest final : public VexSuite
{
    Q_OBJECT

private slots:
    void everySceneShowsPlainText_data() { addSceneRows(allScenes()); }
    void everySceneShowsPlainText()
    {
        VexHarness &view = loadScene(allScenes().at(FETCHED(int, scene)));
        for (const QQuickItem *text : ViewHarness::shownTexts(view.window()->contentItem())) {
            QVERIFY2(!ViewHarness::readsMarkup(text),
                qPrintable(QStringLiteral("\"%1\" (%2) is not plain text")
                               .arg(ViewHarness::text(text), QString::fromLatin1(text->metaObject()->className()))));
        }
    }

    // Each text with its own words, each control and field named with its state, no heading
    // without a name, nothing of the page behind an open sheet. The field labels, the report
    // form's captions and the placeholders are left to the fields' own names; the decorations
    // (step badges, game marks, the avatar) are not read at all.
    void everySceneReadsAsShown_data() { addSceneRows(allScenes()); }
    void everySceneReadsAsShown()
    {
        VexHarness &view = loadScene(allScenes().at(FETCHED(int, scene)));
        const QStringList decorations{"stepNumber", "gameMark", "avatarLetter"};
        const QStringList silent = decorations
            + QStringList{"邮箱", "验证码", "请输入邮箱", "请输入验证码", "问题描述", "附带日志",
                          "遇到识别不准、没有建议等问题时，写一句发生了什么、出现过程和大概时间"};
        const ScreenReader reader(view.window());
        QCOMPARE(reader.faults(silent).join(QLatin1Char('\n')), QString());
        for (const QAccessibleInterface *element : reader.elements())
            QVERIFY2(!decorations.contains(element->object()->objectName()),
                     qPrintable(element->object()->objectName() + " is read"));
    }

    void sheetHidesThePage_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("open");
        QTest::newRow("node sheet") << "VexSquidSettingsCard { width: 350 }" << "wpk" << "vexMultiplierRow";
        QTest::newRow("AA table sheet") << "VexSquidSettingsCard { width: 350 }" << "aa" << "vexAaTableRow";
        QTest::newRow("example sheet") << "VexContentView { initialPath: [\"game/holdem\"] }" << "wpk" << "exampleButton";
    }
    void sheetHidesThePage()
    {
        model().set("platform", FETCHED(QString, platform));
        load(FETCHED(QString, qml));
        if (QQuickItem *stack = item("vexStack"))
            QTRY_VERIFY(!stack->property("busy").toBool());
        checkSheetHidesThePage(FETCHED(QString, open));
    }

    // The elements read word for word as the screens name them: the groups read as one element,
    // the version row (no button), the fields, the headings of pages and sheets.
    void elementsReadWordForWord_data()
    {
        addReadingColumns();
        const int button = QAccessible::Button, text = QAccessible::StaticText, heading = QAccessible::Heading;
        const int field = QAccessible::EditableText;
        QTest::newRow("e-mail field") << "login" << "emailField/textFieldEditor" << field << "邮箱" << false << true;
        QTest::newRow("code field") << "login" << "codeField/textFieldEditor" << field << "验证码" << false << true;
        QTest::newRow("login, no code sent") << "login" << "loginButton" << button << "登录" << true << true;
        QTest::newRow("tag group") << "lobby-last-game" << "runStatusTags" << text << "未录屏，云识别未连接，悬浮窗未开启"
                                   << false << true;
        QTest::newRow("version row") << "lobby-last-game" << "versionRow" << text << "版本 1.0.0" << false << true;
        QTest::newRow("last game") << "lobby-last-game" << "gameTile_holdem" << button
                                   << "游戏 德州扑克，WePoker、AaPoker，上次使用" << false << true;
        QTest::newRow("connection row") << "game-wpk" << "connectionRow" << text << "云识别，云识别未连接" << false << true;
        QTest::newRow("platform in use") << "game-wpk" << "platformRow_wpk" << button << "游戏平台 WePoker，使用中"
                                         << false << true;
        QTest::newRow("page title") << "game-wpk" << "vexNavigationTitle" << heading << "德州扑克" << false << true;
        QTest::newRow("description") << "feedback-empty" << "vexDescEditor" << field << "问题描述" << false << true;
        QTest::newRow("sheet title") << "squid-multipliers" << "sheetTitle" << heading << "翻倍倍率" << false << true;
        QTest::newRow("example done") << "example-wpk" << "exampleDone" << button << "完成" << false << true;
    }
    void elementsReadWordForWord()
    {
        loadScene(allScenes(), FETCHED(QString, scene));
        checkReading(FETCHED(QString, path), FETCHED(int, role), FETCHED(QString, name), FETCHED(bool, disabled),
                     FETCHED(bool, whole));
    }
};

QTEST_MAIN(VexPlainTextTest)
#include "tst_vexplaintext.moc"
