// libFuzzer target: the loopback packet parser and the header codecs on arbitrary bytes.
// The first input byte picks how the rest is split into reads; whatever the split, the parser
// must give the events it gives for the whole stream at once.

#include <LoopbackPacketParser.h>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<LoopbackPacketParser::Event> parse(const QByteArray &stream, qsizetype piece)
{
    LoopbackPacketParser parser;
    std::vector<LoopbackPacketParser::Event> events;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        for (LoopbackPacketParser::Event &event : parser.feed(stream.mid(at, piece)))
            events.push_back(std::move(event));
    }
    check(parser.missing() >= 0);
    check(parser.failed() == (parser.missing() == 0));
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] == 0 ? qsizetype(size) : qsizetype(data[0]);
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    const std::vector<LoopbackPacketParser::Event> whole = parse(stream, qMax<qsizetype>(1, stream.size()));
    check(parse(stream, piece) == whole);

    for (const LoopbackPacketParser::Event &event : whole) {
        if (event.type != LoopbackPacketParser::Event::Type::packet)
            continue;
        check(LoopbackPacketParser::payloadLengthAllowed(event.header.kind,
                                                         event.header.payloadLength));
        check(event.payload.size() == qsizetype(event.header.payloadLength));
        const std::optional<LoopbackVideoSample> sample
            = videoSampleFromPacket(event.header, event.payload);
        check(sample.has_value() == (event.payload.size() > VideoSampleHeader::size));
        if (sample)
            check(sample->payload() == event.payload);
    }

    // Header codecs: what decodes encodes back to the same bytes (reserved bytes aside), and a
    // control packs the same once its values went through one packing.
    if (const std::optional<PacketHeader> header = PacketHeader::decode(stream)) {
        QByteArray expected = stream.left(Loopback::headerSize);
        expected.replace(5, 3, QByteArray(3, '\0'));
        check(header->encoded() == expected);
        PacketHeader asControl = *header;
        asControl.kind = PacketKind::encoderControl;
        const PacketHeader once = EncoderControl::fromHeader(asControl)->header();
        check(EncoderControl::fromHeader(once)->header() == once);
    }
    return 0;
}
