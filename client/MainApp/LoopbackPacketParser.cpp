/*
 * Cuts a byte stream into events by filling one buffer at a time: header bytes until a whole
 * header decodes, then payload bytes up to that header's length. missing() bounds every copy so no
 * read spills into the next packet, and the failed flag ends all intake.
 */
#include "LoopbackPacketParser.h"

bool LoopbackPacketParser::payloadLengthAllowed(PacketKind kind, quint32 length)
{
    // A zero length is refused for every kind; a video sample may carry up to 8,388,624 bytes, any
    // other kind up to 33,554,432.
    const quint32 max = kind == PacketKind::videoSample ? maxVideoSamplePayload : maxOtherPayload;
    return length >= 1 && length <= max;
}

qsizetype LoopbackPacketParser::missing() const
{
    if (m_failed)
        return 0;
    if (m_header)
        return qsizetype(m_header->payloadLength) - m_payload.size();
    return Loopback::headerSize - m_headerBytes.size();
}

std::vector<LoopbackPacketParser::Event> LoopbackPacketParser::feed(const QByteArray &bytes)
{
    std::vector<Event> events;
    qsizetype offset = 0;
    while (!m_failed && offset < bytes.size()) {
        // Example with a 32-byte header: feeding 20 bytes and then 20 more, the first call takes
        // 20 and stops short; the second takes 12, decodes the header and loops to take the
        // remaining 8 as payload.
        const qsizetype take = std::min(missing(), bytes.size() - offset);
        if (!m_header) {
            if (m_headerBytes.isEmpty())
                m_headerBytes.reserve(Loopback::headerSize);
            m_headerBytes.append(bytes.constData() + offset, take);
            offset += take;
            if (m_headerBytes.size() < Loopback::headerSize)
                break;
            const std::optional<PacketHeader> header = PacketHeader::decode(m_headerBytes);
            m_headerBytes.clear();
            if (!header) {
                m_failed = true;
                events.push_back({Event::Type::invalidHeader, {}, {}});
                break;
            }
            if (!payloadLengthAllowed(header->kind, header->payloadLength)) {
                m_failed = true;
                events.push_back({Event::Type::payloadOutOfRange, *header, {}});
                break;
            }
            m_header = header;
            continue;
        }
        // Sharing needs an empty buffer, a read that starts the payload and a read exactly as long
        // as the payload; anything else is appended.
        if (m_payload.isEmpty() && offset == 0 && take == bytes.size()
            && take == qsizetype(m_header->payloadLength)) {
            m_payload = bytes; // a whole payload in one read: share it, copy nothing
        } else {
            if (m_payload.isEmpty())
                m_payload.reserve(m_header->payloadLength);
            m_payload.append(bytes.constData() + offset, take);
        }
        offset += take;
        if (m_payload.size() == qsizetype(m_header->payloadLength)) {
            events.push_back({Event::Type::packet, *m_header, std::move(m_payload)});
            // Reset after the move so the next packet starts from an empty buffer and the header
            // branch runs again.
            m_payload = QByteArray();
            m_header.reset();
        }
    }
    return events;
}

std::optional<LoopbackVideoSample> videoSampleFromPacket(const PacketHeader &header,
                                                         QByteArray payload)
{
    // A payload no longer than the sample header carries no H.264 bytes, so it yields none.
    if (payload.size() <= VideoSampleHeader::size)
        return std::nullopt;
    const VideoSampleHeader sampleHeader = *VideoSampleHeader::decode(payload);
    payload.remove(0, VideoSampleHeader::size); // moves the start of an unshared buffer
    return LoopbackVideoSample{qint64(header.width), qint64(header.height), header.timestampMs,
                               sampleHeader, std::move(payload)};
}
