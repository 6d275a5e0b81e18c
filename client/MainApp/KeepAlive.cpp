#include "KeepAlive.h"

#include "DiagLog.h"

#include <AudioSession.h>
#include <SystemLog.h>

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <limits>

namespace {

// The keep-alive's own system logger: the account client's short subsystem identifier,
// category "keepalive"; system log only.
const QLoggingCategory &kaLog()
{
    static const QString subsystem = DiagLog::account(QStringLiteral("keepalive")).subsystem();
    return SystemLog::category(subsystem, QStringLiteral("keepalive"));
}

// Plays its buffer over and over; silence while no buffer is scheduled.
class LoopingSilence final : public QIODevice
{
public:
    void setBuffer(const QByteArray &buffer)
    {
        m_buffer = buffer;
        m_pos = 0;
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_buffer.isEmpty()) {
            std::fill_n(data, maxSize, 0);
            return maxSize;
        }
        qint64 done = 0;
        while (done < maxSize) {
            const qint64 n = std::min<qint64>(maxSize - done, m_buffer.size() - m_pos);
            std::copy_n(m_buffer.constData() + m_pos, n, data + done);
            done += n;
            m_pos = (m_pos + n) % m_buffer.size();
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_buffer;
    qint64 m_pos = 0;
};

// Qt's audio devices. The first of them starts Qt's PulseAudio client, which on a machine
// without a sound server says "PulseAudioService: pa_context_connect() failed" through Qt's
// default logging category: that category's warnings are off while it is made, as the
// keep-alive says so in its own words ("没有音频输出设备...").
std::unique_ptr<QMediaDevices> makeMediaDevices()
{
    QLoggingCategory *qtDefault = QLoggingCategory::defaultCategory();
    const bool warnings = qtDefault->isWarningEnabled();
    qtDefault->setEnabled(QtWarningMsg, false);
    auto devices = std::make_unique<QMediaDevices>();
    qtDefault->setEnabled(QtWarningMsg, warnings);
    return devices;
}

// The shared audio session with the default audio device through QAudioSink. A machine with
// no audio output still has a session and an engine: the engine then runs without output, as
// a desktop never suspends the app and the silence needs nobody to hear it.
class QtAudioOutput final : public AudioOutput
{
public:
    std::optional<QString> configureSession() override
    {
        QString error;
        if (!AudioSession::shared().setCategory(AudioSession::Category::playback, AudioSession::Mode::standard,
                                                true, &error))
            return error;
        return activateSession();
    }

    std::optional<QString> activateSession() override
    {
        QString error;
        if (!AudioSession::shared().setActive(true, &error))
            return error;
        m_device = QMediaDevices::defaultAudioOutput();
        return std::nullopt;
    }

    QAudioFormat mixerFormat() override
    {
        if (!m_device.isNull())
            return m_device.preferredFormat();
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        return format;
    }

    void attachPlayer(const QAudioFormat &format) override
    {
        m_format = format;
        m_sink.reset();
    }

    std::optional<QString> startEngine() override
    {
        m_runsWithoutOutput = m_device.isNull();
        if (m_runsWithoutOutput) {
            m_sink.reset();
            qCInfo(kaLog()).noquote() << QStringLiteral("没有音频输出设备,保活引擎无输出运行");
            return std::nullopt;
        }
        // A sink stays with the device it was made for: a new default device needs a new one.
        if (!m_sink || m_sinkDevice != m_device) {
            m_sink = std::make_unique<QAudioSink>(m_device, m_format);
            m_sinkDevice = m_device;
        }
        if (!m_silence.isOpen())
            m_silence.open(QIODevice::ReadOnly);
        m_sink->start(&m_silence);
        if (m_sink->error() != QAudio::NoError)
            return QStringLiteral("音频输出启动失败(错误 %1)").arg(int(m_sink->error()));
        return std::nullopt;
    }

    bool engineRunning() const override
    {
        return m_runsWithoutOutput
               || (m_sink && (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::IdleState));
    }

    void scheduleLooping(const QByteArray &buffer) override { m_silence.setBuffer(buffer); }

    void startPlayer() override
    {
        if (m_sink && m_sink->state() == QAudio::SuspendedState)
            m_sink->resume();
    }

    void observe(std::function<void(const QVariantMap &)>, std::function<void()> routeChange,
                 std::function<void()>) override
    {
        // The desktop has no interruptions or media resets; a change of the output devices is
        // its route change.
        QObject::connect(m_devices.get(), &QMediaDevices::audioOutputsChanged, m_devices.get(),
                         [routeChange] { routeChange(); });
    }

private:
    std::unique_ptr<QMediaDevices> m_devices = makeMediaDevices();
    QAudioDevice m_device;
    QAudioDevice m_sinkDevice;
    QAudioFormat m_format;
    LoopingSilence m_silence;
    std::unique_ptr<QAudioSink> m_sink;
    bool m_runsWithoutOutput = false;
};

} // namespace

KeepAlive::KeepAlive()
    : KeepAlive(std::make_unique<QtAudioOutput>())
{
}

KeepAlive::KeepAlive(std::unique_ptr<AudioOutput> output)
    : m_output(std::move(output))
{
}

KeepAlive::~KeepAlive() = default;

qint64 KeepAlive::bufferFrames() const
{
    if (!m_buffer || m_format.bytesPerFrame() <= 0)
        return 0;
    return m_buffer->size() / m_format.bytesPerFrame();
}

void KeepAlive::start(std::function<void(const QString &)> log)
{
    m_log = std::move(log);
    if (m_running)
        return;
    configureSessionAndEngine();
    observe();
}

void KeepAlive::observe()
{
    if (m_observing)
        return;
    m_observing = true;
    m_output->observe([this](const QVariantMap &info) { handleInterruption(info); },
                      [this] { handleRouteChange(); }, [this] { handleMediaReset(); });
}

void KeepAlive::configureSessionAndEngine()
{
    if (const auto failure = m_output->configureSession()) {
        qCCritical(kaLog()).noquote() << QStringLiteral("音频会话激活失败: %1").arg(*failure);
        dayLog(QStringLiteral("[keepalive] ✗ 音频会话激活失败：") + *failure
               + QStringLiteral("（切到游戏后 App 会被挂起！）"));
        return;
    }

    const QAudioFormat format = m_output->mixerFormat();
    m_output->attachPlayer(format);
    m_playerAttached = true;
    m_format = format;

    // One second of audio at the mixer's rate; never written, so it holds silence.
    const qint64 frames = std::max(1, format.sampleRate());
    const qint64 bytes = frames * format.bytesPerFrame();
    if (format.bytesPerFrame() <= 0 || frames > std::numeric_limits<quint32>::max()
        || bytes > std::numeric_limits<qint32>::max()) {
        qCCritical(kaLog()).noquote() << QStringLiteral("创建静音缓冲失败");
        return;
    }
    m_buffer = QByteArray(bytes, '\0');

    if (const auto failure = m_output->startEngine()) {
        qCCritical(kaLog()).noquote() << QStringLiteral("音频引擎启动失败: %1").arg(*failure);
        return;
    }
    m_output->scheduleLooping(*m_buffer);
    m_output->startPlayer();

    m_running = true;
    qCInfo(kaLog()).noquote() << QStringLiteral("后台保活已启动(循环静音音频)");
    dayLog(QStringLiteral("[keepalive] 已启动（循环静音音频，切到游戏也不会被挂起）"));
}

void KeepAlive::restart()
{
    if (const auto failure = m_output->activateSession()) {
        qCCritical(kaLog()).noquote() << QStringLiteral("保活恢复失败: %1").arg(*failure);
        return;
    }
    // A first start that failed at the session never attached the player: set it up now
    // rather than start a player that has no place in the output.
    if (!m_playerAttached) {
        m_format = m_output->mixerFormat();
        m_output->attachPlayer(m_format);
        m_playerAttached = true;
    }
    if (!m_output->engineRunning()) {
        if (const auto failure = m_output->startEngine()) {
            qCCritical(kaLog()).noquote() << QStringLiteral("保活恢复失败: %1").arg(*failure);
            return;
        }
    }
    if (m_buffer)
        m_output->scheduleLooping(*m_buffer);
    m_output->startPlayer();
    qCInfo(kaLog()).noquote() << QStringLiteral("保活音频已恢复(中断/重置后)");
    dayLog(QStringLiteral("[keepalive] 已恢复（被打断/重置后）"));
}

void KeepAlive::handleInterruption(const QVariantMap &userInfo)
{
    const QVariant type = userInfo.value(interruptionTypeKey());
    if (!type.isValid() || type.typeId() != QMetaType::UInt)
        return;
    switch (type.toUInt()) {
    case 1:
        qCInfo(kaLog()).noquote() << QStringLiteral("音频被打断(前台App抢占?)");
        dayLog(QStringLiteral("[keepalive] 音频被打断（前台游戏抢占？）"));
        break;
    case 0:
        restart();
        break;
    default:
        break;
    }
}

void KeepAlive::handleRouteChange()
{
    if (!m_output->engineRunning())
        restart();
}

void KeepAlive::handleMediaReset()
{
    qCInfo(kaLog()).noquote() << QStringLiteral("媒体服务被重置,重建保活");
    dayLog(QStringLiteral("[keepalive] 媒体服务被重置，重建保活"));
    restart();
}

void KeepAlive::dayLog(const QString &message) const
{
    if (m_log)
        m_log(message);
}
