/*
 * Encodes and decodes the loopback packets: the 32-byte header, the 16-byte sample header that
 * leads a video sample's payload, and the encoder control, whose settings are clamped and packed
 * into the header's numeric fields. The Loopback helpers do all the big-endian byte work. Header
 * decoding rejects short input, a wrong magic or an unknown kind before any field is kept. The
 * port is the only build setting read here, and it is read once per process.
 */
#include "Loopback.h"

#include <InfoDictionary.h>

#include <QtEndian>

#include <algorithm>

namespace {

// This is the highest kind, encoderControl; a new kind needs this raised, or packetKindFromRaw
// rejects it.
constexpr quint8 maxKindRaw = 10;

quint64 clamped(qint64 value, qint64 lo, qint64 hi)
{
    // Clamps in the signed domain before turning unsigned; every caller passes a lo of 0 or more,
    // so the result never wraps.
    return quint64(std::clamp(value, lo, hi));
}

} // namespace

std::optional<PacketKind> packetKindFromRaw(quint8 raw)
{
    if (raw > maxKindRaw)
        return std::nullopt;
    return PacketKind(raw);
}

namespace Loopback {

// Leading zeros pass, so "007" gives 7. The check after each digit stops at 65536 before a long
// string could overflow the 32-bit value; "" and "+" alone give none.
std::optional<quint16> parsePort(const QString &text)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint32(c.unicode() - '0');
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return quint16(value);
}

std::optional<quint16> port()
{
    // Initialized once on the first call, so a setting seen later is not read again.
    static const std::optional<quint16> value = [] {
        const std::optional<QString> text
            = InfoDictionary::main().string(QStringLiteral("TavrinLoopbackPort"));
        return text ? parsePort(*text) : std::nullopt;
    }();
    return value;
}

quint32 readBE32(QByteArrayView bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.data() + offset);
}

quint64 readBE64(QByteArrayView bytes, qsizetype offset)
{
    return qFromBigEndian<quint64>(bytes.data() + offset);
}

void appendBE32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

void appendBE64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

} // namespace Loopback

QByteArray PacketHeader::encoded() const
{
    // Offsets: magic 0 to 3, kind 4, zeros 5 to 7, regionId 8, width 12, height 16, timestampMs 20
    // to 27, payloadLength 28 to 31; decode reads the same offsets.
    QByteArray out;
    out.reserve(Loopback::headerSize);
    Loopback::appendBE32(out, Loopback::magic);
    out.append(char(kind));
    out.append(3, '\0');
    Loopback::appendBE32(out, regionId);
    Loopback::appendBE32(out, width);
    Loopback::appendBE32(out, height);
    Loopback::appendBE64(out, timestampMs);
    Loopback::appendBE32(out, payloadLength);
    return out;
}

std::optional<PacketHeader> PacketHeader::decode(QByteArrayView bytes)
{
    // The size check comes first because every read below goes through raw offsets up to byte 31.
    if (bytes.size() < Loopback::headerSize || Loopback::readBE32(bytes, 0) != Loopback::magic)
        return std::nullopt;
    const std::optional<PacketKind> kind = packetKindFromRaw(quint8(bytes[4]));
    if (!kind)
        return std::nullopt;
    PacketHeader header;
    header.kind = *kind;
    header.regionId = Loopback::readBE32(bytes, 8);
    header.width = Loopback::readBE32(bytes, 12);
    header.height = Loopback::readBE32(bytes, 16);
    header.timestampMs = Loopback::readBE64(bytes, 20);
    header.payloadLength = Loopback::readBE32(bytes, 28);
    return header;
}

QByteArray VideoSampleHeader::encoded() const
{
    // wallMs goes at offset 0, seq at 8 and flags at 12, and decode reads them back from the same
    // offsets.
    QByteArray out;
    out.reserve(size);
    Loopback::appendBE64(out, wallMs);
    Loopback::appendBE32(out, seq);
    Loopback::appendBE32(out, flags);
    return out;
}

std::optional<VideoSampleHeader> VideoSampleHeader::decode(QByteArrayView bytes)
{
    if (bytes.size() < size)
        return std::nullopt;
    return VideoSampleHeader{Loopback::readBE64(bytes, 0), Loopback::readBE32(bytes, 8),
                             Loopback::readBE32(bytes, 12)};
}

QByteArray LoopbackVideoSample::packet() const
{
    // regionId stays 0 and width and height are cut to 32 bits; payloadLength counts the 16-byte
    // sample header too, so 1000 H.264 bytes give 1016.
    const QByteArray body = payload();
    PacketHeader head;
    head.kind = PacketKind::videoSample;
    head.width = quint32(width);
    head.height = quint32(height);
    head.timestampMs = ptsMs;
    head.payloadLength = quint32(body.size());
    return head.encoded() + body;
}

quint64 BurstBoostSettings::packed() const
{
    // Each clamp range fits its field: 500 in 9 bits, 10000 in 14, 1000 in 10, 100 in 7. So the
    // fields never overlap and bits 0 to 7 stay free for the control flags. For example, a percent
    // of 50 is sent as 100.
    return clamped(percent, 100, 500) << 8 | clamped(durationMs, 250, 10000) << 18
        | clamped(triggerPercent, 50, 1000) << 32 | clamped(starvedKeyPercent, 0, 100) << 43;
}

BurstBoostSettings BurstBoostSettings::fromPacked(quint64 bits)
{
    return BurstBoostSettings{qint64(bits >> 8 & 0x1FF), qint64(bits >> 18 & 0x3FFF),
                              qint64(bits >> 32 & 0x3FF), qint64(bits >> 43 & 0x7F)};
}

EncoderControl EncoderControl::stopControl()
{
    // Every value lies inside the clamps of header(), so this control comes back unchanged through
    // fromHeader.
    EncoderControl control;
    control.fps = 8;
    control.bitrateKbps = 4000;
    control.keyframeNow = false;
    control.enabled = false;
    control.stop = true;
    control.keyframeInterval = 0;
    control.boost = {100, 2000, 125, 15};
    control.boostHeadroom = false;
    control.rate = {0, 1500, 10000};
    return control;
}

namespace {

// These flags sit in bits 0 to 3 of timestampMs, below the boost fields that start at bit 8.
constexpr quint64 keyframeNowBit = 1u << 0;
constexpr quint64 enabledBit = 1u << 1;
constexpr quint64 stopBit = 1u << 2;
constexpr quint64 boostHeadroomBit = 1u << 3;

} // namespace

PacketHeader EncoderControl::header() const
{
    PacketHeader head;
    head.kind = PacketKind::encoderControl;
    // Division binds before the shift: a windowMs of 10000 becomes 100 in the high half of
    // regionId, with keyframeInterval in the low half. Width holds fps in its low byte and
    // targetKbps above it, and height holds the bitrate and the minimum bitrate as two 16-bit
    // halves.
    head.regionId = quint32(clamped(keyframeInterval, 0, 600)
                            | clamped(rate.windowMs, 2000, 60000) / 100 << 16);
    head.width = quint32(clamped(fps, 1, 30) | clamped(rate.targetKbps, 0, 12000) << 8);
    head.height = quint32(clamped(bitrateKbps, 500, 12000)
                          | clamped(rate.minBitrateKbps, 500, 12000) << 16);
    head.timestampMs = (keyframeNow ? keyframeNowBit : 0) | (enabled ? enabledBit : 0)
        | (stop ? stopBit : 0) | (boostHeadroom ? boostHeadroomBit : 0) | boost.packed();
    head.payloadLength = 0;
    return head;
}

std::optional<EncoderControl> EncoderControl::fromHeader(const PacketHeader &header)
{
    if (header.kind != PacketKind::encoderControl)
        return std::nullopt;
    EncoderControl control;
    // The masks and shifts mirror header(); a windowMs of 2550, sent as 25, comes back as 2500.
    control.keyframeInterval = qint64(header.regionId & 0xFFFF);
    control.rate.windowMs = qint64(header.regionId >> 16) * 100;
    control.fps = qint64(header.width & 0xFF);
    control.rate.targetKbps = qint64(header.width >> 8);
    control.bitrateKbps = qint64(header.height & 0xFFFF);
    control.rate.minBitrateKbps = qint64(header.height >> 16);
    control.keyframeNow = header.timestampMs & keyframeNowBit;
    control.enabled = header.timestampMs & enabledBit;
    control.stop = header.timestampMs & stopBit;
    control.boostHeadroom = header.timestampMs & boostHeadroomBit;
    control.boost = BurstBoostSettings::fromPacked(header.timestampMs);
    return control;
}
