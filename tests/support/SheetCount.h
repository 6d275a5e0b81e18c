#pragma once

#include "ViewHarness.h"

#include <BroadcastSheet.h>

#include <QSignalSpy>

// How often one tap on `item` opens the system broadcast sheet; the sheet is closed after.
inline int sheetsOpenedByTap(ViewHarness &view, QQuickItem *item)
{
    BroadcastSheet &sheet = BroadcastSheet::shared();
    QSignalSpy presented(&sheet, &BroadcastSheet::presented);
    view.tap(item);
    view.settle();
    sheet.cancel();
    return int(presented.count());
}
