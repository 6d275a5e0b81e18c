/*
 * Reads and writes XML property lists held as a QVariantMap. fromXml accepts only a <plist> root
 * whose first element is a <dict>, and parses it recursively through readDict and readValue. Any
 * malformed content yields an empty dictionary, never a partial one. toXml maps each QVariant type
 * to a property-list element through writeValue, and writeFile commits the result through
 * QSaveFile. main() loads the executable's Info.plist once under a mutex; test replacements are
 * appended to a deque, whose existing elements stay in place, so earlier references remain valid.
 */
#include "InfoDictionary.h"

#include "AppPaths.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <deque>

namespace {

// The text content of the current element; std::nullopt for child elements or an entity that
// could not be resolved.
std::optional<QString> readText(QXmlStreamReader &xml)
{
    // Character chunks are joined, and comments and processing instructions are dropped, so
    // "a<!--x-->b" reads as "ab". On success the reader stands on the element's end tag.
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            return text;
        default:
            return std::nullopt;
        }
    }
    // Input ended before the end tag.
    return std::nullopt;
}

// Arrays and dictionaries nested deeper than this make the document malformed, so that the
// reader's recursion stays well within the stack.
constexpr int kMaxDepth = 256;

// Reads the value element the reader stands on, at nesting `depth`; std::nullopt on any
// malformed content.
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth);

// The top-level dict is read at depth 0, so a container at depth 257, the 258th nested level,
// fails.
std::optional<QVariantMap> readDict(QXmlStreamReader &xml, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key")
            return std::nullopt;
        const auto key = readText(xml);
        // A <key> must be followed by a value element; a dict ending right after a key fails.
        if (!key || !xml.readNextStartElement())
            return std::nullopt;
        auto value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        // A repeated key overwrites the earlier value: the last one wins.
        map.insert(*key, *value);
    }
    // readNextStartElement also returns false on a parse error, not only at the </dict>.
    if (xml.hasError())
        return std::nullopt;
    return map;
}

std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth)
{
    const auto name = xml.name();
    if (name == u"dict") {
        auto map = readDict(xml, depth);
        return map ? std::optional<QVariant>(*map) : std::nullopt;
    }
    if (name == u"array") {
        if (depth > kMaxDepth)
            return std::nullopt;
        QVariantList list;
        while (xml.readNextStartElement()) {
            auto value = readValue(xml, depth + 1);
            if (!value)
                return std::nullopt;
            list.append(*value);
        }
        if (xml.hasError())
            return std::nullopt;
        return list;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        xml.skipCurrentElement();
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(value);
    }
    // Copied to a QString because the view from name() refers to the reader's current token, and
    // readText moves the reader on.
    const QString tag = name.toString();
    const auto content = readText(xml);
    if (!content)
        return std::nullopt;
    const QString &text = *content;
    if (tag == u"string")
        return QVariant(text);
    if (tag == u"integer") {
        bool ok = false;
        // Surrounding white space is allowed, so " 42 " reads as 42. Text that is not a whole
        // number, or is out of the qint64 range, fails.
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (tag == u"real") {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (tag == u"date") {
        const QDateTime value = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (tag == u"data") {
        // Any character outside the base64 alphabet makes the decoding, and so the whole document,
        // fail.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(*decoded) : std::nullopt;
    }
    return std::nullopt;
}

void writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    // A QStringList is written as an array of strings, which reads back as a QVariantList of
    // QString.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so the keys come out sorted.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        return;
    }
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), value.toString());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back to the same double, for example 0.1 as "0.1".
        xml.writeTextElement(QStringLiteral("real"),
                             QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        return;
    case QMetaType::QDateTime:
        xml.writeTextElement(QStringLiteral("date"),
                             value.toDateTime().toUTC().toString(Qt::ISODate));
        return;
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return;
    default:
        // Any other type is written as a <string> of its toString().
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return;
    }
}

QMutex s_mainMutex;
// Every dictionary handed out by main() stays alive for the process, so references stay valid
// when a test replaces it.
std::deque<InfoDictionary> s_mainHistory;
const InfoDictionary *s_main = nullptr;

} // namespace

InfoDictionary InfoDictionary::fromXml(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    InfoDictionary result;
    // Anything else at the root yields an empty dictionary.
    if (!xml.readNextStartElement() || xml.name() != u"plist" || !xml.readNextStartElement()
        || xml.name() != u"dict")
        return result;
    auto map = readDict(xml, 0);
    if (!map)
        return result;
    // Nothing but closing tags, white space and comments may follow the dictionary.
    while (!xml.atEnd()) {
        xml.readNext();
        // Start elements or non-white text after the top-level dict reject the whole document.
        if (xml.isStartElement() || (xml.isCharacters() && !xml.isWhitespace()))
            return result;
    }
    if (xml.hasError())
        return result;
    // The map is kept only after the entire input has passed these checks.
    result.m_values = *map;
    return result;
}

InfoDictionary InfoDictionary::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromXml(file.readAll());
}

InfoDictionary InfoDictionary::fromStrings(const QHash<QString, QString> &strings)
{
    InfoDictionary result;
    // Every value is stored as a QString, so string() finds each of them.
    for (auto it = strings.cbegin(); it != strings.cend(); ++it)
        result.m_values.insert(it.key(), it.value());
    return result;
}

InfoDictionary InfoDictionary::fromValues(const QVariantMap &values)
{
    InfoDictionary result;
    result.m_values = values;
    return result;
}

std::optional<QString> InfoDictionary::string(const QString &key) const
{
    const auto it = m_values.constFind(key);
    // Only QString values count: an <integer> holding 5 gives std::nullopt, not "5".
    if (it == m_values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

QByteArray InfoDictionary::toXml() const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    // A negative indent makes the writer indent with one tab per level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // m_values becomes a QVariant of map type, so the top level is written as a <dict>.
    writeValue(xml, m_values);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool InfoDictionary::writeFile(const QString &path) const
{
    QSaveFile file(path);
    // Unbuffered: a short write must fail the commit, not leave a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray xml = toXml();
    // The whole buffer must be written before commit(); if fewer bytes went out, the target file
    // is left as it was.
    return file.write(xml) == xml.size() && file.commit();
}

QString InfoDictionary::mainPath()
{
    return AppPaths::executableDir() + QStringLiteral("/Info.plist");
}

const InfoDictionary &InfoDictionary::main()
{
    QMutexLocker lock(&s_mainMutex);
    // Only the first call reads the file; later calls return the same dictionary even if the file
    // changes. A missing or malformed file is kept as an empty one.
    if (!s_main)
        s_main = &s_mainHistory.emplace_back(fromFile(mainPath()));
    return *s_main;
}

void InfoDictionary::setMainForTesting(std::optional<InfoDictionary> dictionary)
{
    QMutexLocker lock(&s_mainMutex);
    // std::nullopt clears s_main, so the next main() reads the file again. Earlier entries stay in
    // the deque.
    s_main = dictionary ? &s_mainHistory.emplace_back(std::move(*dictionary)) : nullptr;
}
