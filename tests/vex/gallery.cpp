// Saves screenshots of the Vex edition's screens and kit in their main states, for a person
// to look at: tavrin_vex_gallery <output folder>; every file is named vex-<scene>.png.

#include "Gallery.h"
#include "VexGallery.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

int main(int argc, char *argv[])
{
    Gallery gallery(argc, argv, QStringLiteral("gallery/vex"));
    return gallery.save<VexHarness>(allScenes(), QStringLiteral("vex-"));
}
