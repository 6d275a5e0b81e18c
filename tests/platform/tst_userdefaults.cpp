/*
 * Tests UserDefaults, a key-value store kept in a JSON file: how stored values coerce on typed
 * reads, which values round-trip and which are refused, how stores of one file see each other's
 * writes, and how damaged, empty, unwritable or misplaced files are handled. It also checks file
 * modes and that problems are reported once through a process-wide report. Each case gets a fresh
 * temporary folder from init(), and path() names files in it. FileSizeLimit makes writes fail as
 * on a full disk. Problem reports are shared by the whole process, so those cases first clear what
 * earlier cases left waiting.
 */
#include "UserDefaults.h"

#include <FileMode.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

class TestUserDefaults final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void coercions_data();
    void coercions();
    void valuesRoundTripThroughTheFile_data();
    void valuesRoundTripThroughTheFile();
    void unsupportedValuesAreRefused_data();
    void unsupportedValuesAreRefused();
    void keysAreVerbatim();
    void changesOfAnotherWriterAreSeen();
    void sameSizeRewriteWithinOneTimestampIsSeen();
    void unreadableFileIsMovedAside_data();
    void unreadableFileIsMovedAside();
    void emptyFileIsAnEmptySuite();
    void suiteNames_data();
    void suiteNames();
    void failedWriteKeepsTheFile();
    void failedWriteToMissingFolder();
    void fileIsTheOwnersAlone();
    void concurrentWriters();
    void readerNeverSeesAHalfWrittenFile();
    void problemsAreToldOncePerFile_data();
    void problemsAreToldOncePerFile();
    void problemsMetBeforeTheReportWaitForIt();

private:
    QString path(const QString &name = "defaults.json") const { return m_dir->filePath(name); }
    // Returns an empty array when the file cannot be opened, so a missing file and an empty one
    // read the same.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed QVERIFY here returns only from this helper, and the calling case goes on.
    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Held by pointer so init() can replace it for each case; replacing it deletes the previous
    // folder and its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserDefaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUserDefaults::coercions_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");
    QTest::addColumn<double>("asDouble");
    // An invalid QVariant means string() must return no value at all.
    QTest::addColumn<QVariant>("asString"); // invalid: none

    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << QVariant();
    QTest::newRow("true") << QVariant(true) << true << qint64(1) << 1.0 << QVariant("1");
    QTest::newRow("false") << QVariant(false) << false << qint64(0) << 0.0 << QVariant("0");
    QTest::newRow("12") << QVariant(12) << true << qint64(12) << 12.0 << QVariant("12");
    QTest::newRow("0") << QVariant(0) << false << qint64(0) << 0.0 << QVariant("0");
    // qint64's maximum rounds up to 2^63 as a double.
    QTest::newRow("max integer") << QVariant(max) << true << max << double(max) << QVariant("9223372036854775807");
    // Doubles are cut toward zero for integer(): 3.9 gives 3 and -3.9 gives -3.
    QTest::newRow("3.9") << QVariant(3.9) << true << qint64(3) << 3.9 << QVariant("3.9");
    QTest::newRow("-3.9") << QVariant(-3.9) << true << qint64(-3) << -3.9 << QVariant("-3.9");
    QTest::newRow("0.5") << QVariant(0.5) << true << qint64(0) << 0.5 << QVariant("0.5");
    QTest::newRow("3.0") << QVariant(3.0) << true << qint64(3) << 3.0 << QVariant("3");
    // Doubles outside qint64's range clamp to its maximum or minimum instead of overflowing.
    QTest::newRow("1e300") << QVariant(1e300) << true << max << 1e300 << QVariant("1e+300");
    QTest::newRow("-1e300") << QVariant(-1e300) << true << min << -1e300 << QVariant("-1e+300");
    QTest::newRow("2^63") << QVariant(9223372036854775808.0) << true << max << 9223372036854775808.0
                          << QVariant("9223372036854776000");
    // The words YES, yes and true read as true for boolValue, while integer() and doubleValue()
    // give 0, so the boolean reading of text is separate from the numeric one.
    QTest::newRow("text YES") << QVariant("YES") << true << qint64(0) << 0.0 << QVariant("YES");
    QTest::newRow("text yes") << QVariant("yes") << true << qint64(0) << 0.0 << QVariant("yes");
    QTest::newRow("text true") << QVariant("true") << true << qint64(0) << 0.0 << QVariant("true");
    QTest::newRow("text 1") << QVariant("1") << true << qint64(1) << 1.0 << QVariant("1");
    QTest::newRow("text NO") << QVariant("NO") << false << qint64(0) << 0.0 << QVariant("NO");
    QTest::newRow("text false") << QVariant("false") << false << qint64(0) << 0.0 << QVariant("false");
    QTest::newRow("text 0") << QVariant("0") << false << qint64(0) << 0.0 << QVariant("0");
    // "00" is false and "007" is true, yet ".5" is false although its double is 0.5: the boolean
    // follows the leading integer, not the double.
    QTest::newRow("text 00") << QVariant("00") << false << qint64(0) << 0.0 << QVariant("00");
    QTest::newRow("empty text") << QVariant("") << false << qint64(0) << 0.0 << QVariant("");
    QTest::newRow("text 007") << QVariant("007") << true << qint64(7) << 7.0 << QVariant("007");
    QTest::newRow("text 12") << QVariant("12") << true << qint64(12) << 12.0 << QVariant("12");
    // Leading blanks are skipped and text after the number is ignored: "  12abc" gives 12.
    QTest::newRow("text with blanks and tail") << QVariant("  12abc") << true << qint64(12) << 12.0
                                               << QVariant("  12abc");
    QTest::newRow("text -5") << QVariant("-5") << true << qint64(-5) << -5.0 << QVariant("-5");
    QTest::newRow("text +5") << QVariant("+5") << true << qint64(5) << 5.0 << QVariant("+5");
    QTest::newRow("text 3.9") << QVariant("3.9") << true << qint64(3) << 3.9 << QVariant("3.9");
    QTest::newRow("text .5") << QVariant(".5") << false << qint64(0) << 0.5 << QVariant(".5");
    // integer() stops at the 'e', giving 1, while doubleValue() reads the exponent and gives 1000;
    // "2e", with no exponent digits, gives 2 for both.
    QTest::newRow("text 1e3") << QVariant("1e3") << true << qint64(1) << 1000.0 << QVariant("1e3");
    QTest::newRow("text 2e") << QVariant("2e") << true << qint64(2) << 2.0 << QVariant("2e");
    // Integer text beyond qint64 clamps the same way doubles do.
    QTest::newRow("text too big") << QVariant("99999999999999999999") << true << max << 1e20
                                  << QVariant("99999999999999999999");
    QTest::newRow("text too small") << QVariant("-99999999999999999999") << true << min << -1e20
                                    << QVariant("-99999999999999999999");
    QTest::newRow("text minimum") << QVariant("-9223372036854775808") << true << min << double(min)
                                  << QVariant("-9223372036854775808");
    // The double overflows to infinity while the integer is still the leading 1.
    QTest::newRow("text 1e999") << QVariant("1e999") << true << qint64(1) << inf << QVariant("1e999");
    QTest::newRow("text abc") << QVariant("abc") << false << qint64(0) << 0.0 << QVariant("abc");
    // A comma is not a decimal separator: "3,5" reads as 3.
    QTest::newRow("text comma decimal") << QVariant("3,5") << true << qint64(3) << 3.0 << QVariant("3,5");
    // Arrays and dictionaries read as false and 0, and have no string form.
    QTest::newRow("array") << QVariant(QVariantList {1, 2}) << false << qint64(0) << 0.0 << QVariant();
    QTest::newRow("dictionary") << QVariant(QVariantMap {{"a", 1}}) << false << qint64(0) << 0.0 << QVariant();
}

void TestUserDefaults::coercions()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QFETCH(double, asDouble);
    QFETCH(QVariant, asString);

    UserDefaults defaults(path());
    if (stored.isValid())
        QVERIFY(defaults.set("k", stored));
    // Read through a second store, so the values come back from the file.
    const UserDefaults reread(path());
    // Both the store that wrote and a fresh store must agree, which checks the in-memory value and
    // the value reread from the file.
    for (const UserDefaults *d : std::initializer_list<const UserDefaults *> {&defaults, &reread}) {
        QCOMPARE(d->boolValue("k"), asBool);
        QCOMPARE(d->integer("k"), asInteger);
        QCOMPARE(d->doubleValue("k"), asDouble);
        const auto text = d->string("k");
        QCOMPARE(text.has_value(), asString.isValid());
        if (text)
            QCOMPARE(*text, asString.toString());
    }
}

void TestUserDefaults::valuesRoundTripThroughTheFile_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // Quotes, a backslash, a newline, a tab, a control character and a slash must all survive JSON
    // escaping.
    QTest::newRow("text") << QVariant(QString::fromUtf8("登录 \"q\" \\ \n\t\x01 /")) << QVariant();
    QTest::newRow("empty text") << QVariant(QString("")) << QVariant();
    // The lone surrogates next to a valid pair must come back unchanged.
    QTest::newRow("unpaired surrogates beside a pair")
        << QVariant(QString::fromUtf16(u"\xD800" u"a\xDC00\xD83D\xDE00\xDBFF"))
        << QVariant();
    QTest::newRow("true") << QVariant(true) << QVariant();
    // An invalid expected value means the value must come back as it was stored; the rows that
    // give one show how int, uint, float, string lists and hashes are widened.
    QTest::newRow("int becomes qint64") << QVariant(3) << QVariant(qint64(3));
    QTest::newRow("uint becomes qint64") << QVariant(3u) << QVariant(qint64(3));
    // 2^53 + 1 cannot be held exactly by a double, so it round-trips only if integers are written
    // and read as integer digits.
    QTest::newRow("beyond double precision") << QVariant(qint64(9007199254740993)) << QVariant();
    QTest::newRow("minimum integer") << QVariant(std::numeric_limits<qint64>::min()) << QVariant();
    QTest::newRow("3.0 stays double") << QVariant(3.0) << QVariant();
    // -0.0 compares equal to 0.0; its sign is checked separately below.
    QTest::newRow("-0.0 stays double") << QVariant(-0.0) << QVariant();
    QTest::newRow("0.1") << QVariant(0.1) << QVariant();
    QTest::newRow("1e300") << QVariant(1e300) << QVariant();
    // The smallest positive subnormal double.
    QTest::newRow("5e-324") << QVariant(5e-324) << QVariant();
    QTest::newRow("float becomes double") << QVariant(1.5f) << QVariant(1.5);
    QTest::newRow("string list becomes array")
        << QVariant(QStringList {"wpk", "aa"}) << QVariant(QVariantList {QString("wpk"), QString("aa")});
    QTest::newRow("nested") << QVariant(QVariantMap {
        {"at_ms", qint64(1700000000123)}, {"fps", 8.0}, {"on", false},
        {"list", QVariantList {qint64(1), 2.5, QString("x"), QVariantList {}, QVariantMap {}}}})
                            << QVariant();
    QTest::newRow("hash becomes dictionary") << QVariant(QVariantHash {{"a", QString("b")}})
                                             << QVariant(QVariantMap {{"a", QString("b")}});
}

void TestUserDefaults::valuesRoundTripThroughTheFile()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    if (!expected.isValid())
        expected = value;

    QVERIFY(UserDefaults(path()).set("k", value));
    const QVariant back = UserDefaults(path()).object("k");
    // QVariant equality can match numbers of different types, so the type id is compared first.
    QCOMPARE(back.typeId(), expected.typeId());
    QCOMPARE(back, expected);
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(std::signbit(back.toDouble()), std::signbit(expected.toDouble()));
    // The file must stay plain JSON so other programs can read it.
    QVERIFY(!QJsonDocument::fromJson(read(path())).isNull()); // plain JSON for other readers
}

void TestUserDefaults::unsupportedValuesAreRefused_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("NaN") << QVariant(std::nan(""));
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("bytes") << QVariant(QByteArray("x"));
    QTest::newRow("date") << QVariant(QDateTime::currentDateTime());
    // A NaN nested in a list refuses the whole value.
    QTest::newRow("NaN inside an array") << QVariant(QVariantList {1, std::nan("")});
}

void TestUserDefaults::unsupportedValuesAreRefused()
{
    QFETCH(QVariant, value);
    UserDefaults defaults(path());
    QVERIFY(defaults.set("k", "kept"));
    // A refused set changes neither the value in memory nor the value in the file.
    QVERIFY(!defaults.set("k", value));
    QCOMPARE(defaults.object("k"), QVariant("kept"));
    QCOMPARE(UserDefaults(path()).object("k"), QVariant("kept"));
}

void TestUserDefaults::keysAreVerbatim()
{
    // The keys include slashes, "://", an empty key, a quote, a backslash, a newline and non-ASCII
    // text; each must stay one key rather than be split into a path.
    const QStringList keys {"tavrin.openPlatforms.https://h:1", "a//b", "a/b", "://", "", "k\"\\\n",
                            QString::fromUtf8("键.名")};
    UserDefaults defaults(path());
    for (const QString &key : keys)
        QVERIFY(defaults.set(key, key + "!"));
    UserDefaults reread(path());
    QStringList stored = reread.keys();
    QStringList expected = keys;
    stored.sort();
    expected.sort();
    QCOMPARE(stored, expected);
    for (const QString &key : keys)
        QCOMPARE(reread.string(key), std::optional<QString>(key + "!"));
    const QJsonObject json = QJsonDocument::fromJson(read(path())).object();
    // The key is a single top-level member of the JSON object, not a nested one.
    QCOMPARE(json.value("tavrin.openPlatforms.https://h:1").toString(), "tavrin.openPlatforms.https://h:1!");

    // A removal through one store is seen by the other, and "a/b" is a different key from "a//b".
    QVERIFY(reread.remove("a//b"));
    QVERIFY(!defaults.contains("a//b"));
    QVERIFY(defaults.contains("a/b"));
}

void TestUserDefaults::changesOfAnotherWriterAreSeen()
{
    UserDefaults mine(path());
    UserDefaults theirs(path());
    QVERIFY(!mine.contains("k"));
    QVERIFY(theirs.set("k", "one"));
    // mine picks up the other store's write on its next read, without being told about it.
    QCOMPARE(mine.string("k"), std::optional<QString>("one"));
    QVERIFY(theirs.set("k", "two"));
    QCOMPARE(mine.string("k"), std::optional<QString>("two"));

    // A write merges into what the other writer stored since.
    QVERIFY(theirs.set("theirs", 1));
    // mine writes after theirs and must merge into the newer file, so the key that theirs stored
    // survives.
    QVERIFY(mine.set("mine", 2));
    const UserDefaults reread(path());
    QCOMPARE(reread.integer("theirs"), 1);
    QCOMPARE(reread.integer("mine"), 2);

    QVERIFY(theirs.remove("k"));
    QVERIFY(!mine.contains("k"));
    // Once the file is deleted, mine reads as empty.
    QVERIFY(QFile::remove(path()));
    QVERIFY(mine.keys().isEmpty());
}

void TestUserDefaults::sameSizeRewriteWithinOneTimestampIsSeen()
{
    // Another program rewrites the file in place with content of the same size, and the file
    // system gives it the same time stamp: only the content tells.
    UserDefaults mine(path());
    QVERIFY(mine.set("k", "aaaa"));
    QCOMPARE(mine.string("k"), std::optional<QString>("aaaa"));
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path()).constData(), &before) == 0);

    QByteArray content = read(path());
    // Both strings have four characters, so the file keeps its size.
    content.replace("aaaa", "bbbb");
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(content), content.size());
    }
    // The old access and modification times are put back, so size and time stamp match the state
    // that mine last saw.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0) == 0);

    // Only the content differs, and the new value must still be read.
    QCOMPARE(mine.string("k"), std::optional<QString>("bbbb"));
}

void TestUserDefaults::unreadableFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{not json");
    QTest::newRow("truncated") << QByteArray("{\"a\": 1");
    QTest::newRow("trailing text") << QByteArray("{\"a\": 1} x");
    QTest::newRow("array at top") << QByteArray("[1, 2]");
    QTest::newRow("text at top") << QByteArray("\"a\"");
    QTest::newRow("bad escape") << QByteArray("{\"a\\q\": 1}");
    QTest::newRow("raw control character") << QByteArray("{\"a\x01\": 1}");
    // Nesting this deep must count as unreadable like the other rows.
    QTest::newRow("too deep") << "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // The length is passed explicitly so the bytes after the first NUL are kept.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
}

void TestUserDefaults::unreadableFileIsMovedAside()
{
    QFETCH(QByteArray, content);
    write(path(), content);

    UserDefaults defaults(path());
    // Opening the store moves the bad file aside under a ".corrupt-" name with its bytes intact,
    // and the store starts empty.
    QVERIFY(defaults.keys().isEmpty());
    QVERIFY(!QFile::exists(path()));
    const QStringList aside = QDir(m_dir->path()).entryList({"defaults.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(read(m_dir->filePath(aside.first())), content);

    // A write after that makes a new file and leaves the moved-aside copy untouched.
    QVERIFY(defaults.set("k", true));
    QVERIFY(UserDefaults(path()).boolValue("k"));
    QCOMPARE(read(m_dir->filePath(aside.first())), content);

    // A second bad file is kept beside the first.
    write(path(), content);
    QVERIFY(!defaults.contains("k"));
    QCOMPARE(QDir(m_dir->path()).entryList({"defaults.json.corrupt-*"}).size(), 2);
}

void TestUserDefaults::emptyFileIsAnEmptySuite()
{
    // An empty file is not damaged: it stays in place and nothing is moved aside.
    write(path(), "");
    UserDefaults defaults(path());
    QVERIFY(defaults.keys().isEmpty());
    QVERIFY(QFile::exists(path()));
    QVERIFY(QDir(m_dir->path()).entryList({"*.corrupt-*"}).isEmpty());
}

void TestUserDefaults::suiteNames_data()
{
    // A name opens a suite only if it is a single non-empty path component that does not begin
    // with a dot, so no name can reach outside the suites folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("app group") << "group.com.tavrin.app" << true;
    QTest::newRow("plain") << "suite" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent path") << "../defaults" << false;
    QTest::newRow("hidden") << ".hidden" << false;
}

void TestUserDefaults::suiteNames()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The standard store is GenericConfigLocation, then Tavrin/defaults.json.
    QCOMPARE(UserDefaults::standard().filePath(), config + "/Tavrin/defaults.json");

    UserDefaults *suite = UserDefaults::suite(name);
    QCOMPARE(suite != nullptr, opens);
    if (!suite)
        return;
    // Suites live in a separate folder, as the name plus .json.
    QCOMPARE(suite->filePath(), config + "/Tavrin/suites/" + name + ".json");
    // The same name gives the same object, so suites are cached for the life of the process; the
    // key is removed at the end because the store outlives this row.
    QCOMPARE(UserDefaults::suite(name), suite);
    QVERIFY(suite->set("ext.status", QVariantMap {{"at_ms", qint64(1)}}));
    QVERIFY(!UserDefaults::standard().contains("ext.status"));
    QVERIFY(suite->remove("ext.status"));
}

// Writes beyond `bytes` fail as on a full disk while the guard lives.
class FileSizeLimit
{
public:
    // Saves the current limit and the SIGXFSZ handler, then ignores the signal, so a write past
    // the limit fails with an error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // it back without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

void TestUserDefaults::failedWriteKeepsTheFile()
{
    UserDefaults defaults(path());
    QVERIFY(defaults.set("k", "on disk"));
    const QByteArray before = read(path());
    {
        // 1000 characters cannot fit within 64 bytes, so this save must fail.
        FileSizeLimit full(64);
        QVERIFY(!defaults.set("big", QString(1000, u'x')));
    }
    // The file is byte for byte as it was before the failed save.
    QCOMPARE(read(path()), before);
    QCOMPARE(UserDefaults(path()).string("k"), std::optional<QString>("on disk"));
    QVERIFY(!UserDefaults(path()).contains("big"));
    // The value stays in memory after the failed save.
    QCOMPARE(defaults.string("big"), std::optional<QString>(QString(1000, u'x'))); // held in memory
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).contains("defaults.json"));
    // Only the defaults file is left in the folder, hidden files included, so a failed save leaves
    // nothing behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftovers
}

void TestUserDefaults::failedWriteToMissingFolder()
{
    // A file where the folder should be makes it impossible to create folders; the set fails, its
    // value is still read from memory, and the blocker is left untouched.
    write(path("blocker"), "a file where a folder should be");
    UserDefaults defaults(path("blocker/defaults.json"));
    QVERIFY(!defaults.set("k", 1));
    QCOMPARE(defaults.integer("k"), 1);
    QCOMPARE(read(path("blocker")), QByteArray("a file where a folder should be"));
}

// The file holds the account's address: its folders are made 0700 and it is written 0600,
// also over a file that was readable by others.
void TestUserDefaults::fileIsTheOwnersAlone()
{
    // Under umask 022 new folders would be 0755 and files 0644, so the modes checked here are set
    // by the store itself.
    const mode_t saved = ::umask(022);
    // Both missing folders, Tavrin and suites, are created on the first write.
    UserDefaults fresh(path("Tavrin/suites/group.json"));
    QVERIFY(fresh.set("k", 1));
    QCOMPARE(fileMode(path("Tavrin")), 0700u);
    QCOMPARE(fileMode(path("Tavrin/suites")), 0700u);
    QCOMPARE(fileMode(path("Tavrin/suites/group.json")), 0600u);

    write(path(), "{\"k\": 1}\n");
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0644) == 0);
    UserDefaults existing(path());
    QVERIFY(existing.set("k", 2));
    // Rewriting a file that was 0644 leaves it at 0600.
    QCOMPARE(fileMode(path()), 0600u);
    ::umask(saved);
}

// Four threads, two on each of two stores of one file, each write 25 distinct keys. All 100 must
// end in the file, so writes from different stores merge and one store can be used from several
// threads.
void TestUserDefaults::concurrentWriters()
{
    UserDefaults shared(path());
    UserDefaults other(path());
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // Odd t uses shared and even t uses other.
        UserDefaults *store = t % 2 ? &shared : &other;
        threads.emplace_back(QThread::create([store, t] {
            for (int i = 0; i < 25; ++i)
                store->set(QString("t%1.%2").arg(t).arg(i), i);
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(60'000));
    const UserDefaults reread(path());
    QCOMPARE(reread.keys().size(), 100);
    // The last key of thread 3 holds its last value, 24.
    QCOMPARE(reread.integer("t3.24"), 24);
}

void TestUserDefaults::readerNeverSeesAHalfWrittenFile()
{
    // Round i writes i × 997 copies of a single letter, so each complete value is one letter
    // repeated and its length is a multiple of 997.
    UserDefaults writer(path());
    const UserDefaults reader(path());
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        for (int i = 1; i <= 40; ++i)
            writer.set("k", QString(i * 997, QChar(u'a' + i % 26)));
        done = true;
    }));
    thread->start();
    int reads = 0;
    while (!done) {
        const QString value = reader.string("k").value_or(QString());
        // A torn read would mix two letters or have a length between two rounds.
        QVERIFY(value.isEmpty() || value == QString(value.size(), value.at(0)));
        QCOMPARE(value.size() % 997, 0);
        ++reads;
    }
    QVERIFY(thread->wait());
    QVERIFY(reads > 0);
    // The last round leaves 40 × 997 = 39880 characters.
    QCOMPARE(reader.string("k")->size(), 40 * 997);
    // No read ever saw a file it took for damaged.
    QVERIFY(QDir(m_dir->path()).entryList({"*.corrupt-*"}).isEmpty());
}

// Hands over what earlier cases left waiting, so that a case sees only its own problems.
static void takeWaitingProblems()
{
    // Installing a report hands it whatever was waiting; a no-op report followed by clearing the
    // report throws those problems away.
    UserDefaults::setProblemReport([](const QString &) {});
    UserDefaults::setProblemReport(nullptr);
}

void TestUserDefaults::problemsAreToldOncePerFile_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("told"); // the messages' beginnings; %1 is the file
    QTest::newRow("damaged") << "damaged" << QStringList{"设置文件 %1 已损坏,已移到 %1.corrupt-"};
    // A folder at the file's path gives one failed read and one failed save message.
    QTest::newRow("folder in its place") << "folder" << QStringList{"无法读取设置文件 %1(", "无法保存设置文件 %1("};
    QTest::newRow("full disk") << "full" << QStringList{"无法保存设置文件 %1("};
}

// Reads and writes go on as often as the app makes them; each problem is told once.
void TestUserDefaults::problemsAreToldOncePerFile()
{
    QFETCH(QString, problem);
    QFETCH(QStringList, told);
    takeWaitingProblems();
    QStringList messages;
    UserDefaults::setProblemReport([&](const QString &message) { messages << message; });
    // The report is cleared even when a check fails, since the lambda captures a local list.
    const auto unset = qScopeGuard([] { UserDefaults::setProblemReport(nullptr); });
    if (problem == "damaged")
        write(path(), "{\"a\": 1");
    else if (problem == "folder")
        QVERIFY(QDir().mkdir(path()));

    // Two rounds, each with a new store and three reads and writes, yet the expected count is only
    // told.size(): one message for each kind of problem, for the whole process.
    for (int round = 0; round < 2; ++round) {
        UserDefaults defaults(path()); // a second store of the same file tells nothing new
        for (int i = 0; i < 3; ++i) {
            // When a limit is set, it holds for one iteration and is lifted at the end of the loop
            // body.
            std::optional<FileSizeLimit> full;
            if (problem == "full")
                full.emplace(64);
            (void)defaults.keys();
            (void)defaults.set(QString("k%1").arg(i), QString(1000, u'x'));
        }
    }
    QCOMPARE(messages.size(), told.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        QVERIFY2(messages[i].startsWith(told[i].arg(path())), qPrintable(messages[i]));
    if (problem == "damaged") {
        const QStringList aside = QDir(m_dir->path()).entryList({"defaults.json.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        // The full message names both the file and the path it was moved to.
        QCOMPARE(messages[0], QString("设置文件 %1 已损坏,已移到 %2,设置恢复为默认值").arg(path(), m_dir->filePath(aside[0])));
    }
}

// The settings may be read before the app's log is there: what was met then is told once it is.
void TestUserDefaults::problemsMetBeforeTheReportWaitForIt()
{
    takeWaitingProblems();
    // A top-level array is unreadable; it is found while no report is set, so the problem waits.
    write(path(), "[1, 2]");
    QVERIFY(UserDefaults(path()).keys().isEmpty());
    QStringList messages;
    // Installing the report delivers the waiting message at once.
    UserDefaults::setProblemReport([&](const QString &message) { messages << message; });
    const auto unset = qScopeGuard([] { UserDefaults::setProblemReport(nullptr); });
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QString("设置文件 %1 已损坏,已移到 ").arg(path())), qPrintable(messages[0]));
    // Installing a report again does not repeat the message, so a waiting problem is delivered
    // only once.
    UserDefaults::setProblemReport([&](const QString &message) { messages << message; });
    QCOMPARE(messages.size(), 1);
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
