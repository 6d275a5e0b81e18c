#pragma once

#include <QMutex>
#include <QString>

// The shared audio session of the process: its category, mode and options, and whether it
// is active. This machine plays nothing through it; every call logs and succeeds. Safe from
// any thread.
class AudioSession final
{
public:
    enum class Category { soloAmbient, ambient, playback };
    enum class Mode { standard, moviePlayback };

    static AudioSession &shared();
    static QString categoryName(Category category);
    static QString modeName(Mode mode);

    // Returns false and fills `error` when the session refuses (it never does here).
    bool setCategory(Category category, Mode mode, bool mixWithOthers, QString *error = nullptr);
    bool setActive(bool active, QString *error = nullptr);

    Category category() const;
    Mode mode() const;
    bool mixesWithOthers() const;
    bool isActive() const;
    // Another app is playing audio (never known here).
    bool isOtherAudioPlaying() const;

private:
    AudioSession() = default;

    mutable QMutex m_mutex;
    Category m_category = Category::soloAmbient;
    Mode m_mode = Mode::standard;
    bool m_mixWithOthers = false;
    bool m_active = false;
};
