// The user's text size from the application font: the factor against the standard size, its
// bounds, and its following of font changes.

#include "TextSize.h"

#include <QFont>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

class TextSizeTest final : public QObject
{
    Q_OBJECT

private slots:
    void factor_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("factor");
        QTest::newRow("standard size") << 9.0 << 1.0;
        QTest::newRow("larger") << 11.25 << 1.25;
        QTest::newRow("smaller") << 7.2 << 0.8;
        QTest::newRow("tiny: the smallest factor") << 4.0 << 0.75;
        QTest::newRow("huge: the largest factor") << 72.0 << 3.0;
    }
    void factor()
    {
        QFETCH(double, points);
        QFont font;
        font.setPointSizeF(points);
        QTEST(TextSize::factorFor(font), "factor");
    }

    void fontSizedInPixelsIsTheStandardSize()
    {
        QFont font;
        font.setPixelSize(30);
        QCOMPARE(TextSize::factorFor(font), 1.0);
    }

    // A change of the application font changes the factor once; the same size again, nothing.
    void followsTheApplicationFont()
    {
        const QFont original = QGuiApplication::font();
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(original); });
        QFont font = original;
        font.setPointSizeF(TextSize::kStandardPointSize);
        QGuiApplication::setFont(font);
        TextSize size;
        QCOMPARE(size.factor(), 1.0);
        QSignalSpy changed(&size, &TextSize::factorChanged);
        font.setPointSizeF(13.5);
        QGuiApplication::setFont(font);
        QCOMPARE(size.factor(), 1.5);
        QCOMPARE(changed.count(), 1);
        font.setFamily(QStringLiteral("Serif")); // another face, the same size
        QGuiApplication::setFont(font);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(TextSizeTest)
#include "tst_textsize.moc"
