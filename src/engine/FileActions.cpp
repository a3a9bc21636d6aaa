#include "engine/FileActions.h"

#include "engine/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QMimeData>
#include <QUrl>
#include <cerrno>

namespace velv {

namespace {

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Where the extension of a file name begins (its last "."), or the name's length. The
// leading dot of a hidden file's name is no extension.
qsizetype ExtensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : name.size();
}

QString NextCopyName(const QString& name)
{
    const qsizetype extStart = ExtensionStart(name);
    const QString ext = name.mid(extStart);
    const QString base = name.left(extStart);
    const qsizetype open = base.lastIndexOf(u"_(");
    if (open < 0) return base + u"_(001)" + ext;
    // Only a "_(n)" that closes right before the extension is a copy number; counting on
    // from anything else could produce the same name again and never end.
    if (!base.endsWith(u')')) return base.left(open) + u"_(001)" + ext;
    bool isNumber = false;
    const int n = QStringView(base).sliced(open + 2, base.size() - open - 3).toInt(&isNumber);
    return base.left(open) + u"_(" + QString::asprintf("%.3d", (isNumber ? n : 0) + 1) + u')' + ext;
}

bool AsksBeforeExe(const QString& newname)
{
    if (!newname.mid(ExtensionStart(newname)).toLower().contains(u".exe")) return false;
    return AskYesNo(u"このﾌｧｲﾙをﾘﾈｰﾑすると動作に支障をきたす恐れがあります。" + QString(u'\r') +
                    u"本当にﾘﾈｰﾑしますか？") != Answer::Yes;
}

// Whether to go on with this destination: asks when it exists unless All was answered.
enum class Go { Copy, Skip, End };
Go AskOverwrite(const QString& destination, bool several, bool& all)
{
    if (all || ProbePath(destination) == Existence::Missing) return Go::Copy;
    const QString question =
        FileNamePart(destination) + u'\r' + u"と同名のﾌｧｲﾙが存在します。上書きしますか？";
    switch (several ? AskYesNoAll(question) : AskYesNo(question)) {
    case Answer::Yes:
        return Go::Copy;
    case Answer::No:
        return Go::Skip;
    case Answer::All:
        all = true;
        return Go::Copy;
    default:
        return Go::End;
    }
}

} // namespace

void TCopiedFileList::assign(const QStringList& paths)
{
    mPaths = paths;
    emit changed();
}

TCopiedFileList& CopiedFileList()
{
    static TCopiedFileList list;
    return list;
}

namespace {

// `taken(name)`: anything may stand at `name`. Empty when every number up to 999 is taken
// (or the folder cannot be looked at, which answers taken every time).
template <class Taken> QString FirstFreeName(const QString& name, Taken taken)
{
    QString result = name;
    for (int tried = 0; tried < 1000; ++tried) {
        if (!taken(result)) return result;
        result = NextCopyName(result);
    }
    return {};
}

} // namespace

QString UniqueCopyName(const QString& folder, const QString& name)
{
    // An unreadable folder answers Unknown: take the next number rather than risk a file.
    const QString free = FirstFreeName(
        name, [&](const QString& n) { return ProbePath(folder + n) != Existence::Missing; });
    return free.isEmpty() ? NextCopyName(name) : free;
}

QString UniqueCopyNameIn(const DestFolder& folder, const QString& name)
{
    return FirstFreeName(name, [&](const QString& n) {
        FolderEntry e;
        return StatIn(folder, n, e) != ENOENT;
    });
}

QString InvalidFileNameMessage(const QString& name)
{
    if (name.isEmpty()) return QStringLiteral("名前が空です。");
    if (name == u"." || name == u"..") return name + u"はﾌｧｲﾙ名として使えません。";
    for (const QChar c : name) {
        if (c == u'/' || c.unicode() < 0x20)
            return QStringLiteral("ﾌｧｲﾙ名に / や改行などの制御ｺｰﾄﾞは使えません。");
    }
    return {};
}

QString RenameFile(const QString& newname, const QString& folder, const QString& oldname)
{
    if (newname == oldname) return oldname;
    if (const QString why = InvalidFileNameMessage(newname); !why.isEmpty()) {
        InfoBox(why);
        return oldname;
    }
    if (AsksBeforeExe(newname)) return oldname;
    QString target = newname;
    // A change of case only keeps the name, unless this file system holds both spellings
    // as two files: then the other one must not be replaced.
    const bool caseOnly = newname.compare(oldname, Qt::CaseInsensitive) == 0;
    if (!caseOnly || !IsSameFile(folder + oldname, folder + newname))
        target = UniqueCopyName(folder, newname);
    int err = RenameNoReplace(folder + oldname, folder + target);
    // Taken between the look and the rename: one more number.
    if (err == EEXIST)
        err = RenameNoReplace(folder + oldname, folder + (target = UniqueCopyName(folder, target)));
    if (err == 0) return target;
    InfoBox(QStringLiteral("ﾘﾈｰﾑに失敗しました。"));
    return oldname;
}

namespace {

enum class Source { File, Missing, Folder };

// What a source is; a missing one is said when `report`, a folder always (a drop sums up
// only failed copies, and a folder was never going to be copied).
Source CheckSource(const QString& source, bool report)
{
    FolderEntry e;
    if (StatPath(source, e) != 0) {
        if (report) InfoBox(source + u'\r' + u"が存在しません。");
        return Source::Missing;
    }
    if (e.isDir) {
        InfoBox(source + u'\r' + u"はﾌｫﾙﾀﾞのため、ｺﾋﾟｰできません。");
        return Source::Folder;
    }
    return Source::File;
}

} // namespace

bool CopyOneFile(const QString& source, const QString& destination, bool report, bool* existed)
{
    if (CheckSource(source, report) != Source::File) return false;
    if (existed) *existed = ProbePath(destination) != Existence::Missing;
    if (CopyFileOverwrite(source, destination)) return true;
    if (report)
        InfoBox(FileNamePart(source) + u'\r' +
                u"のｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。");
    return false;
}

PasteOutcome CopyFilesIntoFolder(const QStringList& sources, const QString& folder,
                                 bool reportFailures, const CopiedHook& onCopied)
{
    PasteOutcome out;
    bool all = false;
    for (const QString& source : sources) {
        const QString destination = folder + FileNamePart(WithoutTrailingSlash(source));
        if (destination == source || IsSameFile(source, destination)) {
            ++out.sameFile;
            continue;
        }
        if (const Source kind = CheckSource(source, reportFailures); kind != Source::File) {
            ++(kind == Source::Folder ? out.folders : out.failed);
            continue;
        }
        const Go go = AskOverwrite(destination, sources.size() > 1, all);
        if (go == Go::End) {
            out.ended = true;
            break;
        }
        if (go == Go::Skip) continue;
        bool existed = false;
        if (!CopyOneFile(source, destination, reportFailures, &existed)) {
            ++out.failed;
            continue;
        }
        ++out.copied;
        if (onCopied) onCopied(destination, existed);
    }
    return out;
}

bool ShellOpen(const QString& program, const QString& target)
{
    if (program.isEmpty() && ProbePath(target) == Existence::Missing) {
        InfoBox(target + u'\r' + u"が存在しません。");
        return false;
    }
    const bool ok =
        program.isEmpty() ? OpenWithDefaultApplication(target) : StartProgram(program, target);
    if (!ok) InfoBox(OpenFailedText(target));
    return ok;
}

bool OpenFile(const QStringList& SelectedPathList, bool ListChangeF, bool addlistonlyF,
              const TFileListAccess& list)
{
    if (list.trim) list.trim();
    bool added = false;
    for (const QString& path : SelectedPathList) {
        const bool opened = addlistonlyF || ShellOpen({}, path);
        FolderEntry e;
        if (!ListChangeF || !opened || StatPath(path, e) != 0 || e.isDir) continue;
        if (list.add)
            list.add(TFileEntry{RelativePath(path, list.TagetDir), e.size,
                                QDateTime::currentDateTime()});
        added = true;
    }
    if (ListChangeF && added && list.refresh) list.refresh();
    return added;
}

bool DropFilesToList(const QMimeData* data, QStringList& list)
{
    list.clear();
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) list.append(url.toLocalFile());
    }
    return !list.isEmpty();
}

QMimeData* CopiedFilesMimeData(const QStringList& paths)
{
    QList<QUrl> urls;
    QByteArray copied("copy");
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
        copied += '\n' + urls.last().toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(QString::fromLatin1(kCopiedFilesType), copied);
    data->setText(paths.join(u'\n'));
    return data;
}

QStringList CopiedFilesOf(const QMimeData* data)
{
    QStringList files;
    if (!data) return files;
    const QString copiedType = QString::fromLatin1(kCopiedFilesType);
    if (data->hasFormat(copiedType)) {
        // The first line says "copy" or "cut"; either way the files are only read.
        const QList<QByteArray> lines = data->data(copiedType).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QUrl url = QUrl::fromEncoded(lines[i].trimmed());
            if (url.isLocalFile()) files << url.toLocalFile();
        }
        if (!files.isEmpty()) return files;
    }
    DropFilesToList(data, files);
    return files;
}

bool OffersCopiedFiles(const QMimeData* data)
{
    return data && (data->hasFormat(QString::fromLatin1(kCopiedFilesType)) ||
                    data->hasFormat(QString::fromLatin1(kUriListType)));
}

} // namespace velv
