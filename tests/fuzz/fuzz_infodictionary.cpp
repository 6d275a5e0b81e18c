// libFuzzer target: the Info.plist reader on arbitrary bytes. Whatever it reads must answer
// text lookups consistently, and its text values must come back unchanged through the
// dictionary's own XML form.

#include "FuzzCheck.h"

#include <InfoDictionary.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const InfoDictionary dictionary = InfoDictionary::fromXml(xml);
    const QVariantMap values = dictionary.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        fuzzCheck(dictionary.contains(it.key()));
        const std::optional<QString> text = dictionary.string(it.key());
        fuzzCheck(text.has_value() == (it->typeId() == QMetaType::QString));
    }
    if (values.isEmpty())
        return 0;
    const InfoDictionary again = InfoDictionary::fromXml(dictionary.toXml());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it->typeId() == QMetaType::QString)
            fuzzCheck(again.string(it.key()) == it->toString());
    }
    return 0;
}
