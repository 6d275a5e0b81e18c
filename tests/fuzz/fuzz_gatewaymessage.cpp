// libFuzzer target: any downlink text must parse to a message or to nothing, never crash, and
// what the parser hands on must be safe to log and to write back.
#include "FuzzCheck.h"

#include "GatewayMessage.h"
#include "WireJson.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<GatewayMessage> message = GatewayMessage::parse(text)) {
        if (const auto *unknown = message->as<GatewayMessage::Unknown>()) {
            const QString line = gatewayTextForLog(unknown->type, 120);
            fuzzCheck(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
        }
        if (const auto *error = message->as<GatewayError>())
            (void)gatewayTextForLog(error->message);
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        (void)WireJson::write(document.object());
    (void)gatewayTextForLog(text.left(120), 120);
    return 0;
}
