#pragma once

#include <QObject>

class QFont;

// The user's text size as a factor of the standard one; the dynamic text styles of both
// editions are their standard sizes times this factor. On the desktop the user's text size is
// the application font: its point size against Qt's standard desktop font size (9 pt, what Qt
// uses when the desktop names no font). It follows changes of the application font.
class TextSize final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextSize)
    Q_PROPERTY(double factor READ factor NOTIFY factorChanged)
public:
    static constexpr double kStandardPointSize = 9.0;
    // The platform's text sizes span about this range; beyond it the screens stop fitting.
    static constexpr double kMinimumFactor = 0.75;
    static constexpr double kMaximumFactor = 3.0;

    explicit TextSize(QObject *parent = nullptr);

    double factor() const { return m_factor; }
    // The factor a font of this size stands for: 1 for a font sized in pixels.
    static double factorFor(const QFont &font);

signals:
    void factorChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    double m_factor = 1.0;
};
