/*
 * Checks InfoDictionary, which parses property-list XML into a map of values, gives text through
 * string(), writes XML and files, and supplies a process-wide main dictionary. Parsing is all or
 * nothing: malformed or over-deep input yields an empty dictionary, never a partial one. Values
 * survive a write and re-read with their types, and string() answers only for string entries, so a
 * present number still reads as no text. The last two cases read plists produced by the build, and
 * the BUILD_* and WRITTEN_PLIST macros supply their expected contents.
 */
#include "InfoDictionary.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

class TestInfoDictionary final : public QObject
{
    Q_OBJECT

private slots:
    void readsValues_data();
    void readsValues();
    void malformedIsEmpty_data();
    void malformedIsEmpty();
    void xmlRoundTrip();
    void writtenFileIsMain();
    void buildPlistIsBesideExecutable();
    void buildFunctionOmitsAndEscapes();
};

// Wraps dict entries in a full plist document with declaration, doctype and root, so each case
// supplies only keys and values.
static QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + body + "\n</dict>\n</plist>\n";
}

void TestInfoDictionary::readsValues_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << QByteArray("<key>K</key><string>YES</string>") << true << "YES";
    QTest::newRow("empty string") << QByteArray("<key>K</key><string></string>") << true << "";
    // A self-closed string reads as empty text, the same as an empty pair of tags.
    QTest::newRow("self-closed string") << QByteArray("<key>K</key><string/>") << true << "";
    // Whitespace inside a string, the newline included, is kept as written, not trimmed.
    QTest::newRow("blanks kept") << QByteArray("<key>K</key><string>  a b \n</string>") << true << "  a b \n";
    // Named and numeric character references are decoded, in both hexadecimal and decimal form.
    QTest::newRow("entities") << QByteArray("<key>K</key><string>&amp;&lt;&gt;&quot;&apos;&#x4E2D;&#65;</string>")
                              << true << QString::fromUtf8("&<>\"'中A");
    QTest::newRow("CDATA") << QByteArray("<key>K</key><string><![CDATA[a<b]]></string>") << true << "a<b";
    QTest::newRow("utf-8") << QByteArray("<key>K</key><string>德州扑克</string>") << true
                           << QString::fromUtf8("德州扑克");
    // From here on the key is present but not text, so contains() is true while string() is empty.
    QTest::newRow("integer") << QByteArray("<key>K</key><integer>47010</integer>") << false << "";
    QTest::newRow("real") << QByteArray("<key>K</key><real>1.5</real>") << false << "";
    QTest::newRow("true") << QByteArray("<key>K</key><true/>") << false << "";
    QTest::newRow("date") << QByteArray("<key>K</key><date>2024-01-02T03:04:05Z</date>") << false << "";
    QTest::newRow("data") << QByteArray("<key>K</key><data>AAEC</data>") << false << "";
    QTest::newRow("array of strings") << QByteArray("<key>K</key><array><string>a</string></array>") << false << "";
    // 200 levels of empty arrays are still accepted, unlike the 100000 levels among the malformed
    // cases.
    QTest::newRow("arrays nested 200 deep")
        << QByteArray("<key>K</key>" + QByteArray("<array>").repeated(200) + QByteArray("</array>").repeated(200))
        << false << "";
    QTest::newRow("nested dict") << QByteArray("<key>K</key><dict><key>K</key><string>inner</string></dict>")
                                 << false << "";
}

void TestInfoDictionary::readsValues()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, isText);
    QFETCH(QString, text);

    // Other comes first, so every case also checks that the entry under test leaves a sibling key
    // intact.
    const auto dict = InfoDictionary::fromXml(plist("<key>Other</key><string>x</string>\n" + entry));
    QCOMPARE(dict.string("Other"), std::optional<QString>("x"));
    QVERIFY(dict.contains("K"));
    QCOMPARE(dict.string("K").has_value(), isText);
    if (isText)
        QCOMPARE(*dict.string("K"), text);
    // An absent key also gives an empty optional, the same as a non-text one.
    QVERIFY(!dict.string("Missing"));
}

void TestInfoDictionary::malformedIsEmpty_data()
{
    QTest::addColumn<QByteArray>("xml");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not xml") << QByteArray("TavrinBrand=vex");
    // Keeps only the first 120 bytes, so the document ends before its elements are closed.
    QTest::newRow("truncated") << plist("<key>A</key><string>x</string>").left(120);
    QTest::newRow("unclosed string") << plist("<key>A</key><string>x");
    QTest::newRow("key without value") << plist("<key>A</key>");
    QTest::newRow("value without key") << plist("<string>x</string>");
    QTest::newRow("unknown element") << plist("<key>A</key><thing>x</thing>");
    // A valid A comes before the bad integer, yet the result must still be empty: one error
    // discards everything.
    QTest::newRow("bad integer") << plist("<key>A</key><string>x</string><key>B</key><integer>4x</integer>");
    QTest::newRow("undefined entity") << plist("<key>A</key><string>&nope;</string>");
    QTest::newRow("top-level array") << QByteArray("<plist version=\"1.0\"><array><string>x</string></array></plist>");
    // Anything after the closing root, whether a second root or stray text, invalidates the whole
    // document.
    QTest::newRow("second root") << plist("<key>A</key><string>x</string>") + "<plist/>";
    QTest::newRow("text after dict") << plist("<key>A</key><string>x</string>") + "junk";
    QTest::newRow("arrays nested too deep")
        << plist("<key>A</key>" + QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000));
    QTest::newRow("dictionaries nested too deep")
        << plist("<key>A</key>" + QByteArray("<dict><key>k</key>").repeated(300) + "<true/>"
                 + QByteArray("</dict>").repeated(300));
    // Expanded, each entity is ten of the one before: 20 characters for a, 200,000 for e and
    // 2,000,000 for the string, and the result must still be empty.
    QTest::newRow("entity bomb") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<plist><dict><key>A</key><string>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</string></dict></plist>");
}

void TestInfoDictionary::malformedIsEmpty()
{
    QFETCH(QByteArray, xml);
    const auto dict = InfoDictionary::fromXml(xml);
    // On failure the message lists the keys that were wrongly read.
    QVERIFY2(dict.values().isEmpty(), qPrintable(QStringList(dict.values().keys()).join(',')));
}

void TestInfoDictionary::xmlRoundTrip()
{
    // One value of each kind the writer handles, including an empty string, nested lists and maps,
    // bytes with 0x00 and 0xff, and a key with slashes and a colon.
    const QVariantMap values {
        {"Text", QString::fromUtf8("a & b <c> \"d\" 'e' 中 \t")},
        {"Empty", QString()},
        {"Number", qint64(-47010)},
        {"Real", 0.1},
        {"Flag", true},
        {"Off", false},
        {"When", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {"Bytes", QByteArray("\x00\x01\xff", 3)},
        {"List", QVariantList {QString("x"), qint64(2), QVariantList {}}},
        {"Map", QVariantMap {{"k//:", QString("v")}}},
    };
    const auto written = InfoDictionary::fromValues(values);
    const auto read = InfoDictionary::fromXml(written.toXml());
    // Comparing the whole map checks types as well as values, so a number or date read back as
    // text would fail.
    QCOMPARE(read.values(), values);
    QCOMPARE(read.string("Text"), values.value("Text").toString());
    QVERIFY(!read.string("Number"));
}

void TestInfoDictionary::writtenFileIsMain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Info.plist");
    QVERIFY(InfoDictionary::fromStrings({{"TavrinBrand", "vex"}}).writeFile(path));
    QCOMPARE(InfoDictionary::fromFile(path).string("TavrinBrand"), std::optional<QString>("vex"));
    // A missing file reads as an empty dictionary.
    QVERIFY(InfoDictionary::fromFile(dir.filePath("missing.plist")).values().isEmpty());

    // main() returns a reference, which the test keeps across the replacement to check that it
    // stays usable.
    const InfoDictionary &before = InfoDictionary::main();
    InfoDictionary::setMainForTesting(InfoDictionary::fromFile(path));
    QCOMPARE(InfoDictionary::main().string("TavrinBrand"), std::optional<QString>("vex"));
    QVERIFY(!before.values().isEmpty()); // an earlier reference stays usable
    // nullopt removes the override, and main() then equals the dictionary referenced before.
    InfoDictionary::setMainForTesting(std::nullopt);
    QCOMPARE(InfoDictionary::main(), before);
}

void TestInfoDictionary::buildPlistIsBesideExecutable()
{
    const auto &info = InfoDictionary::main();
    QCOMPARE(InfoDictionary::mainPath(), QCoreApplication::applicationDirPath() + "/Info.plist");
    QCOMPARE(info.string("CFBundleIdentifier"), std::optional<QString>(BUILD_BUNDLE_ID));
    QCOMPARE(info.string("CFBundleShortVersionString"), std::optional<QString>(BUILD_VERSION));
    const QString ready = BUILD_ENVIRONMENT_READY;
    // The build passes "<absent>" when this key should be left out of the plist, so its presence
    // must match.
    QCOMPARE(info.string("TavrinEnvironmentReady").has_value(), ready != "<absent>");
    for (const char *key : {"CFBundleVersion", "CFBundleDisplayName", "TavrinLoopbackPort", "TavrinAppGroupID",
                            "BroadcastExtensionID", "TavrinBrand", "TavrinEnvironment"})
        QVERIFY2(info.contains(key), key);
}

void TestInfoDictionary::buildFunctionOmitsAndEscapes()
{
    // WRITTEN_PLIST is a plist written by the build for this test, with one key left out, special
    // characters escaped and an extra key added.
    const auto info = InfoDictionary::fromFile(WRITTEN_PLIST);
    QVERIFY(!info.values().isEmpty());
    QVERIFY(!info.contains("TavrinEnvironmentReady"));
    // The text must read back exactly, with ampersand, angle brackets and both quote kinds
    // unescaped and @VAR@ kept as literal text.
    QCOMPARE(info.string("TavrinSupportHost"),
             std::optional<QString>("Tom & Jerry <support> \"quoted\" 'single' @VAR@"));
    QCOMPARE(info.string("TavrinExtraKey"), std::optional<QString>("extra"));
    QCOMPARE(info.string("CFBundleIdentifier"), std::optional<QString>(BUILD_BUNDLE_ID));
}

QTEST_GUILESS_MAIN(TestInfoDictionary)
#include "tst_infodictionary.moc"
