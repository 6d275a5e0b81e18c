#pragma once

// Test doubles of the application model, the overlay controller and the day-log list,
// registered under the QML module "Tavrin" with the names and signatures of the real ones
// beside the module's real read-only services (catalogue, squid rules, settings, build
// environment, app information), so a screen test can set any state and see every call.
// The real AppModel can replace the double one for one: the doubles hold the real types'
// properties and operations and nothing else (tst_viewskit compares them, and set() refuses a
// property the model does not have).

#include <QHash>
#include <QSet>
#include <QObject>
#include <QQmlPropertyMap>
#include <QStringList>
#include <QVariant>

// AppModel: every published property as an entry of the map; the operations record their
// calls ("name(arg, ...)") and apply the model's visible effect where a screen relies on it.
class FakeAppModel final : public QQmlPropertyMap
{
    Q_OBJECT
public:
    explicit FakeAppModel(QObject *parent = nullptr);

    // Sets a property of AppModel and re-derives the computed ones.
    void set(const QString &key, const QVariant &value);
    QStringList calls;
    bool enterGameResult = true;

    Q_INVOKABLE void bootstrap() { calls << QStringLiteral("bootstrap()"); }
    Q_INVOKABLE void endSession(const QString &reason, bool notifyServer)
    {
        calls << QStringLiteral("endSession(%1, %2)").arg(reason).arg(notifyServer);
    }
    Q_INVOKABLE void refreshLoginState() { calls << QStringLiteral("refreshLoginState()"); }
    Q_INVOKABLE void sendVerifyCode(const QString &email) { calls << QStringLiteral("sendVerifyCode(%1)").arg(email); }
    Q_INVOKABLE void login(const QString &email, const QString &code) { calls << QStringLiteral("login(%1, %2)").arg(email, code); }
    Q_INVOKABLE void requireLogin(const QString &message) { calls << QStringLiteral("requireLogin(%1)").arg(message); }
    Q_INVOKABLE void reloginForExpiry() { calls << QStringLiteral("reloginForExpiry()"); }
    Q_INVOKABLE void fetchProfile() { calls << QStringLiteral("fetchProfile()"); }
    Q_INVOKABLE bool enterGame(const QString &gameID);
    Q_INVOKABLE void updatePlatform(const QString &key);
    Q_INVOKABLE void selectAdviceModel(const QString &raw);
    Q_INVOKABLE void setSquidManual(const QVariantList &multipliers);
    Q_INVOKABLE void setAaSquid(const QVariant &table);
    Q_INVOKABLE void finishPipGuide() { calls << QStringLiteral("finishPipGuide()"); }
    Q_INVOKABLE void finishPipStripGuide() { calls << QStringLiteral("finishPipStripGuide()"); }
    // Busy at once, as the model is while the upload runs.
    Q_INVOKABLE void submitLogReport(const QString &description, const QString &day)
    {
        calls << QStringLiteral("submitLogReport(%1, %2)").arg(description, day);
        set(QStringLiteral("logReportMessage"), QString());
        set(QStringLiteral("logReportBusy"), true);
    }

private:
    void insertProperty(const QString &key, const QVariant &value);
    void derive();
};

class FakeRemoteHUD final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive MEMBER isActive NOTIFY changed)
    Q_PROPERTY(bool desiredActive MEMBER desiredActive NOTIFY changed)
public:
    bool isActive = false;
    bool desiredActive = false;
    QStringList calls;
    Q_INVOKABLE void open() { calls << QStringLiteral("open()"); desiredActive = true; }
    Q_INVOKABLE void stop() { calls << QStringLiteral("stop()"); desiredActive = false; }
    Q_INVOKABLE void applyDesired(const QString &reason)
    {
        calls << QStringLiteral("applyDesired(%1, desired=%2)").arg(reason).arg(desiredActive);
    }
signals:
    void changed();
};

class FakeDiagFile final : public QObject
{
    Q_OBJECT
public:
    QStringList days; // newest first
    Q_INVOKABLE QVariantList availableLogs() const;
};

// All doubles of one test, registered once per process (the engine reads them by pointer).
struct FakeServices
{
    FakeAppModel model;
    // The information dictionary the real services read.
    QHash<QString, QString> info;
    FakeRemoteHUD hud;
    FakeDiagFile diagFile;

    // Registers the doubles as the module "Tavrin", in place of the app's own.
    void registerTypes();
    // Installs `info` as the information dictionary.
    void applyInfo();
    // Opens `keys` in the catalogue and announces it on the model, as the model does.
    void setOpenPlatforms(const QStringList &keys);
    // The longest squid values the model allows, on `platform`: eight table rows, six of them
    // with two-digit held counts, all at the highest multiplier; and four nodes.
    void setLongestSquidValues(const QString &platform);
    // Back to the state of a fresh logged-in model on "wpk" with everything open.
    void reset();
};
