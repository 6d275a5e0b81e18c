// Every text the Vex gallery shows, in every scene, is plain: markup in a name, a server message
// or an address is shown as written, never interpreted.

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
};

QTEST_MAIN(VexPlainTextTest)
#include "tst_vexplaintext.moc"
