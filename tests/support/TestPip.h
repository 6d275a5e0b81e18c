/*
 * Doubles for the picture-in-picture platform. TestPipPlatform hands out TestPipController
 * instances, tracks each one only weakly, and owns a TestLifecycle that the test moves by hand. A
 * controller only counts start and stop requests. The test then plays the platform's answer with
 * finishStart(), finishStop() or fail(), each of which emits the matching signal.
 */
#pragma once

#include <PipPlatform.h>

#include <QPointer>

#include <vector>

// A lifecycle a test moves by hand.
class TestLifecycle final : public AppLifecycle
{
    Q_OBJECT
public:
    AppState state() const override { return m_state; }
    // stateChanged is emitted on every call, even when the state is unchanged; didBecomeActive is
    // emitted only for the active state.
    void setState(AppState state)
    {
        m_state = state;
        emit stateChanged(state);
        if (state == AppState::active)
            emit didBecomeActive();
    }

private:
    // Starts active.
    AppState m_state = AppState::active;
};

// A controller that records requests; the test plays the platform's answers.
class TestPipController final : public PipController
{
    Q_OBJECT
public:
    bool isPictureInPicturePossible() const override { return m_possible; }
    bool isPictureInPictureActive() const override { return m_active; }
    bool canStartPictureInPictureAutomaticallyFromInline() const override { return m_autoStart; }
    void setCanStartPictureInPictureAutomaticallyFromInline(bool allowed) override { m_autoStart = allowed; }
    // Only counts the request; the controller reports active only after finishStart().
    void startPictureInPicture() override { ++starts; }
    void stopPictureInPicture() override { ++stops; }

    void setPossible(bool possible)
    {
        m_possible = possible;
        emit possibleChanged(possible);
    }
    // Sets the flag before emitting so slots connected to didStart already see the controller as
    // active.
    void finishStart()
    {
        m_active = true;
        emit didStart();
    }
    void finishStop()
    {
        m_active = false;
        emit didStop();
    }
    // Leaves the active flag as it was.
    void fail(const PipError &error) { emit failedToStart(error); }

    int starts = 0;
    int stops = 0;

private:
    bool m_possible = false;
    bool m_active = false;
    bool m_autoStart = false;
};

class TestPipPlatform final : public PipPlatform
{
public:
    bool isPictureInPictureSupported() const override { return supported; }
    AppLifecycle &lifecycle() override { return lifecycleDouble; }
    // The item and the content view are ignored.
    std::unique_ptr<PipController> makeController(QQuickItem *, PipContentView *) override
    {
        auto controller = std::make_unique<TestPipController>();
        // Only a QPointer is kept while the controller itself goes to the caller, so a deleted
        // controller leaves a null entry in `made`.
        made.emplace_back(controller.get());
        return controller;
    }
    // The controller made last (null once it was released and deleted).
    TestPipController *controller() const { return made.empty() ? nullptr : made.back().data(); }

    bool supported = true;
    TestLifecycle lifecycleDouble;
    std::vector<QPointer<TestPipController>> made;
};
