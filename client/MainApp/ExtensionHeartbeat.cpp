/*
 * Reads the broadcast extension's status dictionary from the shared suite and turns it into an
 * ExtensionHeartbeat. read() finds the suite and the record, then leaves all parsing to
 * fromRecord(), which ages the record against a given time and so needs no suite. Each counter,
 * text and flag has its own fallback when its key is missing or holds the wrong type: counters
 * read as 0, text as the given fallback, flags as false.
 */
#include "ExtensionHeartbeat.h"

#include "StoredNumber.h"

#include <AppGroup.h>
#include <Clock.h>
#include <UserDefaults.h>

#include <cmath>

namespace {

qint64 counter(const QVariantMap &record, const QString &key)
{
    // A missing or non-integer value reads as 0, so the summary still names every counter.
    return StoredNumber::integer(record.value(key)).value_or(0);
}

QString text(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const QVariant value = record.value(key);
    // Only a stored string counts: a number under the key gives the fallback, not its text.
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

bool flag(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    // Only a stored boolean true gives true; a number 1 or the string "true" gives false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

std::optional<ExtensionHeartbeat> ExtensionHeartbeat::read()
{
    const QString suiteName = AppGroup::identifier();
    if (suiteName.isEmpty())
        return std::nullopt;
    UserDefaults *suite = UserDefaults::suite(suiteName);
    if (!suite)
        return std::nullopt;
    const auto record = suite->dictionary(QStringLiteral("ext.status"));
    if (!record)
        return std::nullopt;
    return fromRecord(*record, Clock::shared().wallMs());
}

std::optional<ExtensionHeartbeat> ExtensionHeartbeat::fromRecord(const QVariantMap &record, qint64 nowMs)
{
    if (record.isEmpty())
        return std::nullopt;
    const auto atMs = StoredNumber::number(record.value(QStringLiteral("at_ms")));
    if (!atMs || !StoredNumber::fitsInt64(*atMs))
        return std::nullopt;
    // Whole seconds, truncated toward zero, worked out in doubles: at_ms 1500 and nowMs 4200 give
    // trunc(4.2 - 1.5) = 2.
    const double age = std::trunc(double(nowMs) / 1000.0 - *atMs / 1000.0);
    if (!StoredNumber::fitsInt64(age))
        return std::nullopt;

    ExtensionHeartbeat heartbeat;
    // A record stamped later than nowMs reads as age 0 instead of a negative age.
    heartbeat.ageSec = std::max<qint64>(0, qint64(age));
    heartbeat.summary = QStringLiteral("抓帧 ") + QString::number(counter(record, QStringLiteral("frames")))
        + QStringLiteral(" · 编码 ") + QString::number(counter(record, QStringLiteral("emitted")))
        + QStringLiteral(" · 关键帧 ") + QString::number(counter(record, QStringLiteral("keyframe")))
        + QStringLiteral(" · 节拍跳过 ") + QString::number(counter(record, QStringLiteral("paced")))
        + QStringLiteral(" · 拥塞跳过 ") + QString::number(counter(record, QStringLiteral("congested")))
        + QStringLiteral(" · 发送失败 ") + QString::number(counter(record, QStringLiteral("send_failed")))
        + QStringLiteral(" · buffer ") + text(record, QStringLiteral("buffer"), QStringLiteral("-"));
    heartbeat.event = text(record, QStringLiteral("event"), QString());
    heartbeat.connected = flag(record, QStringLiteral("connected"));
    heartbeat.encoding = flag(record, QStringLiteral("encoding"));
    return heartbeat;
}
