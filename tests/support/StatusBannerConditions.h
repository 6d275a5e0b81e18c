#pragma once

#include "AppModelProbe.h"
#include "ViewHarness.h"

#include <ExtensionPeerProcess.h>
#include <GatewayPeerProcess.h>

#include <AppModel.h>
#include <AppSettings.h>
#include <QmlTypes.h>

#include <QTest>

// The status banners over the real model, for the root suites of both editions. Each banner's
// condition is switched where the app meets it: the gateway's guidance comes from the gateway
// peer during a broadcast; the server address and the receiver's failure, which nothing changes
// while the app runs, through AppModelProbe.
class StatusBannerConditions
{
public:
    static inline const QStringList banners{QStringLiteral("serverBanner"), QStringLiteral("guidanceBanner"),
                                            QStringLiteral("receiverBanner")};

    explicit StatusBannerConditions(GatewayPeerProcess &gateway)
        : m_gateway(gateway)
        , m_serverBase(AppSettings::shared().activeServerBase())
    {
    }

    // Whether the banner's condition can only come during a broadcast (a gateway session).
    static bool needsBroadcast(const QString &banner) { return banner == QLatin1String("guidanceBanner"); }

    // Starts the extension on `port` and waits until the model has the gateway's welcome.
    void startBroadcast(ExtensionPeerProcess &extension, quint16 port)
    {
        QVERIFY(extension.start(port, {QStringLiteral("--fps"), QStringLiteral("15")}));
        QVERIFY(!m_gateway.waitFor(QStringLiteral("welcome "), 20000).isEmpty());
        QTRY_VERIFY(QmlTypes::appModel().welcome().has_value());
    }

    // Turns the banner's condition on or off and waits until the model has it.
    void set(const QString &banner, bool on)
    {
        AppModel &model = QmlTypes::appModel();
        if (banner == QLatin1String("serverBanner")) {
            AppModelProbe::setServerBase(model, on ? QString() : m_serverBase);
        } else if (banner == QLatin1String("receiverBanner")) {
            AppModelProbe::setReceiverError(model, on ? QStringLiteral("回环监听启动失败:The bound address is already in use")
                                                      : QString());
        } else {
            m_gateway.command(on ? QStringLiteral(R"(send {"type":"guidance","guidance":{"title":"请把牌桌调成默认样式","detail":"识别需要默认桌布和牌面。"}})")
                                 : QStringLiteral(R"(send {"type":"guidance","guidance":null})"));
            QTRY_COMPARE(model.guidance().has_value(), on);
        }
    }

    // Every condition off (the guidance, which only a session can have, only when present).
    void allOff()
    {
        for (const QString &banner : banners)
            if (!needsBroadcast(banner) || QmlTypes::appModel().guidance())
                set(banner, false);
    }

    // The banner on `page` follows its condition off → on → off → on, each step at once, while
    // the other banners stay off.
    void checkFollows(QQuickItem *page, const QString &banner)
    {
        allOff();
        for (const bool on : {false, true, false, true}) {
            set(banner, on);
            if (QTest::currentTestFailed())
                return;
            QQuickItem *item = ViewHarness::within(page, banner);
            QVERIFY2(item, qPrintable(banner));
            QVERIFY2(ViewHarness::shown(item) == on, qPrintable(banner + (on ? " hidden" : " shown")));
        }
        allOff();
    }

    // All three banners on `page`, in order, each as far from the next as the sections of the
    // page's own stack are apart.
    void checkSpacing(QQuickItem *page)
    {
        for (const QString &banner : banners)
            set(banner, true);
        page->window()->grabWindow(); // lays out what the conditions changed, as the next frame does
        QList<QQuickItem *> shown;
        for (const QString &banner : banners) {
            QQuickItem *item = ViewHarness::within(page, banner);
            QVERIFY2(ViewHarness::shown(item), qPrintable(banner));
            shown << item;
        }
        // The group's own item sits in the page's stack, whatever the group is.
        const QQuickItem *group = ViewHarness::within(page, QStringLiteral("statusBanners"));
        QVERIFY(group && group->parentItem());
        const QQuickItem *stack = group->parentItem();
        const qreal spacing = stack->property("spacing").toReal();
        QVERIFY(spacing > 0);
        const auto at = [](const QQuickItem *item) { return item->mapToScene(QPointF(0, 0)); };
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(at(shown.at(i)).x(), at(stack).x());
            QCOMPARE(shown.at(i)->width(), stack->width());
            if (i > 0)
                QCOMPARE(at(shown.at(i)).y() - (at(shown.at(i - 1)).y() + shown.at(i - 1)->height()), spacing);
        }
        allOff();
    }

private:
    GatewayPeerProcess &m_gateway;
    const QString m_serverBase;
};
