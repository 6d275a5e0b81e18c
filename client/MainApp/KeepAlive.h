#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The audio output that KeepAlive plays through. The app uses QtAudioOutput; tests drive the
// keep-alive through a scripted one. Each call that can fail returns the failure's
// description, or none on success.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // The shared audio session: playback, mixing with other apps, activated.
    virtual std::optional<QString> configureSession() = 0;
    // Activation alone (on recovery; the category is kept).
    virtual std::optional<QString> activateSession() = 0;
    // The output format of the mixer (its sample rate decides the buffer's length).
    virtual QAudioFormat mixerFormat() = 0;
    // Connects the player to the mixer in `format`.
    virtual void attachPlayer(const QAudioFormat &format) = 0;
    virtual std::optional<QString> startEngine() = 0;
    virtual bool engineRunning() const = 0;
    // Loops `buffer` on the player from now on.
    virtual void scheduleLooping(const QByteArray &buffer) = 0;
    virtual void startPlayer() = 0;
    // Delivers the output's interruptions (with their user information), route changes and
    // media resets from now on.
    virtual void observe(std::function<void(const QVariantMap &)> interruption,
                         std::function<void()> routeChange, std::function<void()> mediaReset) = 0;
};

// Keeps the process running in the background by playing a looping second of silence,
// started once at the model's start-up and never stopped. It resumes playback after audio
// interruptions, after route changes that stopped the output, and after a media reset.
// Day-log messages go to the sink the model installs; every one starts with "[keepalive] ".
class KeepAlive final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeepAlive)

public:
    // The real output over Qt Multimedia's default audio device.
    KeepAlive();
    explicit KeepAlive(std::unique_ptr<AudioOutput> output);
    ~KeepAlive() override;

    // Installs `log`, then, unless already running, configures and starts the output and
    // starts observing the output's interruptions, route changes and resets (once).
    void start(std::function<void(const QString &)> log);
    // Resumes playback (after an interruption, a route change or a reset).
    void restart();

    // The interruption type: 1 began, 0 ended; anything else is ignored.
    void handleInterruption(const QVariantMap &userInfo);
    void handleRouteChange();
    void handleMediaReset();

    bool running() const { return m_running; }
    bool playerAttached() const { return m_playerAttached; }
    bool observing() const { return m_observing; }
    // The silent buffer's length in frames (0 before it was made).
    qint64 bufferFrames() const;

    // The user-information key of the interruption type.
    static QString interruptionTypeKey() { return QStringLiteral("AVAudioSessionInterruptionTypeKey"); }

private:
    void configureSessionAndEngine();
    void observe();
    void dayLog(const QString &message) const;

    std::unique_ptr<AudioOutput> m_output;
    std::optional<QByteArray> m_buffer;
    QAudioFormat m_format;
    bool m_running = false;
    bool m_playerAttached = false;
    bool m_observing = false;
    std::function<void(const QString &)> m_log;
};
