#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// The loopback connection between the broadcast extension and the app: 32-byte big-endian
// packet headers behind the magic "DSK2", video samples from the extension (kind 9) and
// encoder controls from the app (kind 10, header only).

enum class PacketKind : quint8 {
    fullFrame = 0,
    ocrCrop = 1,
    regionList = 2,
    captureProfile = 3,
    recordingChunk = 4,
    recordingMeta = 5,
    recordingControl = 6,
    frameDiagnostics = 7,
    sourceFrame = 8,
    videoSample = 9,
    encoderControl = 10,
};

// The kind of a raw value 0 to 10; none for 11 to 255.
std::optional<PacketKind> packetKindFromRaw(quint8 raw);

namespace Loopback {

inline constexpr quint32 magic = 0x44534B32; // "DSK2"
inline constexpr int headerSize = 32;

// The loopback TCP port, read once from the build setting TavrinLoopbackPort. None when the
// setting is missing, is not text, does not parse or is 0: the listener cannot start then.
std::optional<quint16> port();
// An unsigned 16-bit decimal ("47010", "+47010"); none for anything else and for 0.
std::optional<quint16> parsePort(const QString &text);

// Big-endian readers; the caller makes sure the bytes exist.
quint32 readBE32(QByteArrayView bytes, qsizetype offset);
quint64 readBE64(QByteArrayView bytes, qsizetype offset);
void appendBE32(QByteArray &out, quint32 value);
void appendBE64(QByteArray &out, quint64 value);

} // namespace Loopback

// A packet header without its magic and reserved bytes.
struct PacketHeader
{
    PacketKind kind = PacketKind::fullFrame;
    quint32 regionId = 0;
    quint32 width = 0;
    quint32 height = 0;
    quint64 timestampMs = 0;
    quint32 payloadLength = 0;

    // The 32 bytes on the wire: magic, kind, three zero bytes, then the fields big-endian.
    QByteArray encoded() const;
    // Reads the first 32 bytes; none when fewer are given, the magic is wrong or the kind
    // byte is above 10. The reserved bytes 5 to 7 are not read.
    static std::optional<PacketHeader> decode(QByteArrayView bytes);

    bool operator==(const PacketHeader &) const = default;
};

// The 16 bytes in front of the H.264 bytes of a video sample.
struct VideoSampleHeader
{
    static constexpr int size = 16;
    static constexpr quint32 keyframeFlag = 1u << 0;

    quint64 wallMs = 0; // wall-clock ms since 1970, set by the extension
    quint32 seq = 0;
    quint32 flags = 0; // bit 0 keyframe; bit 1 passed on to the uplink; others not interpreted

    bool isKeyframe() const { return flags & keyframeFlag; }
    QByteArray encoded() const;
    // Reads the first 16 bytes; none when fewer are given.
    static std::optional<VideoSampleHeader> decode(QByteArrayView bytes);

    bool operator==(const VideoSampleHeader &) const = default;
};

// One encoded video sample as the receiver hands it to the uplink.
struct LoopbackVideoSample
{
    qint64 width = 0;  // from the packet header
    qint64 height = 0; // from the packet header
    quint64 ptsMs = 0; // the packet header's timestampMs
    VideoSampleHeader header;
    QByteArray annexB; // the payload after its first 16 bytes

    // The payload of the kind-9 packet that carries this sample.
    QByteArray payload() const { return header.encoded() + annexB; }
    // The kind-9 packet (header and payload) that carries this sample.
    QByteArray packet() const;

    bool operator==(const LoopbackVideoSample &) const = default;
};

// The encoder's burst bit-rate boost.
struct BurstBoostSettings
{
    qint64 percent = 0;   // boost rate in percent of the base rate
    qint64 durationMs = 0;
    qint64 triggerPercent = 0;
    qint64 starvedKeyPercent = 0;

    // The four fields, clamped, at bits 8, 18, 32 and 43 of a control's timestampMs.
    quint64 packed() const;
    static BurstBoostSettings fromPacked(quint64 bits);

    bool operator==(const BurstBoostSettings &) const = default;
};

// The encoder's rate governor.
struct RateGovernorSettings
{
    qint64 targetKbps = 0; // 0: no target
    qint64 minBitrateKbps = 0;
    qint64 windowMs = 0;

    bool operator==(const RateGovernorSettings &) const = default;
};

// The encoder settings the app sends to the extension.
struct EncoderControl
{
    qint64 fps = 0;
    qint64 bitrateKbps = 0;
    bool keyframeNow = false;
    bool enabled = false;
    bool stop = false;
    qint64 keyframeInterval = 0;
    BurstBoostSettings boost;
    bool boostHeadroom = false;
    RateGovernorSettings rate;

    // The control that stops the encoder: the receiver starts with it, and the app sends it
    // whenever the uplink is not streaming.
    static EncoderControl stopControl();

    // The kind-10 header with every field clamped and packed; payloadLength 0. Never fails.
    PacketHeader header() const;
    // Unpacks a kind-10 header (the extension's side); none for any other kind. Values come
    // back clamped, and the window rounded down to whole 100 ms.
    static std::optional<EncoderControl> fromHeader(const PacketHeader &header);

    bool operator==(const EncoderControl &) const = default;
};
