#pragma once

#include <QByteArray>

#include <memory>

// Real H.264 (libx264, Annex-B) of a synthetic moving picture: a gradient with a square that
// crosses it, so every frame differs and the bit rate is honoured.
class H264Encoder
{
public:
    struct Settings
    {
        int width = 640;
        int height = 360;
        int fps = 8;
        int bitrateKbps = 1000;
        int keyframeInterval = 16; // frames

        bool operator==(const Settings &) const = default;
    };
    struct Frame
    {
        QByteArray annexB;
        bool keyframe = false;
    };

    explicit H264Encoder(const Settings &settings);
    ~H264Encoder();
    H264Encoder(const H264Encoder &) = delete;
    H264Encoder &operator=(const H264Encoder &) = delete;

    bool isValid() const { return m_encoder != nullptr; }
    Settings settings() const { return m_settings; }
    // Applies new settings: the bit rate in place, anything else with a fresh encoder (which
    // starts with a keyframe).
    void reconfigure(const Settings &settings);

    // Encodes the next picture; an empty frame when the encoder gave nothing.
    Frame encode(bool forceKeyframe);

private:
    struct Encoder;
    void open();
    void paint();

    Settings m_settings;
    std::unique_ptr<Encoder> m_encoder;
    qint64 m_index = 0;
};
