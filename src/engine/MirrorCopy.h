#pragma once
// Incremental copy and mirror: copy what is missing or out of date (CopyChangedFiles) and
// delete what has no source any more (DeleteOrphans, in MirrorDeletion.cpp). The sync copy
// uses the same two building blocks.

#include "engine/MirrorOptions.h"
#include "platform/FileSystem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

namespace velv {

class TBackUpJobThread;
struct PlannedDeletion;

class TMirrorCopy
{
public:
    explicit TMirrorCopy(TBackUpJobThread& job) : mJob(job) {}

    // Copies the files of S (and, with recurse, its sub-folders) that are missing in D or
    // older there. `err` collects write failures by OR: 1 a file failed, 2 the destination
    // is full or denied. Every source folder is read as opened without following a link
    // below options.sourceRoot.
    void CopyChangedFiles(int i, const QString& S, uint8_t& err, unsigned v,
                          const TCopyChangedOptions& options, const QString& D);

    // Deletes from C (inside the destination root R) what has no counterpart below the
    // source root.
    void DeleteOrphans(int i, const QString& R, const QString& C, const QString& sourceRoot,
                       const TDeleteOrphansOptions& options, unsigned v);

    // The incremental copy or mirror of one folder P of the target tree, run by the walk
    // with P as it opened it and its listing.
    void CopyFolder(int i, const QString& P, const DestFolder& folder,
                    const QList<FolderEntry>& listed);

    // The mirror deletion of a backup, before the walk.
    void DeleteMirrorOrphans(int i);

private:
    struct CopyRun;
    struct DeleteRun;
    // D as the folder `name` of its parent folder, already open.
    struct SubFolder
    {
        const DestFolder& parent;
        const QString& name;
    };
    // A source folder as opened and listed, with the stamp it had before (all zero: not taken).
    struct Listed
    {
        const QString& path;
        const DestFolder& folder;
        FolderStamp stamp;
        const QList<FolderEntry>& entries;
    };
    // CopyChangedFiles; `listed`, when given, is S as the caller opened and listed it.
    void CopyChanged(int i, const QString& S, uint8_t& err, unsigned v,
                     const TCopyChangedOptions& options, const QString& D, const Listed* listed);
    // `listed`, when given, is S as the caller opened and listed it; `from`, when given, the
    // folder S is opened from (else from the source's root); `in` the same for D.
    bool CopyFolderFiles(CopyRun& run, const QString& S, uint8_t& err, unsigned v, const QString& D,
                         const Listed* listed, const SubFolder* from = nullptr,
                         const SubFolder* in = nullptr);
    bool CopyEntries(CopyRun& run, const Listed& source, uint8_t& err, unsigned v, const QString& D,
                     const DestFolder& dest);
    bool TwoVersionsInOneGrain(const CopyRun& run, const Listed& source, const FolderEntry& src,
                               const DestFolder& dest, const FolderEntry& dst);
    bool CopyIfStillNeeded(CopyRun& run, const Listed& source, const FolderEntry& listed,
                           uint8_t& err, const QString& D, const DestFolder& dest);
    bool CopyOneFile(CopyRun& run, const Listed& source, const FolderEntry& src, uint8_t& err,
                     const QString& D, const DestFolder& dest);
    // What CopyOneFile would do, put into the job's plan.
    void PlanCopy(const CopyRun& run, const Listed& source, const FolderEntry& src,
                  const QString& D, const DestFolder& dest);
    // `held`, when given, is set where a warning would be said, and nothing is said.
    bool EnterFolder(const QString& firstLevel, const QString& deeperLevel, const QString& parent,
                     unsigned v, const QString& name, bool isDestination, bool* held = nullptr);
    // An opened destination folder and its path.
    struct Opened
    {
        const DestFolder& folder;
        const QString& path;
    };
    // F: the source folder of C; `in`: where C is opened from (else from the root).
    bool DeleteIn(DeleteRun& run, const QString& C, const QString& F, unsigned v,
                  const SubFolder* in = nullptr);
    int OpenDeletionFolder(const DeleteRun& run, const QString& C, const SubFolder* in,
                           DestFolder& out);
    bool DeleteFolder(DeleteRun& run, const SubFolder& sub, const QString& path);
    // The renames found for C by the planning pass, which finds them, or for the real one.
    QHash<QString, QString> RenamesIn(DeleteRun& run, const Opened& C, const QString& F,
                                      const QList<FolderEntry>& dest,
                                      const QList<FolderEntry>& source, unsigned v);
    // The folder `from` of C, renamed to `to` in the source: moved there and then treated
    // as any folder, or deleted when it cannot be moved. Answers whether C changed.
    bool FollowRenamedFolder(DeleteRun& run, const Opened& C, const QString& F, const QString& from,
                             const QString& to, unsigned v);
    bool MoveRenamed(const Opened& C, const QString& from, const QString& to, bool folder);
    // Whether the deletions the planning pass counted may go: asked when the source holds
    // no file at all, or when they take more than half of the destination's files.
    bool DeletionAgreed(const DeleteRun& plan, const QString& C);
    // The question DeletionAgreed asks for the plan, empty when none is asked.
    QString DeletionQuestion(const DeleteRun& plan, const QString& C) const;
    // A deletion pass planned at the job's start, taken by the run's pass, and kept by the
    // plan's.
    void TakePlannedPass(DeleteRun& run, const PlannedDeletion& planned);
    void KeepPlannedPass(const QString& key, const DeleteRun& run);
    // A planning job notes the question in its plan instead of asking it.
    void PlanQuestion(const DeleteRun& plan, const QString& C);
    void PlanRename(const QString& path, const QString& to);

    void DeleteOneFile(const DestFolder& folder, const QString& C, const QString& n);
    // The emptied folder C (`path`), removed from its parent.
    void RemoveFolder(const SubFolder& C, const QString& path);

    TBackUpJobThread& mJob;
};

} // namespace velv
