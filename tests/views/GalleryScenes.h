#pragma once

#include <QList>

#include <functional>

class FakeServices;
class ViewHarness;

// A screen of the default edition in one of its main states: its QML and size, the state of
// the model's doubles before it loads and the taps after. The gallery saves each one; the kit
// suite checks rules over all of them.
struct GalleryScene
{
    const char *name;
    const char *qml;
    int height;
    std::function<void(FakeServices &)> state;
    std::function<void(ViewHarness &)> action;
    int width = 390;
};

QList<GalleryScene> galleryScenes();
