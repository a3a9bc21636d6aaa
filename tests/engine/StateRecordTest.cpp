// The record of file times a revision walk leaves in each folder is input like any other
// file on a stranger's disk: a link under its name is not read through, a FIFO does not
// stop the walk, and a record far larger than its folder can fill is read no further than
// that. The first two count as no record, so every file is copied again, and are told.

#include "EngineTrees.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/BackUpData.h"
#include "engine/SyncMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

TEST(StateRecord, RecordThatIsNoRegularFileIsNotReadAndIsTold)
{
    for (const char* kind : {"link", "fifo"}) {
        SCOPED_TRACE(kind);
        const QString root = MakeTempDir(QString::fromLatin1(kind));
        const QString target = root + u"target/";
        const QString revs = root + u"revs/";
        WriteFile(target + u"a.dwg", "drawing", BaseTime());
        const QString record = target + u"BackUpData.dat";
        if (QByteArray(kind) == "link") {
            // Read through, this record would say a.dwg is unchanged.
            const QString text = u"a.dwg\r\n"_s +
                                 RecordTimeText(BaseTime().addYears(50).toMSecsSinceEpoch()) +
                                 u"\r\n"_s;
            WriteFile(root + u"elsewhere.dat", text.toUtf8());
            ASSERT_EQ(::symlink(QFile::encodeName(root + u"elsewhere.dat").constData(),
                                QFile::encodeName(record).constData()),
                      0);
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        }
        const int outcome = RunInChild(
            [&] {
                TDataRec rec = RevisionRecord(target, revs);
                PutRecords({rec});
                RecordingHost host;
                TBackUpJobThread job(TbackUpState::stManualRevCopy, false, false, {}, {}, host,
                                     JobConfigWithRecords());
                job.ScanTargetFolder(0, target, rec.RejectPath, rec.AllRejectPath, true, false, 0);
                const bool copied = QFile::exists(revs + TodaysRevisionName() + u"/a.dwg");
                const bool told = host.View().join(u'\n').contains(u"** 記録を読めません **");
                // A scheduled run has no window: its job log must keep the warning.
                const bool logged =
                    job.JobLogList().contains(u"   ** 記録を読めません ** " + record);
                return (copied ? 0 : 1) + (told ? 0 : 2) + (logged ? 0 : 4);
            },
            20);
        EXPECT_EQ(outcome, 0);
    }
}

// A baton marker that is a link was read through: whatever it pointed at decided the
// direction of a one-way overwrite.
TEST(StateRecord, SyncMarkerThatIsALinkIsNotRead)
{
    const QString folder = MakeTempDir(u"marker"_s);
    WriteFile(folder + u"elsewhere.dat", "3");
    ASSERT_EQ(::symlink(QFile::encodeName(folder + u"elsewhere.dat").constData(),
                        QFile::encodeName(folder + u"SynchroData.dat").constData()),
              0);
    ScopedResponder responder;
    QStringList remembered;
    const TSynchroMarker marker = ReadSynchroData(folder, &remembered);
    EXPECT_TRUE(marker.unreadable);
    EXPECT_FALSE(marker.deleteF || marker.keepNewerF);
    EXPECT_TRUE(remembered.isEmpty());
    EXPECT_EQ(responder.texts(), QStringList{u"Error:SubCopy2"_s});
}

// The peak resident memory of this process in KiB, from /proc/self/status; 0 when unknown.
long PeakResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A record planted in a folder of one file, 64 MiB of short lines, and another in its
// sub-folder. Before, the walk decoded every line of both (over a gigabyte) and kept the
// parent's while it walked the child. Now each is read as far as its folder's files can
// fill a record, the rest is an error line naming it, and the walk goes on as for a record
// of the lines read: the files are copied and the records written anew at their own size.
TEST(StateRecord, RecordFarLargerThanItsFolderIsReadOnlyAsFarAsTheFolderCanFill)
{
    const QString root = MakeTempDir(u"planted"_s);
    const QString target = root + u"target/";
    const QString revs = root + u"revs/";
    WriteFile(target + u"a.dwg", "drawing", BaseTime());
    WriteFile(target + u"sub/b.dwg", "part", BaseTime());
    QByteArray planted;
    planted.reserve(64 << 20);
    while (planted.size() < (64 << 20))
        planted += "x\r\n";
    for (const QString& folder : QStringList{target, target + u"sub/"})
        WriteFile(folder + u"BackUpData.dat", planted);
    planted = {};

    const int outcome = RunInChild(
        [&] {
            TDataRec rec = RevisionRecord(target, revs);
            rec.SubFoldercopyF = true;
            PutRecords({rec});
            RecordingHost host;
            TBackUpJobThread job(TbackUpState::stManualRevCopy, false, false, {}, {}, host,
                                 JobConfigWithRecords());
            job.ScanTargetFolder(0, target, rec.RejectPath, rec.AllRejectPath, true, false, 0);
            std::printf("[record] peak resident memory of the walk: %ld MiB\n",
                        PeakResidentKiB() / 1024);
            std::fflush(stdout);
            int failed = 0;
            for (const QString& folder : QStringList{target, target + u"sub/"}) {
                const QString name = folder + u"BackUpData.dat";
                if (!job.JobLogList().contains(
                        u"Error:" + name +
                        u" はﾌｫﾙﾀﾞのﾌｧｲﾙ数に対して大きすぎます。残りは読みませんでした。"))
                    failed |= 1;
                if (QFileInfo(name).size() > 1024) failed |= 2;
            }
            if (!QFile::exists(revs + TodaysRevisionName() + u"/a.dwg") ||
                !QFile::exists(revs + u"sub/" + TodaysRevisionName() + u"/b.dwg"))
                failed |= 4;
            return failed;
        },
        60, qint64(1) << 30);
    EXPECT_EQ(outcome, 0);
}

// The baton marker is one short number: a larger file is refused at its bound, whatever
// it starts with, and the box names it.
TEST(StateRecord, SyncMarkerLargerThanAMarkerIsNotRead)
{
    const QString folder = MakeTempDir(u"bigmarker"_s);
    WriteFile(folder + u"SynchroData.dat", "1" + QByteArray(1 << 20, ' ') + "\r\n");
    ScopedResponder responder;
    QStringList remembered;
    const TSynchroMarker marker = ReadSynchroData(folder, &remembered);
    EXPECT_TRUE(marker.unreadable);
    EXPECT_FALSE(marker.present || marker.deleteF);
    EXPECT_TRUE(remembered.isEmpty());
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(
        responder.texts().first().startsWith(u"Error:SubCopy2\r" + folder + u"SynchroData.dat"));
}

} // namespace
} // namespace velv::test
