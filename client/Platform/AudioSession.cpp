/*
 * Keeps the session's settings in memory behind one mutex: setters store and log them, getters
 * read them under the same lock, and shared() returns one function-local instance. No call reaches
 * an audio system, so every setter returns true with an empty error.
 */
#include "AudioSession.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAudio, "tavrin.platform.audio")

AudioSession &AudioSession::shared()
{
    // Built on the first call; the language makes that initialisation happen once, even across
    // threads.
    static AudioSession session;
    return session;
}

QString AudioSession::categoryName(Category category)
{
    switch (category) {
    case Category::soloAmbient: return QStringLiteral("soloAmbient");
    case Category::ambient: return QStringLiteral("ambient");
    case Category::playback: return QStringLiteral("playback");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return QStringLiteral("soloAmbient");
}

QString AudioSession::modeName(Mode mode)
{
    return mode == Mode::moviePlayback ? QStringLiteral("moviePlayback") : QStringLiteral("default");
}

bool AudioSession::setCategory(Category category, Mode mode, bool mixWithOthers, QString *error)
{
    QMutexLocker lock(&m_mutex);
    m_category = category;
    m_mode = mode;
    m_mixWithOthers = mixWithOthers;
    qCInfo(lcAudio).noquote() << "category" << categoryName(category) << "mode" << modeName(mode)
                              << "mixWithOthers" << mixWithOthers;
    // Cleared so a caller's error text is empty after success.
    if (error)
        error->clear();
    return true;
}

bool AudioSession::setActive(bool active, QString *error)
{
    QMutexLocker lock(&m_mutex);
    m_active = active;
    qCInfo(lcAudio) << "active" << active;
    if (error)
        error->clear();
    return true;
}

AudioSession::Category AudioSession::category() const
{
    QMutexLocker lock(&m_mutex);
    return m_category;
}

AudioSession::Mode AudioSession::mode() const
{
    QMutexLocker lock(&m_mutex);
    return m_mode;
}

bool AudioSession::mixesWithOthers() const
{
    QMutexLocker lock(&m_mutex);
    return m_mixWithOthers;
}

bool AudioSession::isActive() const
{
    QMutexLocker lock(&m_mutex);
    return m_active;
}

bool AudioSession::isOtherAudioPlaying() const
{
    // Always false.
    return false;
}
