#pragma once

#include <HeldKeys.h>
#include <ReaderKeyGate.h>
#include <ReaderRegistration.h>

#include <QGuiApplication>

// The application object of the app: every key the window system sends is first flagged as
// the repeat it is where the window system left that out (HeldKeys), then passes the reader's
// gate, before anything else of the app (the accessibility bridge included) sees it. It makes
// the app known again to an accessibility registry that comes back.
class ReaderKeyGatedApplication final : public QGuiApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderKeyGatedApplication)
public:
    ReaderKeyGatedApplication(int &argc, char **argv);
    ~ReaderKeyGatedApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    HeldKeys m_heldKeys;
    ReaderKeyGate m_gate;
    ReaderRegistration m_registration;
};
