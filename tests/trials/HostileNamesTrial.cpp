// Names that break careless code, and links that point out of the tree, through every job
// kind and every step that deletes: each name is copied whole or left out with a line that
// names it, a second run copies nothing, NFC and NFD twins stay two files with their own
// content, and nothing outside the job's folders is ever touched.

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "Trials.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

struct HostileName
{
    QByteArray name;
    const char* tail; // an ASCII part that any line naming the file shows
};

const QList<HostileName> kHostile = {
    {"line\nbreak.txt", "break.txt"},
    {"\xff\xfe invalid.txt", "invalid.txt"},
    {QByteArray(251, 'n') + ".txt", "nnnnnnnnnn"},
    {"-rf.txt", "-rf.txt"},
    {"--help", "--help"},
    {"   ", nullptr},
    {" leading.txt", "leading.txt"},
    {"trailing.txt ", "trailing.txt"},
    {"caf\xc3\xa9.txt", "caf"},  // NFC
    {"cafe\xcc\x81.txt", "caf"}, // NFD of the same name
    {"\xef\xbb\xbf"
     "bom.txt",
     "bom.txt"},
    {"sub\nfolder/x.txt", "sub"},
};

// Files and links below a folder by their raw relative names; a link is never followed
// and is listed as "->" and its target.
QMap<QByteArray, QByteArray> RawTree(const QByteArray& root, const QByteArray& rel = {})
{
    QMap<QByteArray, QByteArray> out;
    DIR* dir = ::opendir(QByteArray(root + rel).constData());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray path = QByteArray(root + rel + name);
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            out.insert(rel + name + '/', {});
            out.insert(RawTree(root, rel + name + '/'));
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            out.insert(rel + name, "->" + QByteArray(target, int(std::max<ssize_t>(n, 0))));
        } else {
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW);
            QByteArray content;
            char buf[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                content.append(buf, n);
            if (fd >= 0) ::close(fd);
            out.insert(rel + name, content);
        }
    }
    ::closedir(dir);
    return out;
}

void PutRaw(const QByteArray& path, const QByteArray& content)
{
    const qsizetype slash = path.lastIndexOf('/');
    QDir().mkpath(QString::fromUtf8(path.left(slash)));
    ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

class HostileNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        root = MakeTempDir(u"hostile"_s).toUtf8();
        outside = root + "outside/";
        PutRaw(outside + "precious.dwg", "the only copy");
        PutRaw(outside + "deep/keep.dwg", "keep");
        outsideBefore = RawTree(outside);
        src = root + "src/";
        for (const HostileName& h : kHostile)
            PutRaw(src + h.name, "content of " + h.name);
        // Links in the source are left out, never followed.
        Link(outside, src + "out");
        Link(outside + "precious.dwg", src + "outfile");
    }

    static void Link(const QByteArray& target, const QByteArray& at)
    {
        QDir().mkpath(QString::fromUtf8(at.left(at.lastIndexOf('/'))));
        ASSERT_EQ(::symlink(target.constData(), at.constData()), 0) << at.toStdString();
    }

    // Links out of the tree in a folder the job will delete, and one that is itself the
    // thing to delete.
    void PlantEscapes(const QByteArray& doomedFolder, const QByteArray& folderOfLink)
    {
        Link(outside, doomedFolder + "escape");
        Link(outside + "precious.dwg", doomedFolder + "precious.dwg");
        PutRaw(doomedFolder + "real.dwg", "r");
        Link(outside, folderOfLink + "linkdir");
    }

    // An old revision folder holding links to the outside, and the newest one, which stays.
    void PlantRevisions(const QByteArray& folder)
    {
        PlantEscapes(folder + "BackUp 2020_01_01/", folder);
        SetMTime(QString::fromUtf8(folder + "BackUp 2020_01_01"), BaseTime().addYears(-4));
        PutRaw(folder + "BackUp 2024_03_05/a.dwg", "young");
        SetMTime(QString::fromUtf8(folder + "BackUp 2024_03_05"), BaseTime());
    }

    ChildResult Run(const QList<TDataRec>& records, const QStringList& args = {u"backup"_s})
    {
        WriteSettings(records);
        ChildResult run = RunChild(args);
        if (!run.ended)
            faults.add(where, u"the job did not end: "_s + run.lines.join(u'\n') +
                                  QString::fromUtf8(run.stderrText));
        return run;
    }

    // Every hostile name is in `copy` with its own content, or a line of the run names it.
    void CheckCopied(const QByteArray& copy, const ChildResult& run, const QByteArray& sub = {})
    {
        const QMap<QByteArray, QByteArray> tree = RawTree(copy + sub);
        for (const HostileName& h : kHostile) {
            if (tree.value(h.name) == "content of " + h.name) {
                ++copied;
                continue;
            }
            if (tree.contains(h.name))
                faults.add(where, u"wrong content: "_s + DisplayName(h.name));
            const bool named =
                h.tail &&
                std::any_of(run.lines.cbegin(), run.lines.cend(), [&](const QString& line) {
                    return line.contains(QLatin1String(h.tail));
                });
            if (!named) faults.add(where, u"left out silently: "_s + DisplayName(h.name));
            leftOut.append(DisplayName(h.name));
        }
        if (tree.contains("out/precious.dwg") || tree.value("outfile") == "the only copy")
            faults.add(where, u"a link in the source was followed"_s);
    }

    void CheckOutside()
    {
        if (RawTree(outside) != outsideBefore)
            faults.add(where, u"the folder outside the backup changed"_s);
    }

    void Again(const QList<TDataRec>& records)
    {
        const ChildResult again = Run(records);
        if (again.copied != 0)
            faults.add(where, QStringLiteral("the second run copied %1 files").arg(again.copied));
    }

    void TearDown() override
    {
        std::printf("[trial] hostile names %-14s copied %d  left out %d (%s)  faults %d\n",
                    qPrintable(where), copied, int(leftOut.size()),
                    qPrintable(leftOut.join(u", ").replace(u"\n"_s, u"\\n"_s)),
                    int(faults.count()));
        EXPECT_EQ(faults.count(), 0) << faults.text().toStdString();
    }

    QByteArray root, outside, src;
    QMap<QByteArray, QByteArray> outsideBefore;
    Faults faults;
    QString where;
    int copied = 0;
    QStringList leftOut;
};

TEST_F(HostileNames, MirrorWithDeletion)
{
    where = u"mirror"_s;
    const QByteArray m = root + "m/";
    PlantEscapes(m + "gone/", m);
    const TDataRec rec = MirrorRecord(QString::fromUtf8(src), QString::fromUtf8(m), true);
    const ChildResult run = Run({rec});
    CheckCopied(m, run);
    CheckOutside();
    Again({rec});
}

TEST_F(HostileNames, TwoWaySync)
{
    where = u"two-way sync"_s;
    const QByteArray p2 = root + "p2/";
    Link(outside, p2 + "linkdir");
    TDataRec rec = SyncRecord(QString::fromUtf8(src), QString::fromUtf8(p2));
    rec.SubFoldercopyop1 = true;
    const ChildResult run = Run({rec});
    CheckCopied(p2, run);
    if (RawTree(src).contains("linkdir/precious.dwg"))
        faults.add(where, u"a link in the second folder was followed"_s);
    CheckOutside();
    Again({rec});
}

TEST_F(HostileNames, BatonOneWaySyncDeletesOnlyInItsFolder)
{
    where = u"baton sync"_s;
    const QByteArray p1 = root + "p1/";
    PlantEscapes(p1 + "gone/", p1);
    PutRaw(src + "SynchroData.dat", "1");
    TDataRec rec = SyncRecord(QString::fromUtf8(p1), QString::fromUtf8(src));
    rec.SubFoldercopyop1 = true;
    const ChildResult run = Run({rec});
    CheckCopied(p1, run);
    CheckOutside();
}

// The clean-up of old revisions sends them to the trash here, links to the outside and all.
TEST_F(HostileNames, RevisionCopyWithCleanUpToTheTrash)
{
    where = u"revision"_s;
    const QByteArray revs = root + "revs/";
    PlantRevisions(revs);
    TDataRec rec = RevisionRecord(QString::fromUtf8(src), QString::fromUtf8(revs));
    rec.AutodelF = true;
    rec.AutodelDay = 14;
    qputenv("VELV_TRIAL_RECYCLE", "1");
    const ChildResult run = Run({rec});
    qunsetenv("VELV_TRIAL_RECYCLE");
    CheckCopied(revs, run, TodaysRevisionName().toUtf8() + '/');
    if (RawTree(revs).contains("BackUp 2020_01_01/"))
        faults.add(where, u"the old revision was not cleaned up"_s);
    CheckOutside();
    Again({rec});
}

TEST_F(HostileNames, MaintenanceDeletesForGood)
{
    where = u"maintenance"_s;
    const QByteArray revs = root + "revs/";
    for (const QByteArray& folder : {QByteArray(), QByteArray("sub/")}) {
        PlantRevisions(revs + folder);
        PutRaw(revs + folder + "BackUp 2020_01_01/" + kHostile[0].name, "x");
        PutRaw(revs + folder + "BackUp 2020_01_01/" + kHostile[1].name, "x");
    }
    const ChildResult run = Run({RevisionRecord(QString::fromUtf8(src), QString::fromUtf8(revs))},
                                {u"maintenance"_s, QString::fromUtf8(revs), u"14"_s});
    // A name that is no valid UTF-8 cannot be named to the system calls, so it may stay
    // (and its folder with it), but only with an error line that says so.
    const QMap<QByteArray, QByteArray> left = RawTree(revs);
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const bool unnamable = it.key().endsWith(kHostile[1].name) || it.key().endsWith("01_01/");
        if (it.key().contains("2020_01_01") && !unnamable)
            faults.add(where, u"old folder kept: "_s + DisplayName(it.key()));
        if (it.key().endsWith(kHostile[1].name)) leftOut.append(DisplayName(it.key()));
    }
    const bool reported = std::any_of(run.lines.cbegin(), run.lines.cend(), [](const QString& l) {
        return l.contains(u"Error") && l.contains(u"invalid.txt");
    });
    if (!leftOut.isEmpty() && !reported)
        faults.add(where, u"a name left undeleted was not reported"_s);
    if (left.value("BackUp 2024_03_05/a.dwg") != "young" ||
        left.value("sub/BackUp 2024_03_05/a.dwg") != "young")
        faults.add(where, u"a young revision was lost"_s);
    CheckOutside();
}

} // namespace
} // namespace velv::test
