// FirstFrameWatch: an item's window has shown a frame or not, for a window shown after the
// watch starts, a screen created in a window that has already shown one, and an item moved to
// a window that has not.

#include <FirstFrameWatch.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

class tst_FirstFrameWatch : public QObject
{
    Q_OBJECT
private slots:
    void paintedOnceItsWindowShowsAFrame();
};

void tst_FirstFrameWatch::paintedOnceItsWindowShowsAFrame()
{
    QQuickWindow window;
    window.resize(100, 100);
    QQuickItem screen(window.contentItem());
    FirstFrameWatch watch;
    QSignalSpy changes(&watch, &FirstFrameWatch::paintedChanged);
    watch.setItem(&screen);
    QVERIFY(!watch.painted());

    window.show();
    QVERIFY2(changes.wait(60000), "the window's first frame");
    QVERIFY(watch.painted());

    // A screen created later in the same window does not wait for another frame.
    QQuickItem later(window.contentItem());
    FirstFrameWatch laterWatch;
    laterWatch.setItem(&later);
    QVERIFY(laterWatch.painted());

    // Moved to a window that has shown nothing: not painted until that one shows a frame.
    QQuickWindow other;
    other.resize(100, 100);
    later.setParentItem(other.contentItem());
    QVERIFY(!laterWatch.painted());
    QSignalSpy otherChanges(&laterWatch, &FirstFrameWatch::paintedChanged);
    other.show();
    QVERIFY2(otherChanges.wait(60000), "the other window's first frame");
    QVERIFY(laterWatch.painted());
}

QTEST_MAIN(tst_FirstFrameWatch)
#include "tst_firstframewatch.moc"
