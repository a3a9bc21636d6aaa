// The record of file times a revision walk leaves in each folder is input like any other
// file on a stranger's disk: a link under its name is not read through, and a FIFO does not
// stop the walk. Either counts as no record, so every file is copied again, and is told.

#include "EngineTrees.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/BackUpData.h"
#include "engine/SyncMarker.h"

#include <QDir>
#include <QFile>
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
                TBackUpJobThread job(TbackUpState::stManualRevCopy, false, false, {}, {}, host);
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

} // namespace
} // namespace velv::test
