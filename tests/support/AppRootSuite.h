#pragma once

#include "AccountPeerProcess.h"
#include "GatewayPeerProcess.h"
#include "ViewHarness.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <memory>

class StatusBannerConditions;

// The application root (AppRoot.qml) over the real model with the account, gateway and
// extension peers, for the root suites of both editions: a build of the peers' addresses, one
// way to log in, the lobby and the game page brought up and settled, and the status banners'
// checks on them. The edition names its screens.
class AppRootSuite : public QObject
{
protected:
    struct Edition
    {
        QString content;       // the root below AppRoot, once logged in
        QString lobby;
        QString gamePage;      // the holdem page, which the content's enterGame() opens
        QString loginName;     // the fresh logins are <loginName>-<n>@example.com
        QString loginScreen;
        QString lobbyFirst;    // the lobby's first control in reading order
    };

    explicit AppRootSuite(Edition edition) : m_edition(std::move(edition)) {}

    // Starts the peers, installs a build for them on a clean device (its environment named
    // `environment`, the gateway and the build opening `openPlatforms`, the keys of `extra`
    // over it), makes the model and loads the root.
    void start(const QString &environment, const QString &openPlatforms, const QHash<QString, QString> &extra = {});
    // Ends the root and clears the device.
    void finish();

    // Logs in through the account peer's mailed code, as the login screen does, and waits for
    // the lobby.
    void logIn(const QString &email);
    // A fresh lobby: logged out first when still logged in.
    void logInAfresh();
    // The lobby or the game page, once the stack has settled on it.
    QQuickItem *showScreen(const QString &screen);
    // Waits until the root's stack has stopped sliding, and lays out what it shows.
    void settleStack();
    QQuickItem *shownItem(const QString &name) const { return m_view->shownItem(name); }

    // Logs in as a user does on the login screen, by clicks or by keys, and waits for the lobby.
    void logInOnTheScreen(const QString &email, bool byKeys);
    // After a login on the screen, by clicks and by keys, the lobby's focus is on its first control.
    void checkLobbyFocusAfterLogin(bool byKeys);
    // The rows of a return to the login screen: the gateway's "auth_required" without a text
    // and with one, a logout; the item that shows the message and what a reader reads there.
    void sentBackRows();
    // Back at the login screen (from a broadcast, when the gateway sent the user back), the
    // screen shows the message the user was sent back with, and a reader reads it.
    void checkSentBackWith(const QString &gatewayText, const QString &message, const QString &shownIn,
                           const QString &read);
    // The login screen once it has taken the model's state as it came up.
    QQuickItem *loginScreenUp();
    // The editor `editor` of the game page at the window's bottom has the focus when the guidance
    // banner comes above it: the page follows it, and it stays whole inside the window.
    void checkFocusStaysInViewAsBannerComes(const QString &editor);

    // The system broadcast sheet that the game page's record button opens shows the focus ring
    // on its focused button from its opening, and moves it with Tab.
    void checkSheetShowsItsFocus();

    // The rows of a banner test: each banner on each screen, or each screen.
    void bannerOnScreenRows();
    void screenRows();
    // Each banner comes and goes with its condition, as often as it changes, on a screen that
    // is already up (the guidance during a broadcast, as the gateway sends it).
    void checkBannerFollows(const QString &banner, const QString &screen);
    // All three banners at once, in the page's own stack and spacing.
    void checkBannersInThePageStack(const QString &screen);

    AccountPeerProcess m_account;
    GatewayPeerProcess m_gateway;
    quint16 m_loopbackPort = 0;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<ViewHarness> m_view;

private:
    // Gives the root's window the keyboard, as the user's click on it would.
    void activate();
    // Logs in afresh, brings `screen` up (after starting a broadcast when `broadcast`) and runs
    // `check` on it with the banners' conditions; logs out after.
    void onFreshScreen(const QString &screen, bool broadcast,
                       const std::function<void(StatusBannerConditions &, QQuickItem *)> &check);

    const Edition m_edition;
    int m_logins = 0;
};
