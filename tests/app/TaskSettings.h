#pragma once
// The settings folder of a scheduled run as the program itself saves it: one backup with a
// revision copy and a mirror, optionally a sync copy, set up and saved.

#include "settings/DataRec.h"
#include "settings/SystemSettings.h"

#include <QRect>

namespace velv::test {

// Empty `sync`: no sync copy. Answers whether the settings were saved.
inline bool WriteTaskSettings(const QString& target, const QString& mirror,
                              const QString& sync = {})
{
    DataRecList.clear();
    NewDataRec(0, QStringLiteral("Work"));
    TDataRec& rec = DataRecList[0];
    rec.TagetDir = target;
    rec.RevisionPath = target;
    rec.SubFoldercopyF = true;
    rec.MirroringF = true;
    rec.MirrorDelF = true;
    rec.MirrorPath = mirror;
    if (!sync.isEmpty()) {
        rec.subcopy1F = true;
        rec.SubcopyPath1_1 = target;
        rec.SubcopyPath1_2 = sync;
        rec.SubFoldercopyop1 = true;
    }
    SystemSettings = TSystemSettings{};
    SystemSettings.SetupDoneF = true;
    SystemSettings.StartVisible = false;
    const bool saved = SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080));
    DataRecList.clear();
    return saved;
}

} // namespace velv::test
