#pragma once
// Runs one whole job on its worker thread against a recording host, as a front end does,
// and keeps what the job reported.

#include "platform/MessageBox.h"
#include "settings/BackUpOutcome.h"
#include "settings/DataRec.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The tests write a setup as a designated initializer that names only what differs from the
// defaults; GCC 12 warns about every member left out even so.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velv::test {

struct JobSetup
{
    TbackUpState state = TbackUpState::stBackUP;
    bool all = false;
    int current = 0;
    bool recycle = false;
    bool yesToAll = false;
    TSycCopyParam sync;
    TDeleteFolderParam clean;
    QList<Answer> answers;                      // for the overwrite question, in order
    std::function<void(const QString&)> onLine; // sees every new line; may request stop
    int listingSettleMs = -1;                   // see TJobConfig::ListingSettleMs
    QDate today;                                // see TJobConfig::Today
};

struct JobOutcome
{
    QStringList lines;  // every posted line, appended results joined to their line
    QStringList logged; // the lines that went to the job log
    QStringList questions;
    QStringList added; // "index:relative path" of every Additem
    QStringList deleteAtEnd;
    int progressSteps = 0;
    int errors = 0, copied = 0, deletedFiles = 0, deletedFolders = 0, renamed = 0;
    int listingsTaken = 0;      // listings one pass kept and a later one used
    QList<RunOutcome> outcomes; // of each backup the job ran

    bool has(const QString& line) const { return lines.contains(line); }
    int countContaining(const QString& part) const;
    QString dump() const { return lines.join(u'\n'); }
};

JobOutcome RunJob(const JobSetup& setup);
// Requests a stop of the job that is running (from inside onLine).
void RequestStop();

// Puts the records into DataRecList in order.
void SetRecords(const QList<TDataRec>& records);
// A record whose incremental copy or mirror copies `target` into `mirror`, with nothing
// else selected.
TDataRec MirrorRecord(const QString& target, const QString& mirror, bool mirrorDel);
TDataRec SyncRecord(const QString& p1, const QString& p2);

} // namespace velv::test
