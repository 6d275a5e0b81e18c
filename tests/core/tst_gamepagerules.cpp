/*
 * Table-driven QTest checks of two pure decision functions in GamePageRules. guideCard picks which
 * guide card to show from the strip flag, the pipActive flag and the two done flags.
 * platformRowStatus picks the status of one platform row from whether it is the row in use,
 * whether it may change, and the binding state. Each *_data slot builds rows of booleans plus the
 * expected enum, and the matching slot fetches them and compares the function's result with QTEST.
 */
#include "GamePageRules.h"

#include <QTest>

using GamePageRules::GuideCard;
using GamePageRules::PlatformRowStatus;
// Both enums serve as QTest column types, so they need metatype declarations before addColumn can
// accept them.
Q_DECLARE_METATYPE(GuideCard)
Q_DECLARE_METATYPE(PlatformRowStatus)

class TestGamePageRules final : public QObject
{
    Q_OBJECT

private slots:
    void guideCard_data()
    {
        QTest::addColumn<bool>("strip");
        QTest::addColumn<bool>("pipActive");
        QTest::addColumn<bool>("guideDone");
        QTest::addColumn<bool>("stripGuideDone");
        QTest::addColumn<GuideCard>("shown");

        // With pipActive false every row expects none, whatever the done flags say.
        QTest::newRow("block, overlay off") << false << false << false << false << GuideCard::none;
        QTest::newRow("block, overlay on") << false << true << false << false << GuideCard::block;
        QTest::newRow("block, done") << false << true << true << false << GuideCard::none;
        // A block platform looks only at guideDone, so a finished strip guide does not hide the
        // block card.
        QTest::newRow("block, only strip done") << false << true << false << true << GuideCard::block;
        QTest::newRow("strip, overlay off") << true << false << false << false << GuideCard::none;
        QTest::newRow("strip, overlay on") << true << true << false << false << GuideCard::strip;
        QTest::newRow("strip, both done") << true << true << true << true << GuideCard::none;
        // A strip platform never falls back to the block guide.
        QTest::newRow("strip done, block not") << true << true << false << true << GuideCard::none;
        // A strip platform looks only at stripGuideDone, so a finished block guide does not hide
        // the strip card.
        QTest::newRow("strip, only block done") << true << true << true << false << GuideCard::strip;
    }
    void guideCard()
    {
        QFETCH(bool, strip);
        QFETCH(bool, pipActive);
        QFETCH(bool, guideDone);
        QFETCH(bool, stripGuideDone);
        // QTEST compares the result with the "shown" column of the current row.
        QTEST(GamePageRules::guideCard(strip, pipActive, guideDone, stripGuideDone), "shown");
    }

    void platformRowStatus_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("canChange");
        QTest::addColumn<bool>("bindingPending");
        QTest::addColumn<bool>("bindingFailed");
        QTest::addColumn<PlatformRowStatus>("status");

        // For the row in use, a pending binding wins, then a failure, then plain inUse; canChange
        // does not matter there.
        QTest::newRow("in use") << true << true << false << false << PlatformRowStatus::inUse;
        QTest::newRow("in use, locked") << true << false << false << false << PlatformRowStatus::inUse;
        QTest::newRow("binding") << true << false << true << false << PlatformRowStatus::binding;
        QTest::newRow("binding beats stale failure") << true << false << true << true << PlatformRowStatus::binding;
        QTest::newRow("failed") << true << true << false << true << PlatformRowStatus::bindingFailed;
        // For any other row only canChange counts: a binding pending or failed elsewhere still
        // leaves it choosable or locked.
        QTest::newRow("other row") << false << true << false << false << PlatformRowStatus::choosable;
        QTest::newRow("other row, locked") << false << false << false << false << PlatformRowStatus::locked;
        QTest::newRow("other row, binding elsewhere") << false << false << true << false << PlatformRowStatus::locked;
        QTest::newRow("other row, failure elsewhere") << false << true << false << true << PlatformRowStatus::choosable;
    }
    void platformRowStatus()
    {
        QFETCH(bool, on);
        QFETCH(bool, canChange);
        QFETCH(bool, bindingPending);
        QFETCH(bool, bindingFailed);
        QTEST(GamePageRules::platformRowStatus(on, canChange, bindingPending, bindingFailed), "status");
    }
};

QTEST_GUILESS_MAIN(TestGamePageRules)
#include "tst_gamepagerules.moc"
