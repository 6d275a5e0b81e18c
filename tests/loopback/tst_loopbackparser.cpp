/*
 * Unit tests for LoopbackPacketParser and videoSampleFromPacket. The helpers build encoded
 * packets, and the parser gets them through feed() in chunks of chosen sizes. The tests check that
 * the events do not change with the split, that missing() and midPacket() track progress through
 * each 32-byte header and its payload, that payload lengths outside a per-kind range give a
 * payloadOutOfRange event, and that a video sample needs Annex B bytes after its 16-byte sample
 * header.
 */
#include <LoopbackPacketParser.h>

#include <QRandomGenerator>
#include <QTest>

using Event = LoopbackPacketParser::Event;
// QFETCH and addColumn need this declaration to read the pieces column of the split test.
Q_DECLARE_METATYPE(QList<qsizetype>)

namespace {

// Height and timestamp are derived from width, so with width 1920 the expected timestamp is 1000 +
// 1920 = 2920.
QByteArray packet(PacketKind kind, const QByteArray &payload, quint32 width = 0)
{
    PacketHeader header;
    header.kind = kind;
    header.width = width;
    header.height = width / 2;
    header.timestampMs = 1000 + width;
    header.payloadLength = quint32(payload.size());
    return header.encoded() + payload;
}

// The Annex B bytes follow a simple pattern that depends on seq, so each sample's payload differs
// and a misplaced byte shows up in the comparisons.
QByteArray samplePayload(quint32 seq, int annexBBytes)
{
    QByteArray annexB(annexBBytes, '\0');
    for (int i = 0; i < annexBBytes; ++i)
        annexB[i] = char((i * 31 + int(seq)) & 0xFF);
    // Writes a four-byte Annex B start code at the front whenever there is room for one.
    if (annexBBytes >= 4)
        annexB.replace(0, 4, QByteArray("\0\0\0\1", 4));
    // For seq 9 this encodes the header {1'700'000'000'009, 9, 1}, which is what
    // videoSampleNeedsAnnexBBytes expects.
    return VideoSampleHeader{1'700'000'000'000ull + seq, seq, seq % 2}.encoded() + annexB;
}

// A stream of every packet shape the parser meets, ending in an invalid header that is
// followed by bytes which must never be taken.
QByteArray mixedStream()
{
    QByteArray stream;
    stream += packet(PacketKind::videoSample, samplePayload(1, 5), 640);
    stream += packet(PacketKind::frameDiagnostics, QByteArray("diag"));
    stream += packet(PacketKind::videoSample, samplePayload(2, 0), 640); // 16 bytes only
    stream += packet(PacketKind::videoSample, samplePayload(3, 100'000), 1920);
    stream += packet(PacketKind::fullFrame, QByteArray(1, 'x'));
    // These are 32 bytes, one header's worth, that the parser reports as invalidHeader. The packet
    // after them must produce no event.
    stream += QByteArray("DSK3") + QByteArray(28, '\0');
    stream += packet(PacketKind::videoSample, samplePayload(4, 10), 640);
    return stream;
}

std::vector<Event> parseInPieces(const QByteArray &stream, const QList<qsizetype> &pieces,
                                 LoopbackPacketParser &parser)
{
    std::vector<Event> events;
    qsizetype offset = 0;
    int index = 0;
    while (offset < stream.size()) {
        // With no pieces the whole stream goes in a single feed. Otherwise the sizes repeat in a
        // cycle, and the last chunk may be cut short by mid().
        const qsizetype size = pieces.isEmpty() ? stream.size() : pieces[index++ % pieces.size()];
        for (Event &event : parser.feed(stream.mid(offset, size)))
            events.push_back(std::move(event));
        offset += size;
    }
    return events;
}

} // namespace

class TestLoopbackParser final : public QObject
{
    Q_OBJECT

private slots:
    void sameEventsWhateverTheSplit_data();
    void sameEventsWhateverTheSplit();
    void readingNoMoreThanMissingKeepsPacketsApart();
    void payloadLimits_data();
    void payloadLimits();
    void videoSampleNeedsAnnexBBytes_data();
    void videoSampleNeedsAnnexBBytes();
};

void TestLoopbackParser::sameEventsWhateverTheSplit_data()
{
    QTest::addColumn<QList<qsizetype>>("pieces");
    // Each row splits the same stream differently. The sizes 31, 32 and 33 sit around the 32-byte
    // header length, so header boundaries fall inside chunks, at their edges and across them.
    QTest::newRow("whole stream") << QList<qsizetype>{};
    QTest::newRow("byte by byte") << QList<qsizetype>{1};
    QTest::newRow("7 bytes") << QList<qsizetype>{7};
    QTest::newRow("31 bytes") << QList<qsizetype>{31};
    QTest::newRow("32 bytes") << QList<qsizetype>{32};
    QTest::newRow("33 bytes") << QList<qsizetype>{33};
    QTest::newRow("header split 4 + 28") << QList<qsizetype>{4, 28, 1000};
    QTest::newRow("64 KiB reads") << QList<qsizetype>{65536};
    QList<qsizetype> random;
    // A fixed seed keeps the random splits the same on every run. Because bounded(1, 5000) never
    // returns zero, each feed moves the offset forward.
    QRandomGenerator generator(20261215);
    for (int i = 0; i < 200; ++i)
        random << qsizetype(generator.bounded(1, 5000));
    QTest::newRow("seeded random") << random;
}

void TestLoopbackParser::sameEventsWhateverTheSplit()
{
    QFETCH(QList<qsizetype>, pieces);
    const QByteArray stream = mixedStream();
    LoopbackPacketParser parser;
    const std::vector<Event> events = parseInPieces(stream, pieces, parser);

    // The stream gives five good packets and then the invalid-header event, so there are six
    // events whatever the split.
    QCOMPARE(events.size(), size_t(6));
    QCOMPARE(events[0].type, Event::Type::packet);
    QCOMPARE(events[0].header.kind, PacketKind::videoSample);
    QCOMPARE(events[0].header.width, 640u);
    QCOMPARE(events[0].payload, samplePayload(1, 5));
    QCOMPARE(events[1].header.kind, PacketKind::frameDiagnostics);
    QCOMPARE(events[1].payload, QByteArray("diag"));
    QCOMPARE(events[2].payload, samplePayload(2, 0));
    QCOMPARE(events[3].header.width, 1920u);
    QCOMPARE(events[3].header.timestampMs, 1000ull + 1920);
    QCOMPARE(events[3].payload, samplePayload(3, 100'000));
    QCOMPARE(events[4].header.kind, PacketKind::fullFrame);
    QCOMPARE(events[5].type, Event::Type::invalidHeader);
    QVERIFY(parser.failed());
    // After the failure the parser waits for no more bytes.
    QCOMPARE(parser.missing(), 0);
    // Nothing after the invalid header is taken.
    QVERIFY(parser.feed(packet(PacketKind::videoSample, samplePayload(5, 3))).empty());
}

void TestLoopbackParser::readingNoMoreThanMissingKeepsPacketsApart()
{
    const QByteArray stream = packet(PacketKind::videoSample, samplePayload(1, 50))
        + packet(PacketKind::recordingMeta, QByteArray(3, 'm'));
    LoopbackPacketParser parser;
    // Before any input the parser waits for a full 32-byte header.
    QCOMPARE(parser.missing(), 32);
    QVERIFY(!parser.midPacket());
    QVERIFY(parser.feed(stream.left(10)).empty());
    QCOMPARE(parser.missing(), 22);
    QVERIFY(parser.feed(stream.mid(10, 22)).empty());
    // Once the header is complete, missing() is the payload length: 16 sample-header bytes plus 50
    // Annex B bytes, 66 in all.
    QCOMPARE(parser.missing(), 66);
    QVERIFY(parser.midPacket());
    const std::vector<Event> first = parser.feed(stream.mid(32, 66));
    QCOMPARE(first.size(), size_t(1));
    QCOMPARE(first[0].payload, samplePayload(1, 50));
    QCOMPARE(parser.missing(), 32);
    QVERIFY(!parser.midPacket());
    // The second packet starts at 32 + 66 = 98.
    const std::vector<Event> second = parser.feed(stream.mid(98));
    QCOMPARE(second.size(), size_t(1));
    QCOMPARE(second[0].header.kind, PacketKind::recordingMeta);
}

void TestLoopbackParser::payloadLimits_data()
{
    QTest::addColumn<PacketKind>("kind");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("sample 0") << PacketKind::videoSample << 0u << false;
    QTest::newRow("sample 1") << PacketKind::videoSample << 1u << true;
    // 8'388'624 is 8 MiB plus 16 bytes. It is the largest sample length accepted, and one byte
    // more is rejected.
    QTest::newRow("sample 8 MiB + 16") << PacketKind::videoSample << 8'388'624u << true;
    QTest::newRow("sample 8 MiB + 17") << PacketKind::videoSample << 8'388'625u << false;
    QTest::newRow("sample max") << PacketKind::videoSample << 0xFFFFFFFFu << false;
    QTest::newRow("profile 0") << PacketKind::captureProfile << 0u << false;
    QTest::newRow("profile 32 MiB") << PacketKind::captureProfile << 33'554'432u << true;
    QTest::newRow("profile 32 MiB + 1") << PacketKind::captureProfile << 33'554'433u << false;
    QTest::newRow("control 0") << PacketKind::encoderControl << 0u << false;
    QTest::newRow("control 1") << PacketKind::encoderControl << 1u << true;
}

void TestLoopbackParser::payloadLimits()
{
    QFETCH(PacketKind, kind);
    QFETCH(quint32, length);
    QFETCH(bool, allowed);
    PacketHeader header;
    header.kind = kind;
    header.payloadLength = length;
    LoopbackPacketParser parser;
    // Only one payload byte is fed. An accepted length of 1 completes the packet and resets
    // missing() to 32, while any larger accepted length leaves length − 1 bytes still to read.
    const std::vector<Event> events = parser.feed(header.encoded() + QByteArray(1, 'p'));
    QCOMPARE(parser.failed(), !allowed);
    if (allowed) {
        QCOMPARE(parser.missing(), length == 1 ? 32 : qsizetype(length) - 1);
        QCOMPARE(events.size(), size_t(length == 1 ? 1 : 0));
    } else {
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].type, Event::Type::payloadOutOfRange);
        // The rejected event still carries the decoded header, so it must compare equal to the one
        // that was encoded.
        QCOMPARE(events[0].header, header);
    }
}

void TestLoopbackParser::videoSampleNeedsAnnexBBytes_data()
{
    QTest::addColumn<int>("annexBBytes");
    QTest::newRow("header only") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("a frame") << 4000;
}

void TestLoopbackParser::videoSampleNeedsAnnexBBytes()
{
    QFETCH(int, annexBBytes);
    PacketHeader header;
    header.kind = PacketKind::videoSample;
    header.width = 1170;
    header.height = 2532;
    // This timestamp needs more than 32 bits, so the check on ptsMs shows that it is not narrowed.
    header.timestampMs = 0xFFFFFFFFFFull;
    const QByteArray payload = samplePayload(9, annexBBytes);
    const std::optional<LoopbackVideoSample> sample = videoSampleFromPacket(header, payload);
    // A payload of only the 16-byte sample header gives no sample.
    QCOMPARE(bool(sample), annexBBytes > 0);
    if (!sample)
        return;
    QCOMPARE(sample->width, 1170);
    QCOMPARE(sample->height, 2532);
    QCOMPARE(sample->ptsMs, 0xFFFFFFFFFFull);
    QCOMPARE(sample->header, (VideoSampleHeader{1'700'000'000'009ull, 9, 1}));
    QCOMPARE(sample->annexB, payload.mid(16));
    QCOMPARE(sample->payload(), payload); // the caller's copy is left whole
}

// The tests need no GUI, and the .moc include is required because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestLoopbackParser)
#include "tst_loopbackparser.moc"
