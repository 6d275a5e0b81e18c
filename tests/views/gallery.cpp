// Saves screenshots of the default edition's screens in their main states, for a person to
// look at: gallery-views <output folder>.

#include "Gallery.h"
#include "GalleryScenes.h"
#include "ViewHarness.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrin_ViewsPlugin)

int main(int argc, char *argv[])
{
    Gallery gallery(argc, argv, QStringLiteral("gallery/views"));
    return gallery.save<ViewHarness>(galleryScenes());
}
