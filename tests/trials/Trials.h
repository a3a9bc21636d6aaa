#pragma once
// What the trials share: snapshots of real trees, the job child and how it is stopped,
// and the list of faults a trial found (a trial goes on after a fault, so that its
// figures tell how often, not only whether).

#include "settings/DataRec.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv::test {

struct FileState
{
    QByteArray content;
    qint64 mtimeNs = 0;
};

// Every regular file below a folder by its relative path, links left out (never
// followed); the copy's temporary files are kept apart in `temps`.
struct Snapshot
{
    QMap<QString, FileState> files;
    QStringList temps;
    QStringList folders; // relative, with trailing "/"
};
Snapshot TakeSnapshot(const QString& root);

// Makes `to` a copy of `from` (modes and nanosecond times kept); `to` itself stays the
// folder it was.
void CopyTree(const QString& from, const QString& to);
void RemoveTree(const QString& root);
// Bytes in use on the file system that holds `folder`.
qint64 UsedBytes(const QString& folder);

// The settings folder holding exactly these backups, as the program saves it.
void WriteSettings(const QList<TDataRec>& records);

// One run of the job child. `killAt` sees every line as it comes (already split into kind
// and text) and answers true to have the child killed at once.
struct ChildResult
{
    bool killed = false;
    bool midOperation = false; // the last line announced a file step that never finished
    bool ended = false;        // the child wrote its END line and exited 0
    int errors = -1, copied = -1;
    QStringList lines;
    QByteArray stderrText;
};
using KillPolicy = std::function<bool(const QString& line)>;
// With `pauseAt` > 0 the child waits before its pauseAt-th file step until `killAt` has
// seen the line "P" (and answered false).
ChildResult RunChild(const QStringList& args, const KillPolicy& killAt = {}, int pauseAt = 0);

// A trial's size from the environment variable `name`: a whole number above 0, else `fallback`
// (the short form ./test.sh runs).
int TrialSetting(const char* name, int fallback);

// Faults found by a trial, each with the round and kind it was found in.
class Faults
{
public:
    void add(const QString& where, const QString& what) { mList.append(where + u": " + what); }
    qsizetype count() const { return mList.size(); }
    QString text() const { return mList.join(u'\n'); }

private:
    QStringList mList;
};

// The relative path a revision file stands for: its "BackUp yyyy_MM_dd[_n]/" folder left out.
QString WithoutRevisionFolder(const QString& rel);

} // namespace velv::test
