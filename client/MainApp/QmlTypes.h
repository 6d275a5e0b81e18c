#pragma once

// The C++ types of the QML module "Tavrin": the app-owned AppModel and the catalogue's state as
// singletons and read-only views of the settings, the build environment, the app information,
// the edition and the day logs, as the screens of both editions use them.

#include "AppModel.h"
#include "DiagFile.h"
#include "GameCatalog.h"
#include "RemoteHUD.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace QmlTypes {

// The one model of the process, created on first use (by the first screen that reads it) and
// kept until the application object goes away.
AppModel &appModel();
// Creates the process's model over `services` before anything reads it (tests give it stores
// of their own).
void createAppModel(AppModelServices services);
// The model when it was created already; the unavailable screens never create it.
AppModel *existingAppModel();

} // namespace QmlTypes

// AppModel as the singleton "AppModel"; the engine gets the app's instance, never its own.
struct AppModelForeign
{
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_SINGLETON
public:
    static AppModel *create(QQmlEngine *, QJSEngine *engine);
};

// The process's overlay controller as the singleton "RemoteHUD" (isActive, desiredActive,
// open(), stop(), applyDesired(reason)).
struct RemoteHUDForeign
{
    Q_GADGET
    QML_FOREIGN(RemoteHUD)
    QML_NAMED_ELEMENT(RemoteHUD)
    QML_SINGLETON
public:
    static RemoteHUD *create(QQmlEngine *, QJSEngine *engine);
};

// The overlay's source view, placed by the app's root.
struct PipSourceForeign
{
    Q_GADGET
    QML_FOREIGN(PipSource)
    QML_NAMED_ELEMENT(PipSource)
};

// The edition of the build: current is "vex" or "nu".
class BrandUIQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrandUIQml)
    QML_NAMED_ELEMENT(BrandUI)
    QML_SINGLETON
    Q_PROPERTY(QString current READ current CONSTANT)
    Q_PROPERTY(bool vex READ isVex CONSTANT)
public:
    explicit BrandUIQml(QObject *parent = nullptr) : QObject(parent) {}
    QString current() const;
    bool isVex() const;
};

// Version and build ("--" when missing) and the display name ("" when missing).
class AppInfoQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppInfoQml)
    QML_NAMED_ELEMENT(AppInfo)
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString build READ build CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
public:
    explicit AppInfoQml(QObject *parent = nullptr) : QObject(parent) {}
    QString version() const;
    QString build() const;
    QString displayName() const;
};

// Information-dictionary strings and the values derived from them.
class BuildEnvironmentQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BuildEnvironmentQml)
    QML_NAMED_ELEMENT(BuildEnvironment)
    QML_SINGLETON
    Q_PROPERTY(bool environmentReady READ environmentReady CONSTANT)
    Q_PROPERTY(QString supportMarkdown READ supportMarkdown CONSTANT)
public:
    explicit BuildEnvironmentQml(QObject *parent = nullptr) : QObject(parent) {}
    // The text at `key`, untrimmed; "" when absent.
    Q_INVOKABLE QString string(const QString &key) const;
    bool environmentReady() const;
    QString supportMarkdown() const;
};

// AppSettings as far as the screens read it.
class AppSettingsQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettingsQml)
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON
    Q_PROPERTY(QStringList pineapplePlatforms READ pineapplePlatforms CONSTANT)
public:
    explicit AppSettingsQml(QObject *parent = nullptr) : QObject(parent) {}
    QStringList pineapplePlatforms() const;
    // The platform to use when entering the game; "" when the game is not open.
    Q_INVOKABLE QString lastPlatform(const QString &gameId) const;
};

// The catalogue's state as the singleton "GameCatalog"; the engine gets the process's one.
struct GameCatalogForeign
{
    Q_GADGET
    QML_FOREIGN(GameCatalogState)
    QML_NAMED_ELEMENT(GameCatalog)
    QML_SINGLETON
public:
    static GameCatalogState *create(QQmlEngine *, QJSEngine *engine);
};

// The rules and texts of the two squid settings for the editors. Node lists hold integers or
// null for an empty node; tables are lists of [held count, multiplier].
class SquidSettingsQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SquidSettingsQml)
    QML_NAMED_ELEMENT(SquidSettings)
    QML_SINGLETON
    Q_PROPERTY(QVariantList defaultMultipliers READ defaultMultipliers CONSTANT)
public:
    explicit SquidSettingsQml(QObject *parent = nullptr) : QObject(parent) {}
    QVariantList defaultMultipliers() const;
    Q_INVOKABLE bool multipliersValid(const QVariantList &multipliers) const;
    // The integers when no node is empty and the list is valid, else null.
    Q_INVOKABLE QVariant completeMultipliers(const QVariantList &nodes) const;
    Q_INVOKABLE int nodeFloor(const QVariantList &nodes, int index) const;
    Q_INVOKABLE QString chainText(const QVariantList &nodes) const;
    Q_INVOKABLE bool tableValid(const QVariantList &table) const;
    Q_INVOKABLE QString tableText(const QVariantList &table) const;
};

// The advice models as both editions offer them, in display order: {raw, title, detail}.
class AdviceModelOptionsQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdviceModelOptionsQml)
    QML_NAMED_ELEMENT(AdviceModelOptions)
    QML_SINGLETON
    Q_PROPERTY(QVariantList all READ all CONSTANT)
public:
    explicit AdviceModelOptionsQml(QObject *parent = nullptr) : QObject(parent) {}
    QVariantList all() const;
    // The raw value itself when it names no model.
    Q_INVOKABLE QString title(const QString &raw) const;
    Q_INVOKABLE QString detail(const QString &raw) const;
};

// The game page's edition-independent rules, as texts: guideCard gives "none", "block" or
// "strip"; platformRowStatus "binding", "bindingFailed", "inUse", "locked" or "choosable".
class GamePageRulesQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GamePageRulesQml)
    QML_NAMED_ELEMENT(GamePageRules)
    QML_SINGLETON
public:
    explicit GamePageRulesQml(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString guideCard(const QString &platform, bool pipActive, bool guideDone,
                                  bool stripGuideDone) const;
    Q_INVOKABLE QString platformRowStatus(bool on, bool canChangePlatform, bool bindingPending,
                                          bool bindingFailed) const;
};

// The day logs, newest first: {day, files, bytes}.
class DiagFileQml final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiagFileQml)
    QML_NAMED_ELEMENT(DiagFile)
    QML_SINGLETON
public:
    explicit DiagFileQml(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QVariantList availableLogs() const;
    // The entries of `logs` as the screens read them.
    static QVariantList entries(const QList<DiagFile::DayLog> &logs);
};
