#pragma once
// Names that differ only in case, copied to a destination that takes them for one name:
// there the second would silently replace the first, so it is left out with an error line.

#include <QHash>
#include <QString>

namespace velv {

class TBackUpJobThread;

// The names of one source folder taken so far for a destination that folds case.
class CaseTwins
{
public:
    explicit CaseTwins(bool destinationFoldsCase) : mActive(destinationFoldsCase) {}
    // Empty when `name` is the first of its spelling; else the name taken before it, which
    // the destination holds under the same name.
    QString TwinOf(const QString& name);

private:
    bool mActive;
    QHash<QString, QString> mTaken; // case-folded name -> the name taken
};

// True when `name` in the source folder S is a twin of a name taken before: then its error
// line, naming both, is in the job log and counted, and `name` must not go to D.
bool CaseTwinLeftOut(TBackUpJobThread& job, CaseTwins& twins, const QString& S, const QString& name,
                     const QString& D);

} // namespace velv
