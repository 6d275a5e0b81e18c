// libFuzzer target: the open-platform configuration document. The first input byte picks the
// HTTP status, the rest is the body. A list is only ever taken from a 200 answer, holds
// trimmed, non-empty, distinct keys, and is what the cache gives back afterwards; a failure
// leaves the cache as it was.

#include "FuzzCheck.h"

#include <OpenPlatformSync.h>
#include <UserDefaults.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int statuses[] = {200, 200, 200, 200, 204, 301, 302, 404, 500, 503};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    const std::optional<QStringList> list = ClientConfig::openPlatforms(status, body);
    if (list) {
        fuzzCheck(status == 200);
        QSet<QString> seen;
        for (const QString &key : *list) {
            fuzzCheck(!key.isEmpty() && key == key.trimmed() && !seen.contains(key));
            seen.insert(key);
        }
    }

    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_openplatformconfig-XXXXXX"));
    static UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    OpenPlatformSync sync(defaults, [](const QNetworkRequest &, OpenPlatformSync::Completion) {});
    const QString server = QStringLiteral("ws://127.0.0.1:9/ws");
    const QString base = *ClientConfig::httpBase(server);
    const std::optional<QStringList> cachedBefore = sync.cached(server);

    HttpReply reply;
    reply.status = status;
    reply.body = body;
    const OpenPlatformSync::Outcome outcome = sync.outcome(base, reply);
    if (list) {
        fuzzCheck(outcome.kind == OpenPlatformSync::Outcome::Kind::Fetched && outcome.list == *list);
        fuzzCheck(sync.cached(server) == *list);
    } else {
        fuzzCheck(outcome.kind == OpenPlatformSync::Outcome::Kind::Failed && !outcome.text.isEmpty());
        fuzzCheck(sync.cached(server) == cachedBefore);
    }
    return 0;
}
