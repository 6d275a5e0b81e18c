// The app's real window (Main.qml), loaded offscreen in a build that is not ready (its screen
// never touches the model).

#include <InfoDictionary.h>

#include <QQmlApplicationEngine>
#include <QTest>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

class tst_MainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void minimumSizeIsAHintOfTheWindow();
};

// The screens are laid out for 320 points and more (narrower, texts overlap and the e-mail is
// elided): the window tells the window manager so, which keeps it at least that large.
void tst_MainWindow::minimumSizeIsAHintOfTheWindow()
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings({{QStringLiteral("CFBundleDisplayName"), QStringLiteral("Tavrin")}}));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl::fromLocalFile(QStringLiteral(TAVRIN_APP_DIR "/Main.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->minimumSize(), QSize(320, 568));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
