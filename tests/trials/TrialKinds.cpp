/*
 * Builds the six job kinds the fault trials run: a mirror from scratch or over an older mirror, a
 * revision copy, a two-way sync, a baton one-way sync, and maintenance of dated folders. Each
 * constructor generates seeded trees below the root and writes the settings; the
 * mirror-after-changes and revision kinds also run the child once to reach a finished earlier
 * state. Prepare resets the written folders from those fixed trees and takes before-snapshots.
 * CheckAfterKill judges what an interrupted run left against those snapshots, and CheckComplete
 * judges what a finished run left. Shared helpers decide which names are the program's own state
 * files and which contents count as whole.
 */
#include "TrialKinds.h"

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Both are matched with endsWith, so a marker or record inside any subfolder counts as well.
constexpr char16_t kMarker[] = u"SynchroData.dat";
constexpr char16_t kRecord[] = u"BackUpData.dat";

// Writes three files of 3 MiB each (786432 random 32-bit words times 4 bytes), one under a
// non-ASCII folder and one two levels deep. The seed fixes both the bytes and the random times, so
// every round sees the same tree; with `recent` the fixed value 10 replaces the random one taken
// from [1000, 100000).
void AddLargeFiles(const QString& root, unsigned seed, bool recent = false)
{
    QRandomGenerator rng(seed);
    const QStringList names = {QStringLiteral("big0.dwg"), QStringLiteral("図面0/big1.dwg"),
                               QStringLiteral("sub/deep/big2.bin")};
    for (const QString& name : names) {
        QList<quint32> words(3 * 1024 * 1024 / 4);
        rng.fillRange(words.data(), words.size());
        WriteFile(root + name,
                  QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4));
        SetMtime(root + name, recent ? 10 : rng.bounded(1000, 100000),
                 long(rng.bounded(1000000000)));
    }
}

// Files the program keeps beside the user's: the baton marker, the time record, and the
// mark of a revision folder whose copy was cut off.
bool IsStateName(const QString& rel)
{
    return rel.endsWith(kMarker) || rel.endsWith(kRecord) || rel.endsWith(u"/.velv-incomplete") ||
           rel.endsWith(u"/.velv-errors");
}

// A file the program itself writes in one go: either its old bytes or a whole new version.
bool WholeOrOld(const QString& rel, const Snapshot& before, const FileState& now)
{
    // A new version counts as whole when it is nonempty and ends in a newline, so an empty file or
    // one cut off before its last newline is reported.
    if (before.files.contains(rel) && before.files[rel].content == now.content) return true;
    return !now.content.isEmpty() && now.content.endsWith('\n');
}

// The source must hold exactly what it held before, except the files the job keeps there.
void CheckUntouched(const Snapshot& before, const Snapshot& after, Faults& faults,
                    const QString& where)
{
    // The first pass finds files gone or changed and the second finds new ones; state names are
    // skipped in both because the job may write them into the source.
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
        if (IsStateName(it.key())) continue;
        if (!after.files.contains(it.key()))
            faults.add(where, u"source file gone: " + it.key());
        else if (after.files[it.key()].content != it.value().content)
            faults.add(where, u"source file changed: " + it.key());
    }
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
        if (!IsStateName(it.key()) && !before.files.contains(it.key()))
            faults.add(where, u"file appeared in the source: " + it.key());
}

// `copy` holds exactly the files of `source` with the same content and time.
void CheckEqual(const Snapshot& source, const Snapshot& copy, Faults& faults, const QString& where)
{
    // mtimeNs is compared to the nanosecond, so a copy must carry over the exact modification
    // time, not just the bytes.
    for (auto it = source.files.cbegin(); it != source.files.cend(); ++it) {
        if (IsStateName(it.key())) continue;
        const auto found = copy.files.constFind(it.key());
        if (found == copy.files.cend())
            faults.add(where, u"missing after the next run: " + it.key());
        else if (found->content != it->content || found->mtimeNs != it->mtimeNs)
            faults.add(where, u"differs after the next run: " + it.key());
    }
    for (auto it = copy.files.cbegin(); it != copy.files.cend(); ++it)
        if (!IsStateName(it.key()) && !source.files.contains(it.key()))
            faults.add(where, u"left over after the next run: " + it.key());
}

class MirrorKind : public Kind
{
public:
    // With afterChanges, t0 is first mirrored in full to m0 by a child run, and t1 (t0 changed,
    // with newer large files) becomes the source, so each round updates an older mirror; otherwise
    // each round mirrors t0 into an empty folder.
    MirrorKind(const QString& root, bool afterChanges) : mAfterChanges(afterChanges)
    {
        mT0 = root + u"t0/";
        GenerateTree(mT0, 11, 60);
        AddLargeFiles(mT0, 12);
        mM = root + u"m/";
        if (afterChanges) {
            mT1 = root + u"t1/";
            CopyTree(mT0, mT1);
            ChangeTree(mT1, 5);
            AddLargeFiles(mT1, 13, true); // new versions of the large files
            mM0 = root + u"m0/";
            WriteSettings({MirrorRecord(mT0, mM0, true)});
            // The result is not looked at; only the tree this run leaves in m0 matters.
            RunChild(Args());
        }
        mSource = afterChanges ? mT1 : mT0;
        // These settings replace the ones written for the m0 run and are the ones every round runs
        // with.
        WriteSettings({MirrorRecord(mSource, mM, true)});
    }
    void Prepare(int) override
    {
        if (mAfterChanges)
            CopyTree(mM0, mM);
        else
            RemoveTree(mM);
        // Both snapshots are taken after the reset, so they are the baseline for this round's
        // checks.
        mSourceBefore = TakeSnapshot(mSource);
        mBefore = TakeSnapshot(mM);
    }
    void CheckAfterKill(Faults& faults, const QString& where) override
    {
        const Snapshot now = TakeSnapshot(mM);
        CheckUntouched(mSourceBefore, TakeSnapshot(mSource), faults, where);
        // Each file now in the mirror must equal either its old mirror content or the source
        // content at the same path; anything else is a partial write or came from elsewhere.
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            const bool old =
                mBefore.files.contains(it.key()) && mBefore.files[it.key()].content == it->content;
            const bool fresh = mSourceBefore.files.contains(it.key()) &&
                               mSourceBefore.files[it.key()].content == it->content;
            if (!old && !fresh) faults.add(where, u"partial or foreign content: " + it.key());
        }
        // A file whose source still exists is replaced, never first removed.
        for (auto it = mBefore.files.cbegin(); it != mBefore.files.cend(); ++it)
            if (mSourceBefore.files.contains(it.key()) && !now.files.contains(it.key()))
                faults.add(where, u"old version gone before the new one was complete: " + it.key());
    }
    void CheckComplete(Faults& faults, const QString& where) override
    {
        // The mirror is checked against the source as it was at Prepare, times included.
        CheckEqual(mSourceBefore, TakeSnapshot(mM), faults, where);
    }
    QStringList Destinations() const override { return {mM}; }
    QString WrittenFolder() const override { return mM; }

private:
    bool mAfterChanges;
    QString mT0, mT1, mM0, mM, mSource;
    Snapshot mSourceBefore, mBefore;
};

class RevisionKind : public Kind
{
public:
    // tbase is t0 after one complete revision run into revsbase; each round copies tbase and, on
    // odd rounds, revsbase back, so the child's setup run happens only once.
    explicit RevisionKind(const QString& root)
    {
        const QString t0 = root + u"t0/";
        GenerateTree(t0, 31, 60);
        AddLargeFiles(t0, 32);
        mT1 = root + u"t1/";
        CopyTree(t0, mT1);
        ChangeTree(mT1, 6);
        // The state after one complete run: records in the target, one revision folder.
        mTBase = root + u"tbase/";
        mRevsBase = root + u"revsbase/";
        CopyTree(t0, mTBase);
        WriteSettings({RevisionRecord(mTBase, mRevsBase)});
        RunChild(Args());
        mT = root + u"t/";
        mRevs = root + u"revs/";
        WriteSettings({RevisionRecord(mT, mRevs)});
    }
    // Even rounds: the first revision copy; odd rounds: a copy after the user's changes.
    void Prepare(int round) override
    {
        CopyTree(mTBase, mT);
        if (round % 2 == 0) {
            RemoveTree(mRevs);
            // Removing every time record makes the round's run behave as a first one.
            for (const QString& rel : TakeSnapshot(mT).files.keys())
                if (rel.endsWith(kRecord)) QFile::remove(mT + rel);
        } else {
            CopyTree(mRevsBase, mRevs);
            // The trailing slash on mT1 makes rsync copy its contents into mT. --delete brings mT
            // in line with t1, and rsync does not delete excluded files, so the time records from
            // the base run stay.
            QProcess::execute(QStringLiteral("rsync"),
                              {QStringLiteral("-a"), QStringLiteral("--delete"),
                               QStringLiteral("--exclude=") + QString::fromUtf16(kRecord), mT1,
                               mT});
        }
        mSourceBefore = TakeSnapshot(mT);
        mBefore = TakeSnapshot(mRevs);
    }
    void CheckAfterKill(Faults& faults, const QString& where) override
    {
        const Snapshot source = TakeSnapshot(mT);
        CheckUntouched(mSourceBefore, source, faults, where);
        // The job may rewrite its state files in the source, but each must then pass WholeOrOld.
        for (auto it = source.files.cbegin(); it != source.files.cend(); ++it)
            if (IsStateName(it.key()) && !WholeOrOld(it.key(), mSourceBefore, *it))
                faults.add(where, u"record not whole: " + it.key());
        const Snapshot now = TakeSnapshot(mRevs);
        // Files of the revision folders present before the run must still exist with the same
        // bytes.
        for (auto it = mBefore.files.cbegin(); it != mBefore.files.cend(); ++it)
            if (!now.files.contains(it.key()) || now.files[it.key()].content != it->content)
                faults.add(where, u"earlier revision changed: " + it.key());
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            if (mBefore.files.contains(it.key()) || IsStateName(it.key())) continue;
            // A new file is mapped back to its source path by removing the revision folder segment
            // and must equal the source there.
            const QString rel = WithoutRevisionFolder(it.key());
            if (!mSourceBefore.files.contains(rel) ||
                mSourceBefore.files[rel].content != it->content)
                faults.add(where, u"partial or foreign content: " + it.key());
        }
    }
    // Every file of the source as it is now has a revision that holds it.
    void CheckComplete(Faults& faults, const QString& where) override
    {
        // A multimap, because several revision folders can hold the same relative path; it is
        // enough that any one of them holds the current bytes.
        QMultiMap<QString, QByteArray> kept;
        const Snapshot now = TakeSnapshot(mRevs);
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it)
            kept.insert(WithoutRevisionFolder(it.key()), it->content);
        for (auto it = mSourceBefore.files.cbegin(); it != mSourceBefore.files.cend(); ++it)
            if (!IsStateName(it.key()) && !kept.values(it.key()).contains(it->content))
                faults.add(where, u"no revision holds the current version: " + it.key());
    }
    QStringList Destinations() const override { return {mRevs}; }
    QString WrittenFolder() const override { return mRevs; }

private:
    QString mT1, mTBase, mRevsBase, mT, mRevs;
    Snapshot mSourceBefore, mBefore;
};

class SyncKind : public Kind
{
public:
    // s1 and s2 start from one tree and diverge with different change seeds, and s2 alone gets new
    // large files, so both sides hold changes the other lacks.
    SyncKind(const QString& root, bool baton) : mBaton(baton)
    {
        const QString t0 = root + u"t0/";
        GenerateTree(t0, 41, 50);
        AddLargeFiles(t0, 42);
        mS1 = root + u"s1/";
        mS2 = root + u"s2/";
        CopyTree(t0, mS1);
        CopyTree(t0, mS2);
        ChangeTree(mS1, 21);
        ChangeTree(mS2, 22);
        AddLargeFiles(mS2, 43); // newer large versions on one side
        mP1 = root + u"p1/";
        mP2 = root + u"p2/";
        TDataRec rec = SyncRecord(mP1, mP2);
        rec.SubFoldercopyop1 = true;
        WriteSettings({rec});
    }
    void Prepare(int) override
    {
        CopyTree(mS1, mP1);
        CopyTree(mS2, mP2);
        // "1": folder 2 is the parent and folder 1 loses what folder 2 lacks.
        if (mBaton) WriteFile(mP2 + kMarker, "1");
        mBefore1 = TakeSnapshot(mP1);
        mBefore2 = TakeSnapshot(mP2);
    }
    void CheckAfterKill(Faults& faults, const QString& where) override
    {
        const Snapshot now1 = TakeSnapshot(mP1), now2 = TakeSnapshot(mP2);
        // In baton mode folder 2 must stay exactly as it was and only folder 1 is judged; a
        // two-way run judges both sides.
        if (mBaton) CheckUntouched(mBefore2, now2, faults, where + u" (parent)");
        CheckSide(now1, mBefore1, mBefore2, faults, where + u" (folder 1)");
        if (!mBaton) CheckSide(now2, mBefore2, mBefore1, faults, where + u" (folder 2)");
    }
    void CheckComplete(Faults& faults, const QString& where) override
    {
        const Snapshot now1 = TakeSnapshot(mP1), now2 = TakeSnapshot(mP2);
        if (mBaton) {
            // A finished baton run must leave folder 1 equal to the parent as it was before.
            CheckEqual(mBefore2, now1, faults, where);
            return;
        }
        // Both sides must end up equal to each other. For a file both held, a time gap under 2 s
        // is too close to call and is skipped: at 5.0 s and 6.5 s nothing is checked, while at 5.0
        // s and 8.0 s the 8.0 s content must win.
        CheckEqual(now1, now2, faults, where);
        for (auto it = now1.files.cbegin(); it != now1.files.cend(); ++it) {
            const FileState* a = Find(mBefore1, it.key());
            const FileState* b = Find(mBefore2, it.key());
            if (!a || !b || qAbs(a->mtimeNs - b->mtimeNs) < 2000000000LL) continue;
            const FileState& newer = a->mtimeNs > b->mtimeNs ? *a : *b;
            if (it->content != newer.content) faults.add(where, u"older version won: " + it.key());
        }
    }
    QStringList Destinations() const override { return {mP1, mP2}; }
    // The baton run writes only to folder 1; the two-way run's fault side is folder 2.
    QString WrittenFolder() const override { return mBaton ? mP1 : mP2; }

private:
    static const FileState* Find(const Snapshot& s, const QString& rel)
    {
        const auto it = s.files.constFind(rel);
        // The pointer points into the snapshot's map and stays valid only while that snapshot is
        // not changed.
        return it == s.files.cend() ? nullptr : &*it;
    }
    // Each file of a side is its own old version or the other side's; a file that both
    // sides held is never missing, and a two-way run deletes nothing at all.
    void CheckSide(const Snapshot& now, const Snapshot& own, const Snapshot& other, Faults& faults,
                   const QString& where) const
    {
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            if (IsStateName(it.key())) continue;
            const FileState* a = Find(own, it.key());
            const FileState* b = Find(other, it.key());
            if (!(a && a->content == it->content) && !(b && b->content == it->content))
                faults.add(where, u"partial or foreign content: " + it.key());
        }
        for (auto it = own.files.cbegin(); it != own.files.cend(); ++it) {
            // Only a baton run may drop a file, and only one that the other side lacks.
            const bool mayGo = mBaton && !other.files.contains(it.key());
            if (!IsStateName(it.key()) && !mayGo && !now.files.contains(it.key()))
                faults.add(where, u"file gone: " + it.key());
        }
    }

    bool mBaton;
    QString mS1, mS2, mP1, mP2;
    Snapshot mBefore1, mBefore2;
};

class MaintenanceKind : public Kind
{
public:
    // Makes 12 dated folders, 6 ages at the top level and 6 under sub/. Each holds 60 files of 100
    // to 19999 bytes, filled with one letter, and each folder's time is set to its date. Ages 20,
    // 40 and 80 go to mOld and ages 0, 3 and 10 go to mYoung, matching the 14 days passed in Args.
    explicit MaintenanceKind(const QString& root)
    {
        mBase = root + u"base/";
        QRandomGenerator rng(51);
        const int ages[] = {0, 3, 10, 20, 40, 80};
        // QString() stands for the top level of the tree.
        for (const QString& folder : {QString(), QStringLiteral("sub/")}) {
            for (int age : ages) {
                const QDateTime made = BaseTime().addDays(-age);
                const QString name = made.toString(u"'BackUp 'yyyy_MM_dd"_s);
                for (int k = 0; k < 60; ++k)
                    WriteFile(mBase + folder + name + QStringLiteral("/f%1.dwg").arg(k),
                              QByteArray(rng.bounded(100, 20000), char('a' + k % 26)));
                SetMTime(mBase + folder + name, made);
                (age > 14 ? mOld : mYoung).append(folder + name + u'/');
            }
        }
        mRevs = root + u"revs/";
        WriteSettings({RevisionRecord(root + u"t/", mRevs)});
    }
    QStringList Args() const override
    {
        return {QStringLiteral("maintenance"), mRevs, QStringLiteral("14")};
    }
    void Prepare(int) override
    {
        // Copying base back each round restores the folders a previous round deleted.
        CopyTree(mBase, mRevs);
        mBefore = TakeSnapshot(mRevs);
    }
    void CheckAfterKill(Faults& faults, const QString& where) override
    {
        const Snapshot now = TakeSnapshot(mRevs);
        // Deleting is allowed here, but no file may change and none may appear.
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it)
            if (!mBefore.files.contains(it.key()) || mBefore.files[it.key()].content != it->content)
                faults.add(where, u"changed or foreign file: " + it.key());
        CheckYoung(now, faults, where);
    }
    void CheckComplete(Faults& faults, const QString& where) override
    {
        const Snapshot now = TakeSnapshot(mRevs);
        CheckYoung(now, faults, where);
        // Snapshot folder entries end in '/', as the mOld entries do, so the names compare
        // directly.
        for (const QString& old : mOld)
            if (now.folders.contains(old)) faults.add(where, u"old folder kept: " + old);
    }
    QStringList Destinations() const override { return {mRevs}; }
    QString WrittenFolder() const override { return mRevs; }
    // Maintenance is exempt from the check that a repeat run copies nothing.
    bool Idempotent() const override { return false; }

private:
    void CheckYoung(const Snapshot& now, Faults& faults, const QString& where) const
    {
        for (auto it = mBefore.files.cbegin(); it != mBefore.files.cend(); ++it) {
            // The young prefixes end in '/', so a prefix matches only files inside that exact
            // folder.
            const bool young = std::any_of(mYoung.cbegin(), mYoung.cend(), [&](const QString& f) {
                return it.key().startsWith(f);
            });
            if (young &&
                (!now.files.contains(it.key()) || now.files[it.key()].content != it->content))
                faults.add(where, u"file within the keeping period lost: " + it.key());
        }
    }

    QString mBase, mRevs;
    QStringList mOld, mYoung;
    Snapshot mBefore;
};
} // namespace

// The names are in the same order as in the header and match the strings MakeKind tests.
const QStringList& KindNames()
{
    static const QStringList names = {u"FirstMirror"_s, u"MirrorAfterChanges"_s, u"RevisionCopy"_s,
                                      u"TwoWaySync"_s,  u"BatonOneWaySync"_s,    u"Maintenance"_s};
    return names;
}

std::unique_ptr<Kind> MakeKind(const QString& name, const QString& root)
{
    // A name that matches none of the tests falls through to MaintenanceKind.
    if (name == u"FirstMirror") return std::make_unique<MirrorKind>(root, false);
    if (name == u"MirrorAfterChanges") return std::make_unique<MirrorKind>(root, true);
    if (name == u"RevisionCopy") return std::make_unique<RevisionKind>(root);
    if (name == u"TwoWaySync") return std::make_unique<SyncKind>(root, false);
    if (name == u"BatonOneWaySync") return std::make_unique<SyncKind>(root, true);
    return std::make_unique<MaintenanceKind>(root);
}

int CountTemps(const QStringList& folders)
{
    // The temporary copy files of each folder, as sorted out by TakeSnapshot, are summed over all
    // the folders.
    int n = 0;
    for (const QString& folder : folders)
        n += int(TakeSnapshot(folder).temps.size());
    return n;
}

void CheckSettings(const Snapshot& before, Faults& faults, const QString& where)
{
    // The whole settings tree is checked, so keys are paths relative to SettingsDir.
    const Snapshot now = TakeSnapshot(SettingsDir);
    for (auto it = now.files.cbegin(); it != now.files.cend(); ++it)
        if (!WholeOrOld(it.key(), before, *it))
            faults.add(where, u"settings file not whole: " + it.key());
    for (const QString& name : {u"Velv.ini"_s, u"Velv_data.ini"_s, u"BackUpFileList.ini"_s})
        if (!now.files.contains(name)) faults.add(where, u"settings file missing: " + name);
}

} // namespace velv::test
