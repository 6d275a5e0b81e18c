#pragma once

#include <Loopback.h>

#include <QByteArray>

#include <optional>
#include <vector>

// Cuts the extension's byte stream into packets: a 32-byte header, then exactly its payload.
// Pure bytes in, events out: the same events come out however the stream is split. The first
// invalid header or payload length ends the stream; later bytes are not taken.
class LoopbackPacketParser
{
public:
    // Payload sizes allowed, inclusive, in bytes.
    static constexpr quint32 maxVideoSamplePayload = 8'388'624; // 8 MiB plus the sample header
    static constexpr quint32 maxOtherPayload = 33'554'432;      // 32 MiB
    static bool payloadLengthAllowed(PacketKind kind, quint32 length);

    struct Event
    {
        enum class Type {
            packet,              // a whole packet: header and payload
            invalidHeader,       // 32 bytes that are no header (magic or kind)
            payloadOutOfRange,   // a header whose payload length is outside its kind's limit
        };
        Type type = Type::packet;
        PacketHeader header; // packet, payloadOutOfRange
        QByteArray payload;  // packet

        bool operator==(const Event &) const = default;
    };

    // Takes bytes until the stream fails and returns the events they complete, in order.
    std::vector<Event> feed(const QByteArray &bytes);

    // The bytes still needed to complete the current header or payload: reading no more than
    // this keeps the next packet's bytes out of the current buffer.
    qsizetype missing() const;
    // True after an invalid header or payload length: nothing more is taken.
    bool failed() const { return m_failed; }
    // True while a header or payload is partly read.
    bool midPacket() const { return !m_headerBytes.isEmpty() || m_header.has_value(); }

private:
    QByteArray m_headerBytes;
    std::optional<PacketHeader> m_header; // set while its payload is read
    QByteArray m_payload;
    bool m_failed = false;
};

// The video sample of a kind-9 packet; none when the payload holds no H.264 bytes after its
// 16-byte sample header. An unshared payload becomes the sample's H.264 bytes without a copy.
std::optional<LoopbackVideoSample> videoSampleFromPacket(const PacketHeader &header,
                                                         QByteArray payload);
