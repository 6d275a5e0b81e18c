#pragma once

#include <QString>

// The shared container used with the broadcast extension.
namespace AppGroup {

// The suite name of the shared-container defaults (build setting TavrinAppGroupID), read
// once; "" when absent.
QString identifier();

} // namespace AppGroup
