#pragma once

#include "TextSize.h"

#include <QtQml/qqml.h>

// The user's text size as the singleton "TextSize" (factor), one per engine.
struct TextSizeForeign
{
    Q_GADGET
    QML_FOREIGN(TextSize)
    QML_NAMED_ELEMENT(TextSize)
    QML_SINGLETON
};
