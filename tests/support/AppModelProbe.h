#pragma once

#include <AppModel.h>

// What the running app gives a test no way to reach: the model's published conditions that
// nothing changes while the app runs (the build's recognition server address, the loopback
// receiver's start failure), and a fetch of the open platforms, which the app asks for at start,
// at a login and on coming back to the foreground (a state the desktop never enters).
class AppModelProbe
{
public:
    static void setServerBase(AppModel &model, const QString &base) { model.setServerBase(base); }
    static void setReceiverError(AppModel &model, const QString &error) { model.setReceiverError(error); }
    static void refreshOpenPlatforms(AppModel &model, const QString &reason) { model.refreshOpenPlatforms(reason); }
};
