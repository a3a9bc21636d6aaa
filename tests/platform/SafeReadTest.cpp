// The program's own files are read only when they are small regular files: a FIFO, a device,
// a link or a huge file under one of their names must neither hang the program, nor feed
// it endless bytes, nor be read through.

#include "platform/SafeRead.h"

#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::RunInChild;
using velv::test::WriteFile;

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

QString MakeSpecial(const QString& folder, const char* kind)
{
    const QString path = folder + QString::fromLatin1(kind);
    const QByteArray native = NativePath(path);
    const QByteArray kindName(kind);
    if (kindName == "fifo") {
        EXPECT_EQ(::mkfifo(native.constData(), 0600), 0);
    } else if (kindName == "linkToZero") {
        EXPECT_EQ(::symlink("/dev/zero", native.constData()), 0);
    } else if (kindName == "linkToFile") {
        WriteFile(folder + u"real.ini", "[System]\n");
        EXPECT_EQ(::symlink(NativePath(folder + u"real.ini").constData(), native.constData()), 0);
    } else if (kindName == "danglingLink") {
        EXPECT_EQ(::symlink("/nonexistent/velv", native.constData()), 0);
    } else if (kindName == "folder") {
        EXPECT_EQ(::mkdir(native.constData(), 0700), 0);
    } else if (kindName == "sparse3GiB") {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, 3 * kGiB), 0);
        ::close(fd);
    }
    return path;
}

struct RefusedCase
{
    const char* kind;
    OwnFileRead expected;
};

class RefusedFile : public ::testing::TestWithParam<RefusedCase>
{
};

// Each read runs in a child killed after a few seconds and limited to 1 GiB of address
// space: before, a FIFO hung for ever and a link to /dev/zero read until memory ran out.
TEST_P(RefusedFile, IsRefusedAtOnceWithoutReadingIt)
{
    const QString path = MakeSpecial(MakeTempDir(QStringLiteral("special")), GetParam().kind);
    const int expected = static_cast<int>(GetParam().expected);
    EXPECT_EQ(RunInChild(
                  [&path] {
                      QByteArray bytes;
                      return static_cast<int>(ReadOwnFile(path, bytes));
                  },
                  10, 2 * kGiB),
              expected);
    // The line reader every state and settings file goes through says Failed, not Ok.
    EXPECT_EQ(RunInChild(
                  [&path] {
                      QStringList lines;
                      return static_cast<int>(ReadTextLines(path, lines));
                  },
                  10, 2 * kGiB),
              static_cast<int>(ReadResult::Failed));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedFile,
                         ::testing::Values(RefusedCase{"fifo", OwnFileRead::NotRegular},
                                           RefusedCase{"linkToZero", OwnFileRead::NotRegular},
                                           RefusedCase{"linkToFile", OwnFileRead::NotRegular},
                                           RefusedCase{"danglingLink", OwnFileRead::NotRegular},
                                           RefusedCase{"folder", OwnFileRead::NotRegular},
                                           RefusedCase{"sparse3GiB", OwnFileRead::TooLarge}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.kind;
                         });

TEST(ReadOwnFile, ReadsARegularFileAndTellsMissingApart)
{
    const QString folder = MakeTempDir(QStringLiteral("regular"));
    WriteFile(folder + u"Velv.ini", "[System]\r\nConfig1=20416\r\n");
    QByteArray bytes;
    EXPECT_EQ(ReadOwnFile(folder + u"Velv.ini", bytes), OwnFileRead::Ok);
    EXPECT_EQ(bytes, QByteArray("[System]\r\nConfig1=20416\r\n"));
    EXPECT_EQ(ReadOwnFile(folder + u"none.ini", bytes), OwnFileRead::Missing);
    EXPECT_EQ(ReadOwnFile(folder + u"Velv.ini/below", bytes), OwnFileRead::Missing);
    // The cap holds at its edge: a file of exactly the cap is read, one byte more is not.
    EXPECT_EQ(ReadOwnFile(folder + u"Velv.ini", bytes, 25), OwnFileRead::Ok);
    EXPECT_EQ(ReadOwnFile(folder + u"Velv.ini", bytes, 24), OwnFileRead::TooLarge);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(ReadOwnFile, DirectDevicePathIsRefused)
{
    EXPECT_EQ(RunInChild(
                  [] {
                      QByteArray b;
                      return static_cast<int>(ReadOwnFile(QStringLiteral("/dev/zero"), b));
                  },
                  10, 2 * kGiB),
              static_cast<int>(OwnFileRead::NotRegular));
}

} // namespace
