// Every text the Vex gallery shows, in every scene, is plain: markup in a name, a server message
// or an address is shown as written, never interpreted.

#include "VexGallery.h"
#include "VexSuite.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class VexPlainTextTest final : public VexSuite
{
    Q_OBJECT

    // A Symbol is a glyph of the icon font, never text from outside; the glyphs it draws itself
    // hide their box glyph with markup.
    static bool isSymbol(const QQuickItem *text)
    {
        for (const QMetaObject *type = text->metaObject(); type; type = type->superClass()) {
            if (QByteArray(type->className()).startsWith("Symbol_QMLTYPE_"))
                return true;
        }
        return false;
    }

private slots:
    void everySceneShowsPlainText_data()
    {
        QTest::addColumn<int>("scene");
        const QList<VexScene> scenes = allScenes();
        for (int i = 0; i < scenes.size(); ++i)
            QTest::newRow(scenes[i].name) << i;
    }
    void everySceneShowsPlainText()
    {
        const VexScene scene = allScenes().at(FETCHED(int, scene));
        const QFont standardFont = QGuiApplication::font();
        const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(standardFont); });
        if (scene.state)
            scene.state(m_fakes);
        VexHarness &view = load(QString::fromUtf8(scene.qml), scene.width, scene.height);
        if (scene.action)
            scene.action(view);
        view.settle();

        const QList<QQuickItem *> texts = ViewHarness::shownTexts(view.window()->contentItem());
        for (const QQuickItem *text : texts) {
            QVERIFY2(isSymbol(text) || text->property("textFormat").toInt() == Qt::PlainText,
                qPrintable(QStringLiteral("\"%1\" (%2) is not plain text")
                               .arg(ViewHarness::text(text), QString::fromLatin1(text->metaObject()->className()))));
        }
    }
};

QTEST_MAIN(VexPlainTextTest)
#include "tst_vexplaintext.moc"
