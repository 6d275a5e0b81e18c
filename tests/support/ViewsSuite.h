#pragma once

#include "ScreenSuite.h"

#include <BroadcastSheet.h>

#include <QColor>

// A screen suite of the default edition over the model's test doubles, with the theme's
// colours the screens are checked against. The system broadcast sheet is closed after each test.
class ViewsSuite : public FakeScreenSuite<ViewHarness>
{
protected:
    void finish() override
    {
        FakeScreenSuite::finish();
        BroadcastSheet::shared().hide();
    }

    bool enabled(const QString &name) { return find(name) && find(name)->property("enabled").toBool(); }

    static QColor colorOf(const QObject *o) { return o->property("color").value<QColor>(); }
    static QColor rgb(double r, double g, double b) { return QColor::fromRgbF(r, g, b); }
    static bool sameColor(const QColor &a, const QColor &b)
    {
        return qAbs(a.redF() - b.redF()) < 0.01 && qAbs(a.greenF() - b.greenF()) < 0.01
            && qAbs(a.blueF() - b.blueF()) < 0.01;
    }
    static inline const QColor kOk = QColor::fromRgbF(0.10, 0.72, 0.42);
    static inline const QColor kBad = QColor::fromRgbF(0.85, 0.28, 0.28);
    static inline const QColor kBusy = QColor::fromRgbF(0.95, 0.62, 0.11);
    static inline const QColor kAmber = QColor::fromRgbF(1.0, 0.76, 0.20);
    static inline const QColor kDim = QColor(169, 157, 141);
    static inline const QColor kAccent = QColor(201, 164, 114);
};
