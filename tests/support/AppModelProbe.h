#pragma once

#include <AppModel.h>

// Sets the model's published conditions that nothing changes while the app runs: the build's
// recognition server address and the loopback receiver's start failure.
class AppModelProbe
{
public:
    static void setServerBase(AppModel &model, const QString &base) { model.setServerBase(base); }
    static void setReceiverError(AppModel &model, const QString &error) { model.setReceiverError(error); }
};
