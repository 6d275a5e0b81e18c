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
};

QTEST_MAIN(VexPlainTextTest)
#include "tst_vexplaintext.moc"
