/*
 * Checks the loopback wire format from both ends: encoder controls packed into the 32-byte packet
 * header, header decoding and its rejections, video sample headers and packets, port text parsing
 * and the big-endian readers. Each check encodes through the real types and decodes the result, so
 * a layout change on one side alone fails. An encoder control travels only in the header: its
 * fields are clamped and packed into the timestamp word, with no payload. Slots run in declaration
 * order, and only the port-cache check installs an information dictionary, which it removes again
 * at its end.
 */
#include <InfoDictionary.h>
#include <Loopback.h>

#include <QTest>

namespace {

// Drops the spaces first, so byte tables can be written in readable groups of one byte each.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Sets every field from positional arguments, so each table row states a whole control in one
// call.
EncoderControl control(int fps, int kbps, bool keyNow, bool enabled, bool stop, int keyint,
                       BurstBoostSettings boost, bool headroom, RateGovernorSettings rate)
{
    EncoderControl c;
    c.fps = fps;
    c.bitrateKbps = kbps;
    c.keyframeNow = keyNow;
    c.enabled = enabled;
    c.stop = stop;
    c.keyframeInterval = keyint;
    c.boost = boost;
    c.boostHeadroom = headroom;
    c.rate = rate;
    return c;
}

// Every multi-byte field holds a different byte at each position, so a swapped or shifted read
// shows up as a wrong value rather than passing by chance.
QByteArray validHeaderBytes()
{
    PacketHeader h;
    h.kind = PacketKind::encoderControl;
    h.regionId = 0x01020304;
    h.width = 1920;
    h.height = 1080;
    h.timestampMs = 0x0102030405060708ull;
    h.payloadLength = 77;
    return h.encoded();
}

} // namespace

class TestLoopbackProtocol final : public QObject
{
    Q_OBJECT

private slots:
    void controlPacksToBytes_data();
    void controlPacksToBytes();
    void controlClampsEachField_data();
    void controlClampsEachField();
    void headerDecodes_data();
    void headerDecodes();
    void headerRoundTripsEveryKind();
    void sampleHeaderDecodes();
    void samplePacketCarriesItsFields();
    void portParses_data();
    void portParses();
    void portIsReadOnceFromTheBuildSetting();
    void bigEndianReaders();
};

void TestLoopbackProtocol::controlPacksToBytes_data()
{
    QTest::addColumn<EncoderControl>("control");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("stop control")
        << EncoderControl::stopControl()
        << hex("44 53 4B 32 0A 00 00 00 00 64 00 00 00 00 00 08 05 DC 0F A0 00 00 78 7D 1F 40 64 "
               "04 00 00 00 00");
    QTest::newRow("run control")
        << control(12, 2500, false, true, false, 24, {250, 3000, 150, 20}, false,
                   {2000, 800, 15050})
        << hex("44 53 4B 32 0A 00 00 00 00 96 00 18 00 07 D0 0C 03 20 09 C4 00 00 A0 96 2E E0 FA "
               "02 00 00 00 00");
    QTest::newRow("everything out of range")
        << control(45, 20000, true, true, false, 700, {50, 100, 2000, 150}, true,
                   {20000, 100, 1000})
        << hex("44 53 4B 32 0A 00 00 00 00 14 02 58 00 2E E0 1E 01 F4 2E E0 00 03 23 E8 03 E8 64 "
               "0B 00 00 00 00");
}

void TestLoopbackProtocol::controlPacksToBytes()
{
    QFETCH(EncoderControl, control);
    QFETCH(QByteArray, bytes);
    // Compares spaced hex text, so a mismatch shows which byte differs.
    QCOMPARE(control.header().encoded().toHex(' '), bytes.toHex(' '));
    // A control is carried by the header alone and never has a payload.
    QCOMPARE(control.header().payloadLength, 0u);
}

void TestLoopbackProtocol::controlClampsEachField_data()
{
    // Each row changes one field of the stop control and names what the extension reads back.
    using Edit = std::function<void(EncoderControl &)>;
    using Read = std::function<int(const EncoderControl &)>;
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Read>("read");
    QTest::addColumn<int>("packed");
    const Read fps = [](const EncoderControl &c) { return c.fps; };
    const Read keyint = [](const EncoderControl &c) { return c.keyframeInterval; };
    // The window travels in 100 ms units, so the read-back is compared in those units: 2050 and
    // 1000 both come back as 20, and 70000 as 600.
    const Read window = [](const EncoderControl &c) { return c.rate.windowMs / 100; };
    const Read target = [](const EncoderControl &c) { return c.rate.targetKbps; };
    const Read kbps = [](const EncoderControl &c) { return c.bitrateKbps; };
    const Read minKbps = [](const EncoderControl &c) { return c.rate.minBitrateKbps; };
    const Read starved = [](const EncoderControl &c) { return c.boost.starvedKeyPercent; };
    const Read percent = [](const EncoderControl &c) { return c.boost.percent; };
    const Read duration = [](const EncoderControl &c) { return c.boost.durationMs; };
    const Read trigger = [](const EncoderControl &c) { return c.boost.triggerPercent; };
    QTest::newRow("fps 0") << Edit([](EncoderControl &c) { c.fps = 0; }) << fps << 1;
    QTest::newRow("fps 45") << Edit([](EncoderControl &c) { c.fps = 45; }) << fps << 30;
    // 2^32 + 10 would read as 10 if the value were cut to 32 bits before clamping; the clamp on
    // the full value gives the upper bound 30.
    QTest::newRow("fps beyond 32 bits") << Edit([](EncoderControl &c) { c.fps = (qint64(1) << 32) + 10; }) << fps << 30;
    // Likewise 2^32 + 600 would pass as 600 if truncated; clamped whole it becomes 12000.
    QTest::newRow("bit rate beyond 32 bits")
        << Edit([](EncoderControl &c) { c.bitrateKbps = (qint64(1) << 32) + 600; }) << kbps << 12000;
    QTest::newRow("keyint -5") << Edit([](EncoderControl &c) { c.keyframeInterval = -5; })
                               << keyint << 0;
    QTest::newRow("keyint 700") << Edit([](EncoderControl &c) { c.keyframeInterval = 700; })
                                << keyint << 600;
    QTest::newRow("window 2050") << Edit([](EncoderControl &c) { c.rate.windowMs = 2050; })
                                 << window << 20;
    QTest::newRow("window 1000") << Edit([](EncoderControl &c) { c.rate.windowMs = 1000; })
                                 << window << 20;
    QTest::newRow("window 70000") << Edit([](EncoderControl &c) { c.rate.windowMs = 70000; })
                                  << window << 600;
    QTest::newRow("target 0") << Edit([](EncoderControl &c) { c.rate.targetKbps = 0; })
                              << target << 0;
    QTest::newRow("target 20000") << Edit([](EncoderControl &c) { c.rate.targetKbps = 20000; })
                                  << target << 12000;
    QTest::newRow("target -1") << Edit([](EncoderControl &c) { c.rate.targetKbps = -1; })
                               << target << 0;
    QTest::newRow("kbps 100") << Edit([](EncoderControl &c) { c.bitrateKbps = 100; }) << kbps
                              << 500;
    QTest::newRow("kbps 65535") << Edit([](EncoderControl &c) { c.bitrateKbps = 65535; }) << kbps
                                << 12000;
    QTest::newRow("min kbps -7")
        << Edit([](EncoderControl &c) { c.rate.minBitrateKbps = -7; }) << minKbps << 500;
    QTest::newRow("starved -1") << Edit([](EncoderControl &c) { c.boost.starvedKeyPercent = -1; })
                                << starved << 0;
    QTest::newRow("starved 150")
        << Edit([](EncoderControl &c) { c.boost.starvedKeyPercent = 150; }) << starved << 100;
    QTest::newRow("percent 50") << Edit([](EncoderControl &c) { c.boost.percent = 50; })
                                << percent << 100;
    QTest::newRow("percent 9999") << Edit([](EncoderControl &c) { c.boost.percent = 9999; })
                                  << percent << 500;
    QTest::newRow("duration 100") << Edit([](EncoderControl &c) { c.boost.durationMs = 100; })
                                  << duration << 250;
    QTest::newRow("duration max int")
        << Edit([](EncoderControl &c) { c.boost.durationMs = std::numeric_limits<int>::max(); })
        << duration << 10000;
    QTest::newRow("trigger 2000")
        << Edit([](EncoderControl &c) { c.boost.triggerPercent = 2000; }) << trigger << 1000;
    QTest::newRow("trigger min int")
        << Edit([](EncoderControl &c) { c.boost.triggerPercent = std::numeric_limits<int>::min(); })
        << trigger << 50;
}

void TestLoopbackProtocol::controlClampsEachField()
{
    QFETCH(std::function<void(EncoderControl &)>, edit);
    QFETCH(std::function<int(const EncoderControl &)>, read);
    QFETCH(int, packed);
    // Starts from the stop control so that each row differs from a known base in only the edited
    // field.
    EncoderControl changed = EncoderControl::stopControl();
    edit(changed);
    const PacketHeader header = changed.header();
    const std::optional<EncoderControl> back
        = EncoderControl::fromHeader(*PacketHeader::decode(header.encoded()));
    QVERIFY(back);
    QCOMPARE(read(*back), packed);
    // A clamp of one field leaves every other field as it was.
    EncoderControl others = *back;
    // Reapplying the raw edit puts the clamped field back to its unclamped value; what remains
    // must then match the base with the same edit, field for field.
    edit(others);
    EncoderControl expected = EncoderControl::stopControl();
    edit(expected);
    QCOMPARE(others, expected);
    // Bits outside the packed fields stay 0.
    QCOMPARE(header.timestampMs & ~(0xFull | 0x1FFull << 8 | 0x3FFFull << 18 | 0x3FFull << 32
                                    | 0x7Full << 43),
             0ull);
}

void TestLoopbackProtocol::headerDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    const QByteArray valid = validHeaderBytes();
    QTest::newRow("32 bytes") << valid << true;
    // One byte short of the 32-byte header must be refused.
    QTest::newRow("31 bytes") << valid.left(31) << false;
    // Bytes after the header are ignored, since payload follows there in a real packet.
    QTest::newRow("33 bytes") << valid + 'x' << true;
    QTest::newRow("empty") << QByteArray() << false;
    QByteArray kind11 = valid;
    // Byte 4 holds the kind; only 0 to 10 are known.
    kind11[4] = 11;
    QTest::newRow("kind 11") << kind11 << false;
    QByteArray kind255 = valid;
    kind255[4] = char(255);
    QTest::newRow("kind 255") << kind255 << false;
    QByteArray reserved = valid;
    // Bytes 5 to 7 are reserved and not checked on decode.
    reserved[5] = 1;
    reserved[6] = char(0xFF);
    reserved[7] = 0x7F;
    QTest::newRow("reserved bytes set") << reserved << true;
    QByteArray reversed = valid;
    // The magic is compared byte for byte in order, so reversing bytes 0 to 3 fails.
    std::reverse(reversed.begin(), reversed.begin() + 4);
    QTest::newRow("magic reversed") << reversed << false;
    QByteArray lowercase = valid;
    // The magic comparison is case-sensitive.
    lowercase[1] = 's';
    QTest::newRow("magic DsK2") << lowercase << false;
}

void TestLoopbackProtocol::headerDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    const std::optional<PacketHeader> header = PacketHeader::decode(bytes);
    QCOMPARE(bool(header), decodes);
    // A refused header has no fields to check.
    if (!header)
        return;
    QCOMPARE(header->kind, PacketKind::encoderControl);
    QCOMPARE(header->regionId, 0x01020304u);
    QCOMPARE(header->width, 1920u);
    QCOMPARE(header->height, 1080u);
    QCOMPARE(header->timestampMs, 0x0102030405060708ull);
    QCOMPARE(header->payloadLength, 77u);
}

void TestLoopbackProtocol::headerRoundTripsEveryKind()
{
    for (int raw = 0; raw <= 255; ++raw) {
        const std::optional<PacketKind> kind = packetKindFromRaw(quint8(raw));
        // Exactly the raw values 0 to 10 name a kind; 11 through 255 give none.
        QCOMPARE(bool(kind), raw <= 10);
        if (!kind)
            continue;
        PacketHeader h;
        h.kind = *kind;
        h.regionId = 0xFFFFFFFF;
        // All-ones values show that no field overflows into its neighbour when encoded.
        h.timestampMs = ~0ull;
        h.payloadLength = 0;
        const QByteArray bytes = h.encoded();
        QCOMPARE(bytes.size(), 32);
        // The first eight bytes are the magic, the kind byte and three zero reserved bytes.
        QCOMPARE(bytes.left(8), QByteArray("DSK2") + char(raw) + QByteArray(3, '\0'));
        QCOMPARE(PacketHeader::decode(bytes), h);
    }
}

void TestLoopbackProtocol::sampleHeaderDecodes()
{
    // Each byte of the values differs, so the 16-byte encoding below fixes the field order and
    // big-endian layout.
    const VideoSampleHeader h{0x0000018C0A0B0C0Dull, 0xDEADBEEF, 3};
    const QByteArray bytes = h.encoded();
    QCOMPARE(bytes.toHex(' '), QByteArray("00 00 01 8c 0a 0b 0c 0d de ad be ef 00 00 00 03"));
    QCOMPARE(VideoSampleHeader::decode(bytes), h);
    // Trailing Annex B bytes after the 16-byte sample header are ignored.
    QCOMPARE(VideoSampleHeader::decode(bytes + "annexb"), h);
    // Fifteen bytes are too few to decode.
    QVERIFY(!VideoSampleHeader::decode(bytes.left(15)));
    QVERIFY(h.isKeyframe());
    // Flags 3 count as a keyframe and flags 2 do not.
    QVERIFY(!(VideoSampleHeader{0, 0, 2}.isKeyframe()));
}

void TestLoopbackProtocol::samplePacketCarriesItsFields()
{
    const LoopbackVideoSample sample{1280, 720, 123456, {42, 7, 1}, QByteArray("\0\0\0\1\x65", 5)};
    const QByteArray packet = sample.packet();
    const std::optional<PacketHeader> header = PacketHeader::decode(packet);
    QVERIFY(header);
    QCOMPARE(header->kind, PacketKind::videoSample);
    QCOMPARE(header->width, 1280u);
    QCOMPARE(header->height, 720u);
    QCOMPARE(header->timestampMs, 123456ull);
    // The payload is the 16-byte sample header plus the 5 Annex B bytes, so 21.
    QCOMPARE(header->payloadLength, 21u);
    QCOMPARE(packet.size(), 32 + 21);
    // The sample header starts right after the 32-byte packet header, and the Annex B data after
    // it at 48.
    QCOMPARE(VideoSampleHeader::decode(packet.mid(32)), sample.header);
    QCOMPARE(packet.mid(48), sample.annexB);
}

void TestLoopbackProtocol::portParses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    // Accepts decimal digits with an optional plus sign and any number of leading zeros, in the
    // range 1 to 65535.
    QTest::newRow("default") << "47010" << 47010;
    QTest::newRow("plus sign") << "+80" << 80;
    QTest::newRow("leading zeros") << "00080" << 80;
    QTest::newRow("more leading zeros than digits") << "0000047010" << 47010;
    QTest::newRow("zeros only") << "000000" << -1;
    // Range is judged on the value, not the text length: leading zeros do not hide 65536.
    QTest::newRow("too big behind zeros") << "0000065536" << -1;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("max") << "65535" << 65535;
    QTest::newRow("zero") << "0" << -1;
    QTest::newRow("too big") << "65536" << -1;
    // 2^32 + 1 is refused rather than wrapping around to 1.
    QTest::newRow("far too big") << "4294967297" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blank") << " 47010" << -1;
    QTest::newRow("trailing text") << "47010x" << -1;
    QTest::newRow("hex") << "0xB7A2" << -1;
    QTest::newRow("sign only") << "+" << -1;
    // Only ASCII digits count; other Unicode digits are refused.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٤٧٠١٠") << -1;
}

void TestLoopbackProtocol::portParses()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<quint16> parsed = Loopback::parsePort(text);
    // A refused text is written as -1 so the optional can sit in an int column.
    QCOMPARE(parsed ? int(*parsed) : -1, port);
}

void TestLoopbackProtocol::portIsReadOnceFromTheBuildSetting()
{
    InfoDictionary::setMainForTesting(
        InfoDictionary::fromStrings({{QStringLiteral("TavrinLoopbackPort"), QStringLiteral("47123")}}));
    // The first call reads the dictionary and keeps the result for the rest of the process.
    QCOMPARE(Loopback::port(), std::optional<quint16>(47123));
    InfoDictionary::setMainForTesting(
        InfoDictionary::fromStrings({{QStringLiteral("TavrinLoopbackPort"), QStringLiteral("1")}}));
    // A later dictionary change is not seen: the port read first stays.
    QCOMPARE(Loopback::port(), std::optional<quint16>(47123));
    // Removes the test dictionary so later code sees none, though the cached port stays.
    InfoDictionary::setMainForTesting(std::nullopt);
}

void TestLoopbackProtocol::bigEndianReaders()
{
    const QByteArray bytes = QByteArray::fromHex("ff0102030405060708ff");
    // The leading 0xFF guard byte shows that offset 1 skips it and that reads stay within their
    // four or eight bytes.
    QCOMPARE(Loopback::readBE32(bytes, 1), 0x01020304u);
    QCOMPARE(Loopback::readBE64(bytes, 1), 0x0102030405060708ull);
    // Offsets count from the start of the view, which may be a slice of a larger buffer.
    QCOMPARE(Loopback::readBE32(QByteArrayView(bytes).sliced(5), 0), 0x05060708u);
}

// Runs the slots without a GUI application, since nothing here needs one.
QTEST_GUILESS_MAIN(TestLoopbackProtocol)
#include "tst_loopbackprotocol.moc"
