/*
 * Keeps typed settings as one JSON object in a file per store, holding the values in memory and
 * reading the file again only when its identity, size, time stamp or content hash shows a change.
 * Each change rewrites the whole map atomically. The private JSON reader and writer keep qint64
 * and double apart, so a value reads back with its stored type; canonical() first reduces incoming
 * QVariants to those stored types. Reads take m_mutex and call reloadIfChanged(). set() also takes
 * a per-path mutex and a lock file shared with other processes, then reloads, edits and saves, so
 * keys written elsewhere are kept.
 */
#include "UserDefaults.h"

#include "AppPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <set>
#include <sys/stat.h>
#include <time.h>

Q_LOGGING_CATEGORY(lcDefaults, "tavrin.platform.defaults")

namespace {

// A file changed within this many nanoseconds of being looked at may change again without its
// size or time stamp showing it: its content is compared on the next read.
constexpr qint64 kRacyWindowNs = 2'000'000'000;
// Nesting limit shared by the JSON reader and canonical(): a document or value nested more than
// 256 levels below its top is rejected as a whole, not cut short.
constexpr int kMaxDepth = 256;

// Wall-clock nanoseconds on the same clock as st_mtim, so the result can be compared with a file's
// modification time in reloadIfChanged().
qint64 nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- JSON that keeps integers and floating-point numbers apart ------------------------------

class JsonReader
{
public:
    // Only the data pointer is kept: the QByteArray passed in must outlive the reader.
    explicit JsonReader(const QByteArray &text) : m_p(text.constData()), m_end(m_p + text.size()) {}

    // Accepts only a text whose top value is an object, followed by nothing but blanks. A
    // top-level array, trailing text or any syntax error gives nullopt, which reloadIfChanged()
    // treats as a corrupt file.
    std::optional<QVariantMap> document()
    {
        skipSpace();
        if (peek() != '{')
            return std::nullopt;
        auto value = parseValue(0);
        skipSpace();
        if (!value || m_p != m_end)
            return std::nullopt;
        return value->toMap();
    }

private:
    // '\0' marks the end of input. No branch of the parser accepts it, so reaching the end inside
    // a value always fails.
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    // Consumes the word only when the remaining bytes start with it. For "trux" nothing is
    // consumed and the value fails.
    bool literal(const char *word)
    {
        const qsizetype n = qstrlen(word);
        if (m_end - m_p < n || qstrncmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    // nullopt means a syntax error. A JSON null comes back as an engaged optional holding an
    // invalid QVariant, so callers can tell the two apart.
    std::optional<QVariant> parseValue(int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        skipSpace();
        // Anything that is not an object, array, string or literal goes to parseNumber(), which
        // rejects text that starts with neither '-' nor a digit.
        switch (peek()) {
        case '{': {
            ++m_p;
            QVariantMap map;
            skipSpace();
            if (peek() == '}') {
                ++m_p;
                return map;
            }
            for (;;) {
                skipSpace();
                auto key = parseString();
                skipSpace();
                if (!key || peek() != ':')
                    return std::nullopt;
                ++m_p;
                auto value = parseValue(depth + 1);
                if (!value)
                    return std::nullopt;
                // A member whose value is null is left out, so {"a": null} reads as an empty map,
                // while nulls inside arrays are kept. With duplicate keys, insert() replaces the
                // earlier value, so the last one wins.
                if (value->isValid())
                    map.insert(*key, *value);
                skipSpace();
                if (peek() == ',') {
                    ++m_p;
                    continue;
                }
                if (peek() != '}')
                    return std::nullopt;
                ++m_p;
                return map;
            }
        }
        case '[': {
            ++m_p;
            QVariantList list;
            skipSpace();
            if (peek() == ']') {
                ++m_p;
                return list;
            }
            for (;;) {
                auto value = parseValue(depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(*value);
                skipSpace();
                if (peek() == ',') {
                    ++m_p;
                    continue;
                }
                if (peek() != ']')
                    return std::nullopt;
                ++m_p;
                return list;
            }
        }
        case '"': {
            auto text = parseString();
            return text ? std::optional<QVariant>(*text) : std::nullopt;
        }
        case 't':
            return literal("true") ? std::optional<QVariant>(true) : std::nullopt;
        case 'f':
            return literal("false") ? std::optional<QVariant>(false) : std::nullopt;
        case 'n':
            return literal("null") ? std::optional<QVariant>(QVariant()) : std::nullopt;
        default:
            return parseNumber();
        }
    }

    // Follows the JSON number grammar: no leading '+', at least one digit after '.' and after the
    // exponent's sign. A leading zero ends the integer part, so in "01" only "0" is read and the
    // caller then fails on "1".
    std::optional<QVariant> parseNumber()
    {
        const char *start = m_p;
        bool integral = true;
        if (peek() == '-')
            ++m_p;
        if (!isDigit(peek()))
            return std::nullopt;
        if (peek() == '0')
            ++m_p;
        else
            while (isDigit(peek()))
                ++m_p;
        if (peek() == '.') {
            integral = false;
            ++m_p;
            if (!isDigit(peek()))
                return std::nullopt;
            while (isDigit(peek()))
                ++m_p;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_p;
            if (peek() == '+' || peek() == '-')
                ++m_p;
            if (!isDigit(peek()))
                return std::nullopt;
            while (isDigit(peek()))
                ++m_p;
        }
        const QByteArray text(start, m_p - start);
        bool ok = false;
        // A number without fraction or exponent becomes qint64. One beyond qint64's range fails
        // toLongLong and falls through to a double, e.g. 9223372036854775808 reads as about
        // 9.22e18.
        if (integral) {
            const qint64 value = text.toLongLong(&ok);
            if (ok)
                return QVariant(value);
        }
        const double value = text.toDouble(&ok);
        // A non-finite result has no stored form, so the whole document is rejected.
        if (!std::isfinite(value))
            return std::nullopt;
        return QVariant(value);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads exactly four hex digits as one UTF-16 unit. A surrogate half is taken as it is, so a
    // pair written as two escapes joins again into one character.
    std::optional<char16_t> hex4()
    {
        if (m_end - m_p < 4)
            return std::nullopt;
        bool ok = false;
        const uint value = QByteArray(m_p, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        m_p += 4;
        return char16_t(value);
    }

    std::optional<QString> parseString()
    {
        if (peek() != '"')
            return std::nullopt;
        ++m_p;
        QByteArray utf8;
        QString out;
        auto flush = [&] {
            out += QString::fromUtf8(utf8);
            utf8.clear();
        };
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"') {
                flush();
                return out;
            }
            // JSON forbids raw control characters inside a string; they must come as escapes.
            if (uchar(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            if (m_p == m_end)
                return std::nullopt;
            const char e = *m_p++;
            switch (e) {
            case '"': utf8.append('"'); break;
            case '\\': utf8.append('\\'); break;
            case '/': utf8.append('/'); break;
            case 'b': utf8.append('\b'); break;
            case 'f': utf8.append('\f'); break;
            case 'n': utf8.append('\n'); break;
            case 'r': utf8.append('\r'); break;
            case 't': utf8.append('\t'); break;
            case 'u': {
                auto unit = hex4();
                if (!unit)
                    return std::nullopt;
                flush();
                out += QChar(*unit);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    const char *m_p;
    const char *m_end;
};

QByteArray escapedUnit(char16_t unit)
{
    return "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
}

// Escapes byte by byte after UTF-8 encoding. Bytes of multi-byte characters are 0x80 or above as
// uchar, so they pass through unchanged.
void writeUtf8(QByteArray &out, QStringView text)
{
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20)
                out += escapedUnit(uchar(c));
            else
                out += c;
        }
    }
}

// A surrogate without its partner has no UTF-8 form: it is written as an escape, so that the
// text reads back as it was.
void writeString(QByteArray &out, const QString &text)
{
    out += '"';
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate())
            continue;
        writeUtf8(out, QStringView(text).mid(runStart, i - runStart));
        out += escapedUnit(c.unicode());
        runStart = i + 1;
    }
    writeUtf8(out, QStringView(text).mid(runStart));
    out += '"';
}

// The text always holds a '.' or an 'e', so the reader takes it back as a double rather than an
// integer. 3.0 prints with 'g' as "3" and becomes "3.0"; 1e20 prints as "1e+20" and stays as it
// is.
QByteArray doubleText(double value)
{
    // Zero is written by hand so that the sign of -0.0 survives the round trip.
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains('.') && !text.contains('e'))
        text += ".0"; // so it reads back as a floating-point number
    return text;
}

// Pretty-prints with two spaces per level. indent is the level of the container being written, and
// its members get one more. Map keys come out in QVariantMap's sorted order, so equal maps give
// equal bytes and equal hashes.
void writeValue(QByteArray &out, const QVariant &value, int indent)
{
    const QByteArray pad((indent + 1) * 2, ' ');
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += pad;
            writeString(out, it.key());
            out += ": ";
            writeValue(out, it.value(), indent + 1);
            out += std::next(it) == map.cend() ? "\n" : ",\n";
        }
        out += QByteArray(indent * 2, ' ') + '}';
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < list.size(); ++i) {
            out += pad;
            writeValue(out, list.at(i), indent + 1);
            out += i + 1 == list.size() ? "\n" : ",\n";
        }
        out += QByteArray(indent * 2, ' ') + ']';
        return;
    }
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
        out += doubleText(value.toDouble());
        return;
    case QMetaType::QString:
        writeString(out, value.toString());
        return;
    // Anything else, including the invalid QVariants that arrays keep for null, is written as
    // null.
    default:
        out += "null";
        return;
    }
}

// The stored form of a value: QString, bool, qint64, double, QVariantList, QVariantMap.
std::optional<QVariant> canonical(const QVariant &value, int depth = 0)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Signed types, and unsigned types narrower than 64 bits, all fit qint64 and are widened.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Unsigned 64-bit values above qint64's maximum become doubles and lose precision: 2^64−1
        // is stored as 2^64.
        if (v <= qulonglong(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(v));
        return QVariant(double(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        // NaN and infinities have no JSON form. Such a value, or any list or map holding one, is
        // refused whole.
        return std::isfinite(v) ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        // A QStringList converts to a list of QString, so it is stored and read back as a
        // QVariantList.
        for (const QVariant &item : value.toList()) {
            auto c = canonical(item, depth + 1);
            if (!c)
                return std::nullopt;
            list.append(*c);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto c = canonical(it.value(), depth + 1);
            if (!c)
                return std::nullopt;
            map.insert(it.key(), *c);
        }
        return map;
    }
    // Any other type makes the whole value unsupported, and set() stores nothing.
    default:
        return std::nullopt;
    }
}

// Empty when the platform gives no configuration folder: the store then keeps nothing.
QString tavrinFile(const QString &relative)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Tavrin/") + relative;
}

// One writer at a time per file within this process; the lock file orders other processes.
QMutex &writerMutex(const QString &path)
{
    // Each mutex lives in a shared_ptr held by the static hash and is never removed, so the
    // returned reference stays valid after guard is released, even when the hash rehashes.
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> mutexes;
    QMutexLocker lock(&guard);
    auto &entry = mutexes[path];
    if (!entry)
        entry = std::make_shared<QMutex>();
    return *entry;
}

// Problems with the files, each told once per file and kind for the life of the process.
class ProblemReport
{
public:
    enum class Kind { MovedAside, NotMovedAside, Unreadable, Unwritable };

    static ProblemReport &shared()
    {
        static ProblemReport report;
        return report;
    }

    // Messages queued while no report was set are taken out under m_mutex and delivered after it
    // is released. Setting an empty report makes later messages queue again.
    void setReport(std::function<void(const QString &)> report)
    {
        QStringList waiting;
        {
            QMutexLocker lock(&m_mutex);
            m_report = report;
            if (report)
                waiting.swap(m_waiting);
        }
        for (const QString &message : std::as_const(waiting))
            report(message);
    }

    void tell(Kind kind, const QString &path, const QString &message)
    {
        std::function<void(const QString &)> report;
        {
            QMutexLocker lock(&m_mutex);
            // The (kind, path) pair is recorded even when the message only waits, so a repeat is
            // dropped rather than queued twice.
            if (!m_told.insert({kind, path}).second)
                return;
            if (!m_report) {
                m_waiting.append(message);
                return;
            }
            // The report is copied so it runs without m_mutex held.
            report = m_report;
        }
        report(message);
    }

private:
    QMutex m_mutex;
    std::function<void(const QString &)> m_report;
    QStringList m_waiting;
    std::set<std::pair<Kind, QString>> m_told;
};

// Returns the index of the first non-blank character, or text.size() when the text is all blank.
qsizetype skipSpace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

} // namespace

// ---- text coercions --------------------------------------------------------------------------

bool UserDefaults::boolFromText(const QString &text)
{
    // Looks at the first character after blanks, one sign and leading zeros: Y, y, T, t or 1 to 9
    // mean true. "  -007" reaches '7' and is true; "", "0", "000" and "no" are false; "yes" and
    // "true" match on their first letter alone.
    qsizetype i = skipSpace(text);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 UserDefaults::integerFromText(const QString &text)
{
    qsizetype i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    // Accumulate towards the sign so that the minimum value is reachable; saturate.
    qint64 value = 0;
    // Stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0.
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (negative) {
            // The bound is checked before multiplying. For "-9223372036854775808" the last step
            // has value -922337203685477580 and digit 8, and the bound (min+8)/10 is the same
            // number, so the value reaches min exactly. Any further digit returns min.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::numeric_limits<qint64>::min();
            value = value * 10 - digit;
        } else {
            // For "9223372036854775808" the last step has value 922337203685477580 and the bound
            // (max−8)/10 is 922337203685477579, so max is returned.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::numeric_limits<qint64>::max();
            value = value * 10 + digit;
        }
    }
    return value;
}

double UserDefaults::doubleFromText(const QString &text)
{
    // The longest decimal prefix after leading blanks: [+-] digits [. digits] [e [+-] digits].
    const qsizetype start = skipSpace(text);
    qsizetype i = start;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    bool any = digits();
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        // A digit on either side of the point is enough: ".5" and "5." parse, while a lone "." or
        // a bare sign gives 0.0.
        any = digits() || any;
    }
    if (!any)
        return 0.0;
    // end marks the prefix to convert. An exponent extends it only when digits follow, so "2e" and
    // "2e+" read as 2.
    qsizetype end = i;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        if (digits())
            end = i;
    }
    const QByteArray number = text.mid(start, end - start).toLatin1();
    // The C locale makes '.' the decimal point whatever LC_NUMERIC the process uses. The locale
    // object is made once, on the first call.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return strtod_l(number.constData(), nullptr, cLocale); // overflow gives +-HUGE_VAL
}

namespace {

// The coercions below act on the stored types only. Lists, maps and absent values read as false, 0
// or 0.0.
bool toBool(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return v.toLongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0.0;
    case QMetaType::QString: return UserDefaults::boolFromText(v.toString());
    default: return false;
    }
}

// Truncates toward zero and saturates: 2^63 and above give max, below −2^63 give min, NaN gives 0.
// −2^63 itself is exact and converts directly.
qint64 doubleToInteger(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

qint64 toInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: return doubleToInteger(v.toDouble());
    // Text goes through integerFromText(), so "3.9" gives 3 and "1e3" gives 1.
    case QMetaType::QString: return UserDefaults::integerFromText(v.toString());
    default: return 0;
    }
}

double toDouble(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: return UserDefaults::doubleFromText(v.toString());
    default: return 0.0;
    }
}

} // namespace

// ---- the store -------------------------------------------------------------------------------

UserDefaults &UserDefaults::standard()
{
    // Created on first use and shared by all threads. With no configuration folder its path is
    // empty, and set() refuses every write.
    static UserDefaults defaults(tavrinFile(QStringLiteral("defaults.json")));
    return defaults;
}

UserDefaults *UserDefaults::suite(const QString &name)
{
    // Refuses names that would reach outside the suites folder or name a hidden file, such as
    // "../x" or ".x", and names holding a NUL.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.') || name.contains(QChar(0)))
        return nullptr;
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<UserDefaults>> suites;
    QMutexLocker lock(&mutex);
    // Objects stay in the static hash for the process, so the returned pointer stays valid. Every
    // caller with the same name shares one cache and one writer.
    auto &entry = suites[name];
    if (!entry)
        entry = std::make_shared<UserDefaults>(tavrinFile(QStringLiteral("suites/") + name + QStringLiteral(".json")));
    return entry.get();
}

UserDefaults::UserDefaults(QString filePath) : m_path(std::move(filePath)) {}

void UserDefaults::setProblemReport(std::function<void(const QString &message)> report)
{
    ProblemReport::shared().setReport(std::move(report));
}

// Records the file's identity (device, inode), size and modification time in nanoseconds. A failed
// fstat gives a stamp with exists false and zero fields.
UserDefaults::FileStamp UserDefaults::stampOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Takes the same fields from the path, so a replaced, grown or touched file shows up as a stamp
// different from m_stamp.
UserDefaults::FileStamp UserDefaults::stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The caller holds m_mutex. An unchanged stamp that is old enough ends the call at once. Otherwise
// the file is read and its SHA-256 compared with m_hash, and the text is parsed again only when
// the bytes differ.
void UserDefaults::reloadIfChanged() const
{
    const FileStamp current = stampOf(m_path);
    // Racy while the file's mtime is less than 2 s before the moment the stamp was taken. With
    // mtime T and the stamp taken at T+1.5 s, an equal stamp still leads to a read and a hash
    // check; taken at T+3 s, it is trusted.
    const bool racy = current.exists && current.mtimeNs + kRacyWindowNs > m_stampTakenNs;
    if (m_loaded && current == m_stamp && !racy)
        return;
    if (!current.exists) {
        // Nothing on disk: keep what this process holds unless a file it knew went away.
        if (m_loaded && m_stamp.exists)
            m_values.clear();
        m_loaded = true;
        m_stamp = current;
        m_stampTakenNs = nowNs();
        // With the hash cleared, a file that appears later is parsed even if its bytes match the
        // earlier file.
        m_hash.clear();
        // No file remains to be overwritten, so writes may go ahead again.
        m_writeBlocked = false;
        return;
    }

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDefaults) << "cannot read" << m_path << file.errorString();
        ProblemReport::shared().tell(ProblemReport::Kind::Unreadable, m_path,
                                     QStringLiteral("无法读取设置文件 %1(%2),沿用本次运行中的设置")
                                         .arg(m_path, file.errorString()));
        return; // keep the values in memory; try again on the next read
    }
    // The time is taken before fstat and read, so a write landing during the read has an mtime
    // inside the racy window next time.
    const qint64 takenNs = nowNs();
    // The stamp comes from the open descriptor, so it describes the same file whose bytes are
    // read, even if the path is replaced meanwhile.
    const FileStamp opened = stampOf(file.handle());
    const QByteArray content = file.readAll();
    file.close();
    const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    m_stamp = opened;
    m_stampTakenNs = takenNs;
    // Same bytes as last parsed: only the stamp is refreshed, so a touch without a change costs
    // one hash and no parse.
    if (m_loaded && hash == m_hash)
        return;
    m_loaded = true;
    m_hash = hash;
    m_writeBlocked = false;
    // An empty or all-blank file means no values, not a corrupt file.
    if (content.trimmed().isEmpty()) {
        m_values.clear();
        return;
    }
    if (auto values = JsonReader(content).document()) {
        m_values = std::move(*values);
        return;
    }
    m_values.clear();
    moveAsideLocked(opened);
}

void UserDefaults::moveAsideLocked(const FileStamp &stamp) const
{
    // The name gets the local time to the second. A name already taken gets -1, -2 and so on until
    // a free one is found.
    const QString base = m_path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    if (QFile::rename(m_path, target)) {
        qCWarning(lcDefaults) << "unreadable defaults file moved aside to" << target;
        ProblemReport::shared().tell(ProblemReport::Kind::MovedAside, m_path,
                                     QStringLiteral("设置文件 %1 已损坏,已移到 %2,设置恢复为默认值").arg(m_path, target));
        // After the rename nothing is left at the path. The cleared stamp makes the next read see
        // absence without clearing values, and the next save writes a fresh file.
        m_stamp = {};
        m_hash.clear();
    } else {
        // Never overwrite what could not be kept elsewhere.
        qCWarning(lcDefaults) << "unreadable defaults file" << m_path
                              << "could not be moved aside; writes are refused";
        ProblemReport::shared().tell(ProblemReport::Kind::NotMovedAside, m_path,
                                     QStringLiteral("设置文件 %1 已损坏且无法移开,本次以默认设置运行,更改不会保存")
                                         .arg(m_path));
        // The bad file's stamp is kept, and m_hash still holds its hash, so reads skip it until
        // its bytes change. Only then does reloadIfChanged() lift m_writeBlocked and parse again.
        m_stamp = stamp;
        m_writeBlocked = true;
    }
}

// Callers hold the writer mutex and m_mutex. The whole map is written. On success the new stamp
// and the hash of the written bytes are recorded, so the next read does not parse this process's
// own write again.
bool UserDefaults::save()
{
    if (m_writeBlocked)
        return false;
    QByteArray out;
    writeValue(out, m_values, 0);
    out += '\n';
    // Unbuffered, so that a short write (a full disk) shows in write() and the old file stays:
    // a buffered QSaveFile commits a truncated file and reports success.
    // The file holds the account's address: only this user may read it, and its temporary file
    // is made so before it holds anything.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(out) != out.size()
        || !file.commit()) {
        qCWarning(lcDefaults) << "cannot write" << m_path << file.errorString();
        ProblemReport::shared().tell(ProblemReport::Kind::Unwritable, m_path,
                                     QStringLiteral("无法保存设置文件 %1(%2),更改只在本次运行中有效")
                                         .arg(m_path, file.errorString()));
        return false;
    }
    m_stamp = stampOf(m_path);
    m_stampTakenNs = nowNs();
    m_hash = QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return true;
}

// Conversion comes first, so an unsupported value fails before any locking or file work, even when
// the store has no path.
bool UserDefaults::set(const QString &key, const QVariant &value)
{
    std::optional<QVariant> stored;
    if (value.isValid()) {
        stored = canonical(value);
        if (!stored) {
            qCWarning(lcDefaults) << "value of unsupported type not stored for" << key << value.typeName();
            return false;
        }
    }
    if (m_path.isEmpty())
        return false;
    // Locks are taken in order: the per-path writer mutex, then m_mutex, then the lock file.
    QMutexLocker writer(&writerMutex(m_path));
    QMutexLocker lock(&m_mutex);
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folder must exist before the lock file and the temporary save file can be created in it.
    AppPaths::makeFolders(folder);
    // Serialise read-modify-write with other processes, so their keys are not lost.
    QLockFile fileLock(m_path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10'000);
    // Waits up to 2 s. A lock file older than 10 s is treated as stale and taken over.
    fileLock.tryLock(2'000);
    // Reloading under the lock merges keys that other processes wrote since the last read, instead
    // of overwriting them with this process's older copy.
    reloadIfChanged();
    if (stored)
        m_values.insert(key, *stored);
    else
        m_values.remove(key);
    // The lock file is released when fileLock is destroyed, after save() returns.
    return save();
}

bool UserDefaults::remove(const QString &key)
{
    // An invalid QVariant takes the removal path in set(), which still rewrites the file.
    return set(key, QVariant());
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    reloadIfChanged();
    return m_values.value(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    reloadIfChanged();
    // Keys come back in QVariantMap's sorted order.
    return m_values.keys();
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    // A double gets its shortest form without the ".0" the file uses, so 3.0 gives "3".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return std::nullopt;
    }
}

bool UserDefaults::boolValue(const QString &key) const
{
    return toBool(object(key));
}

qint64 UserDefaults::integer(const QString &key) const
{
    return toInteger(object(key));
}

double UserDefaults::doubleValue(const QString &key) const
{
    return toDouble(object(key));
}

std::optional<QVariantList> UserDefaults::array(const QString &key) const
{
    const QVariant v = object(key);
    // No coercion: a stored string or map gives nullopt, not a one-item list.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}
