#pragma once
// The job kinds the trials put through faults: each sets up its trees and settings for a
// round, tells what an interrupted or failed run may leave behind, and what the next
// complete run must give.

#include "Trials.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace velv::test {

class Kind
{
public:
    virtual ~Kind() = default;
    virtual void Prepare(int round) = 0;
    virtual QStringList Args() const { return {QStringLiteral("backup")}; }
    // After a run that was killed or failed part-way: no partial file under a real name,
    // no old version gone before its new one was whole, the source untouched.
    virtual void CheckAfterKill(Faults& faults, const QString& where) = 0;
    virtual void CheckComplete(Faults& faults, const QString& where) = 0;
    // Folders whose copy's temporary files are counted.
    virtual QStringList Destinations() const = 0;
    // The one folder the job writes to or deletes from, to fill or deny; empty for none.
    virtual QString WrittenFolder() const = 0;
    // Whether a run after a complete one must copy nothing.
    virtual bool Idempotent() const { return true; }
};

// "FirstMirror", "MirrorAfterChanges", "RevisionCopy", "TwoWaySync", "BatonOneWaySync",
// "Maintenance"; each builds its trees below `root`.
const QStringList& KindNames();
std::unique_ptr<Kind> MakeKind(const QString& name, const QString& root);

int CountTemps(const QStringList& folders);
// The settings folder's files: each either as it was or a whole new version.
void CheckSettings(const Snapshot& before, Faults& faults, const QString& where);

} // namespace velv::test
