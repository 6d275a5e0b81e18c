/*
 * Decides the build's interface edition by reading the TavrinBrand build setting anew on every
 * call.
 */
#include "BrandUI.h"

#include <BuildEnvironment.h>

namespace BrandUI {

Edition current()
{
    return BuildEnvironment::string(QStringLiteral("TavrinBrand")) == QLatin1String("vex") ? Edition::vex
                                                                                          : Edition::nu;
}

} // namespace BrandUI
