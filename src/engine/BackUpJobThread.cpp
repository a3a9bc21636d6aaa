#include "engine/BackUpJobThread.h"

#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/MountTable.h"
#include "platform/ReadOnlyThread.h"
#include "settings/FolderPlaces.h"
#include "settings/SystemSettings.h"

#include <QDir>
#include <QLocale>
#include <cerrno>

namespace velv {

namespace {

QString AnswerText(Answer answer)
{
    switch (answer) {
    case Answer::Yes:
        return QStringLiteral("はい");
    case Answer::All:
        return QStringLiteral("すべてはい");
    case Answer::Ok:
        return QStringLiteral("OK");
    case Answer::No:
    case Answer::Cancel:
        break;
    }
    return QStringLiteral("いいえ");
}

} // namespace

TBackUpJobThread::TBackUpJobThread(TbackUpState State, bool AllF, bool allmodeF,
                                   const TSycCopyParam& SycCopyParam,
                                   const TDeleteFolderParam& FDParam, JobHost& host,
                                   const TJobConfig& config)
    : FState(State), FAllF(AllF), FallmodeF(allmodeF), FSycCopyParam(SycCopyParam),
      FDeleteFolderParam(FDParam), RecycleF(config.RecycleChk), YesToAllF(config.YesToAllF),
      mHost(host), mConfig(config), mCopyMeter(mStop, host, config.CopyProgressMs),
      mListings(config.ListingSettleMs)
{}

TBackUpJobThread::~TBackUpJobThread()
{
    RequestStop();
    wait();
}

const TDataRec& TBackUpJobThread::Record(int i) const
{
    static const TDataRec kNone;
    return i >= 0 && i < mConfig.Records.size() ? mConfig.Records.at(i) : kNone;
}

TJobConfig MakeJobConfig(const QList<TDataRec>& records, const TSystemSettings& settings,
                         int currentRecIndex)
{
    TJobConfig config;
    config.Print = {settings.printlev1, settings.printlev2, settings.printlev3, settings.printlev4};
    config.RecycleChk = settings.RecycleChk;
    config.CurrentRecIndex = currentRecIndex;
    config.MassDeletionMinimum = settings.MassDeletionMinimum;
    config.Records = records;
    config.PlanFirst = true;
    return config;
}

void TBackUpJobThread::Planned(PlanItem item, const QString& destinationRoot)
{
    if (!mPlans.isEmpty()) mPlans.back().Add(std::move(item), destinationRoot);
}

qint64 TBackUpJobThread::WorkDone() const
{
    const auto n = [](const std::atomic<int>& c) {
        return qint64(c.load(std::memory_order_relaxed));
    };
    return mCopyMeter.BytesWritten() +
           kFileWork * (n(mCounters.CopiedCount) + n(mCounters.DeletedFileCount) +
                        n(mCounters.RenamedCount));
}

bool TBackUpJobThread::LeftOutForRoom(const QString& destinationRoot, qint64 mtimeNs)
{
    const auto cutoff = mRoomCutoffs.constFind(destinationRoot);
    if (cutoff == mRoomCutoffs.cend() || mtimeNs >= *cutoff) return false;
    ++mLeftOutForRoom;
    return true;
}

int TBackUpJobThread::TakeLeftOutForRoom()
{
    mRoomCutoffs.clear();
    return std::exchange(mLeftOutForRoom, 0);
}

void TBackUpJobThread::PlannedDirection(const QString& line)
{
    if (!mPlans.isEmpty() && !mPlans.back().directions.contains(line))
        mPlans.back().directions.append(line);
}

void TBackUpJobThread::PlannedQuestion(const QString& text)
{
    if (!mPlans.isEmpty()) mPlans.back().questions.append(text);
}

int TBackUpJobThread::StandInIfMissing(int err, DestFolder& out)
{
    if (!Planning() || err != ENOENT) return err;
    PlannedHousekeeping(); // the run makes the folder
    return OpenFolderBelow(mEmptyFolder, {}, out, false);
}

void TBackUpJobThread::run()
{
    const std::lock_guard running(mRunMutex);
    // A plan writes nothing: on its own thread the kernel holds it to that. The stand-in
    // folder is made first, and removed by the thread that made the job.
    if (Planning()) {
        PrepareStandIn();
        SealThreadReadOnly();
    }
    Execute();
}

void TBackUpJobThread::PrepareStandIn()
{
    if (!mEmptyFolder.isEmpty()) return;
    mStandIn = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/velv-plan-XXXXXX");
    if (mStandIn->isValid()) mEmptyFolder = mStandIn->path();
}

bool TBackUpJobThread::RunEnded()
{
    const std::lock_guard ended(mRunMutex);
    return true;
}

void TBackUpJobThread::PostStatusLine(const QString& text, Vis level, bool log)
{
    PostStatusLineIf(true, text, level, log);
}

void TBackUpJobThread::NoAccessError(const QString& path)
{
    PostStatusLine(u"Error:" + path + u" にアクセスできません", Vis::Error, true);
    AddError();
}

void TBackUpJobThread::PostStatusLineIf(bool shown, const QString& text, Vis level, bool log)
{
    if (log) mJobLogList.append(text);
    KeepFirstError(text, level);
    Say({text, LineKind::New, level, shown && Shows(level), log});
}

void TBackUpJobThread::Say(TStatusLine line)
{
    if (mKeepWalkLines && !mPlans.isEmpty()) mPlans.back().walkLines.append(line);
    mHost.StatusLine(std::move(line));
}

void TBackUpJobThread::SayPlannedLines(const QList<TStatusLine>& lines)
{
    for (const TStatusLine& line : lines) {
        if (line.Logged) mJobLogList.append(line.Text);
        KeepFirstError(line.Text, line.Level);
        mHost.StatusLine(line);
    }
}

void TBackUpJobThread::KeepFirstError(const QString& text, Vis level)
{
    if (level == Vis::Error && mFirstErrorLine.isEmpty() && text.startsWith(u"Error:"))
        mFirstErrorLine = text;
}

void TBackUpJobThread::AppendStatusLine(const QString& text, Vis level)
{
    Say({text, LineKind::Append, level, Shows(level), false});
}

void TBackUpJobThread::DirectStatusLine(const QString& text, Vis level)
{
    mJobLogList.append(text);
    KeepFirstError(text, level);
    Say({text, LineKind::Direct, level, Shows(level), true});
}

int TBackUpJobThread::ReportCopyError(int error)
{
    DirectStatusLine(CopyErrorLine(error), Vis::Error);
    return ClassifyCopyError(error);
}

bool TBackUpJobThread::CopyFileWatched(const DestFolder& from, const QString& name,
                                       const DestFolder& folder, const QString& destination,
                                       int& error)
{
    mCopyMeter.Begin();
    const bool copied = CopyFileOverwrite(from, name, folder, destination, &error, &mCopyMeter);
    mCopyMeter.End();
    return copied;
}

void TBackUpJobThread::UnusableFolder(const QString& line)
{
    // The job log is the only trace an unattended run leaves of a backup that never ran.
    PostStatusLine(line, Vis::Error, true);
    mUnusableFolderLines.append(line);
}

bool TBackUpJobThread::CheckTargetPath(int i)
{
    // An empty mount folder would be walked as a target without files and the run recorded
    // as done. A share that went away may leave no folder at all where the target was: that
    // target is not connected rather than missing.
    const QString target = Record(i).TagetDir;
    if (!target.isEmpty() && !DriveReady(target)) return false;
    QString line;
    if (mHost.CheckTagetpath_com(Record(i), line)) return true;
    AddError();
    UnusableFolder(line);
    return false;
}

bool TBackUpJobThread::CheckMirrorPath(int i)
{
    const TDataRec& r = Record(i);
    const QString& m = r.MirrorPath;
    // A mirror whose drive or share is not connected is not even created on the disk beneath.
    if (!m.isEmpty() && !DriveReady(m)) return false;
    const bool existed = FolderExists(m);
    // An empty path would name the current folder: it is no mirror. A plan finds out what a
    // run would make, and writes nothing to find it out.
    if (Planning() && !m.isEmpty()) return true;
    const bool ok = !m.isEmpty() && MakeFolderPath(m) == 0 && CanWriteFolder(m, false);
    if (ok && !existed) FolderMade(m);
    if (ok) return true;
    UnusableFolder(u"Error:" + r.BackUpName + u"\r\n" +
                   u"のﾐﾗｰﾊﾟｽが見つからないか、書き込みができません(009) " + m);
    AddError();
    return false;
}

bool TBackUpJobThread::CheckSyncPaths(const QString& p1, const QString& p2)
{
    QString line1, line2;
    const bool a = mHost.CheckSubcopyPath_com(p1, false, line1);
    if (!a && !line1.isEmpty()) AddError();
    const bool existed = p2.isEmpty() || FolderExists(p2);
    const bool b = (Planning() && !p2.isEmpty() && !existed) ||
                   mHost.CheckSubcopyPath_com(p2, !Planning(), line2);
    if (!b && !line2.isEmpty()) AddError();
    if (b && !existed) FolderMade(p2);
    if (a && b) return true;
    // One line, holding the message of the last failing check.
    const QString& line = !b && !line2.isEmpty() ? line2 : line1;
    if (!line.isEmpty()) UnusableFolder(line);
    return false;
}

bool TBackUpJobThread::EnsureFolderBelow(const QString& root, const QString& d, DestFolder& out)
{
    // A path outside the root (never given by the copies) is opened as a root of its own.
    const QString& base = !root.isEmpty() && d.startsWith(root) ? root : d;
    if (d.isEmpty()) return FolderEnsured(ENOENT, false, d);
    const DestFolder* held = HeldRoot(base);
    if (!held) return false;
    bool created = false;
    int err = OpenFolderBelow(*held, d.mid(base.size()), out, !Planning(), &created);
    if (const QString from = PlannedOrigin(d); err == ENOENT && from.startsWith(base))
        err = OpenFolderBelow(*held, from.mid(base.size()), out, false);
    return FolderEnsured(StandInIfMissing(err, out), created, d);
}

const DestFolder* TBackUpJobThread::HeldRoot(const QString& root, bool make)
{
    if (const auto it = mHeldRoots.constFind(root); it != mHeldRoots.constEnd()) return it->get();
    if (mMovedFolders.contains(root)) return nullptr;
    auto held = std::make_shared<DestFolder>();
    int err = OpenFolderBelow(root, {}, *held, false);
    if (err != 0 && !make) return nullptr;
    // A plan takes a root the run would make for an empty one.
    if (Planning()) {
        if (StandInIfMissing(err, *held) != 0) {
            FolderEnsured(err, false, root);
            return nullptr;
        }
        return mHeldRoots.insert(root, std::move(held))->get();
    }
    // Only the root itself can be missing: it is made as the user named it, right after the
    // check that found its drive there.
    bool created = false;
    if (err == ENOENT && MakeFolderPath(root) == 0) {
        created = true;
        err = OpenFolderBelow(root, {}, *held, false);
    }
    if (err != 0) {
        FolderEnsured(err, false, root);
        return nullptr;
    }
    if (!OnConnectedDevice(root, *held)) return nullptr;
    // Swapped for a link or another folder between the check and now: not the folder checked.
    if (!created && !IsCheckedFolder(root, StampOf(*held))) {
        MovedDuringJob(root);
        return nullptr;
    }
    if (created) {
        FolderMade(root);
        PostStatusLine(u"   " + root + u" ﾌｫﾙﾀﾞを作成しました。", Vis::StatusOrFile, false);
    }
    return mHeldRoots.insert(root, std::move(held))->get();
}

int TBackUpJobThread::OpenSourceBelow(const QString& root, const QString& S, DestFolder& out)
{
    // A folder outside the root (never given by the walks) is opened as a root of its own.
    const QString& base = !root.isEmpty() && S.startsWith(root) ? root : S;
    const DestFolder* held = S.isEmpty() ? nullptr : HeldRoot(base, false);
    return held ? OpenFolderBelow(*held, S.mid(base.size()), out, false) : ENOENT;
}

bool TBackUpJobThread::OpenSourceFolder(const QString& root, const QString& S, DestFolder& out)
{
    if (OpenSourceBelow(root, S, out) == 0) return true;
    NoAccessError(S);
    return false;
}

bool TBackUpJobThread::EnsureSubFolder(const DestFolder& parent, const QString& name,
                                       const QString& d, DestFolder& out)
{
    bool created = false;
    int err = OpenSubFolder(parent, name, out, !Planning(), &created);
    // A folder the plan renames into place is planned as the folder it will be.
    if (const QString from = PlannedOrigin(d); err == ENOENT && !from.isEmpty())
        err = OpenSubFolder(parent, from.section(u'/', -2, -2), out, false);
    return FolderEnsured(StandInIfMissing(err, out), created, d);
}

bool TBackUpJobThread::FolderEnsured(int err, bool created, const QString& d)
{
    if (err == 0) {
        if (created)
            PostStatusLine(u"   " + d + u" ﾌｫﾙﾀﾞを作成しました。", Vis::StatusOrFile, false);
        return true;
    }
    AddError();
    PostStatusLine(u"Error:" + d + u" ﾌｫﾙﾀﾞが作成できません(006)", Vis::Error, true);
    return false;
}

bool TBackUpJobThread::DriveReady(const QString& folder)
{
    if (FolderConnected(folder)) return true;
    NotConnectedError(folder);
    return false;
}

void TBackUpJobThread::NotConnectedError(const QString& folder)
{
    BackUpRefused(u"Error:" + folder + u"\r\n" +
                  u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。");
}

void TBackUpJobThread::BackUpRefused(const QString& line)
{
    UnusableFolder(line);
    AddError();
    BackUpIncompleteF = true;
}

bool TBackUpJobThread::OnConnectedDevice(const QString& root, const DestFolder& folder)
{
    const auto seen = mConnectedDevices.constFind(root);
    if (seen == mConnectedDevices.constEnd() || DeviceOfFd(folder.fd()) == *seen) return true;
    return MovedDuringJob(root);
}

bool TBackUpJobThread::MovedDuringJob(const QString& folder)
{
    mMovedFolders.insert(folder);
    NotConnectedError(folder);
    return false;
}

bool TBackUpJobThread::FolderConnected(const QString& folder)
{
    if (mMovedFolders.contains(folder)) return false;
    if (!CheckDriveReady(folder, false)) return false;
    const quint64 device = DeviceOfFolder(folder);
    const auto seen = mConnectedDevices.constFind(folder);
    // A folder that cannot be looked at now (a share whose server stopped) fails on its own
    // with the error of each copy; only a folder found on another device has moved, and it
    // stays moved for the rest of the job: a share that comes back within the run is not
    // the folder the rest of the run was checked against.
    if (seen != mConnectedDevices.constEnd()) {
        if (device == 0 || (device == *seen && IsCheckedFolder(folder, StampFolder(folder))))
            return true;
        mMovedFolders.insert(folder);
        return false;
    }
    // Another drive than at the last good run, or another folder than the user chose there.
    if (CheckFolderPlace(folder) == PlaceCheck::Moved) return false;
    if (device != 0) {
        mConnectedDevices.insert(folder, device);
        mCheckedStamps.insert(folder, StampFolder(folder));
        mCheckedIdentities.insert(folder, FolderIdentityOf(folder));
    }
    return true;
}

void TBackUpJobThread::FolderMade(const QString& folder)
{
    RememberMadeFolder(folder);
    if (const auto checked = mCheckedIdentities.find(folder);
        checked != mCheckedIdentities.end() && !checked->exists)
        *checked = FolderIdentityOf(folder);
}

bool TBackUpJobThread::IsCheckedFolder(const QString& folder, const FolderStamp& now) const
{
    const FolderStamp checked = mCheckedStamps.value(folder);
    // Missing when checked and made since; or not to be looked at now, which fails on its own.
    if (checked.inode == 0 || now.inode == 0) return true;
    return now.device == checked.device && now.inode == checked.inode;
}

QList<FolderOnDevice> TBackUpJobThread::PlacesToLearn(const QStringList& folders)
{
    QList<FolderOnDevice> stayed;
    for (const QString& folder : folders) {
        if (mMovedFolders.contains(folder)) return {};
        const auto seen = mConnectedDevices.constFind(folder);
        if (seen == mConnectedDevices.constEnd()) continue; // not looked at by this run
        if (DeviceOfFolder(folder) != *seen) return {};
        // A root swapped for a link during the run must not become the folder the user chose.
        const FolderIdentity checked = mCheckedIdentities.value(folder);
        if (checked.exists && FolderIdentityOf(folder) != checked) return {};
        stayed.append({folder, *seen});
    }
    return stayed;
}

void TBackUpJobThread::StopDeletions(const QString& folder)
{
    if (mDeletionsStopped) return;
    mDeletionsStopped = true;
    BackUpRefused(u"Error:" + folder + u"\r\n" +
                  u"ｺﾋﾟｰ元のﾌｫﾙﾀﾞを確認できなくなったため、削除を中止しました(024)");
}

Answer TBackUpJobThread::AskSafeConfirm(const QString& text)
{
    const Answer answer = mHost.AskSafeConfirm(text);
    if (BoxesUnattended()) LogUnattendedAnswer(text, answer);
    return answer;
}

void TBackUpJobThread::LogUnattendedAnswer(const QString& text, Answer answer)
{
    // Nobody saw the box of an unattended run: the job log is where its user learns what
    // was answered for them.
    PostStatusLine(u"無人の実行のため、次の問いに「" + AnswerText(answer) + u"」と答えました:",
                   Vis::Always, true);
    for (const QString& line : text.split(u'\r', Qt::SkipEmptyParts))
        PostStatusLine(u"   " + line.trimmed(), Vis::Always, true);
}

void TBackUpJobThread::ReportFault(const QString& code)
{
    InfoBox(code);
    PostStatusLine(code, Vis::Error, true);
    AddError();
}

Answer TBackUpJobThread::AskOverwriteConfirm(const QString& text)
{
    DialogResult = mHost.AskOverwriteConfirm(text);
    if (BoxesUnattended()) LogUnattendedAnswer(text, DialogResult);
    return DialogResult;
}

QString JobHeaderLine(const QString& jobText, bool allMode, const QDateTime& now, bool watched)
{
    const QLocale locale;
    const QDate date = now.date();
    return u"------------ " + (allMode ? QStringLiteral("すべての") : QString()) + jobText +
           (watched ? u"開始 (中止:Esc)" : u"開始") + u"------------" + u"\r\n" +
           QString::number(date.year()) + u'年' + QString::number(date.month()) + u'月' +
           QString::number(date.day()) + u"日 " + locale.dayName(date.dayOfWeek()) + u' ' +
           now.time().toString(u"hh:mm");
}

} // namespace velv
