#pragma once

#include "FakeServices.h"
#include "VexHarness.h"

#include <QList>

#include <functional>

// One screenshot of the Vex gallery: the QML of the screen (the Vex module imported), its
// window size, the model state before loading and the taps after it. Saved as vex-<name>.png.
struct VexScene
{
    const char *name;
    const char *qml;
    int width = 390;
    int height = 844;
    std::function<void(FakeServices &)> state = {};
    std::function<void(VexHarness &)> action = {};
};

// The scenes of each area, one function per area (gallery_<area>.cpp).
QList<VexScene> kitScenes();
QList<VexScene> lobbyScenes();
QList<VexScene> squidScenes();
QList<VexScene> gameScenes();
// The lobby's manual broadcast row and a pressed row of its list group.
QList<VexScene> lobbyDetailScenes();
// The account page with a name too long for its three lines.
QList<VexScene> accountNameScenes();

// Every scene of the gallery, in the order it saves them.
inline QList<VexScene> allScenes()
{
    QList<VexScene> scenes;
    scenes << kitScenes() << lobbyScenes() << squidScenes() << gameScenes();
    scenes << lobbyDetailScenes() << accountNameScenes();
    return scenes;
}
