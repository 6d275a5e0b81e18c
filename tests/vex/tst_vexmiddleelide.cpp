// Middle truncation of wrapped text: what is kept of a text too long for its lines, measured
// in a monospaced face whose every character (the ellipsis too) is one cell wide.

#include "VexMiddleElide.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

namespace {

QFont cellFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    return font;
}

// A width that holds `cells` characters of the cell font and not one more.
qreal widthOf(qreal cells)
{
    return (cells + 0.5) * QFontMetricsF(cellFont()).horizontalAdvance(QLatin1Char('x'));
}

} // namespace

class tst_VexMiddleElide final : public QObject
{
    Q_OBJECT

private slots:
    void elided_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("cells"); // characters per line
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");

        const QString email = QStringLiteral("a.very.long.account.name.for.a.narrow.screen@example.com");
        const QString thirtyOne = QStringLiteral("0123456789abcdefghijABCDEFGHIJ+");
        QTest::newRow("fits in one line") << "player@example.com" << 20.0 << 3 << "player@example.com";
        QTest::newRow("fills its lines exactly") << thirtyOne.left(30) << 10.0 << 3 << thirtyOne.left(30);
        QTest::newRow("one character too many: the head keeps the odd one")
            << thirtyOne << 10.0 << 3 << QString::fromUtf8("0123456789abcde…hijABCDEFGHIJ+");
        QTest::newRow("e-mail in three lines keeps its domain")
            << email << 16.0 << 3 << QString::fromUtf8("a.very.long.account.name…rrow.screen@example.com");
        QTest::newRow("e-mail in one line") << email << 16.0 << 1 << QString::fromUtf8("a.very.l…ple.com");
        QTest::newRow("no width yet") << email << -0.5 << 3 << email;
        QTest::newRow("no lines allowed") << email << 16.0 << 0 << email;
    }
    void elided()
    {
        QFETCH(QString, text);
        QFETCH(qreal, cells);
        QFETCH(int, lines);
        const QString shown = VexMiddleElide().elided(text, cellFont(), widthOf(cells), lines);
        QTEST(shown, "shown");
        if (lines > 0 && cells > 0)
            QVERIFY(VexMiddleElide::lineCount(shown, cellFont(), widthOf(cells)) <= lines);
    }

    // Characters made of two code units (outside the basic plane) are kept or cut whole.
    void cutsNeverSplitACharacter()
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QString::fromUcs4(U"\U0001D400"); // mathematical bold A
        const QString shown = VexMiddleElide().elided(text, cellFont(), widthOf(8), 2);
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(QStringView(shown).isValidUtf16());
        QVERIFY(VexMiddleElide::lineCount(shown, cellFont(), widthOf(8)) <= 2);
    }
};

QTEST_MAIN(tst_VexMiddleElide)
#include "tst_vexmiddleelide.moc"
