#include "platform/FileSystem.h"
#include "platform/FolderEntryStat.h"
#include "platform/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velv {

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (strict: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
int Utf8SequenceLength(const unsigned char* s, size_t n, size_t i)
{
    const unsigned c = s[i];
    if (c < 0x80) return 1;
    auto cont = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const unsigned c1 = s[i + 1];
        if (c == 0xE0 && c1 < 0xA0) return 0; // overlong
        if (c == 0xED && c1 > 0x9F) return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const unsigned c1 = s[i + 1];
        if (c == 0xF0 && c1 < 0x90) return 0; // overlong
        if (c == 0xF4 && c1 > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool IsValidUtf8(const char* text, size_t n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = Utf8SequenceLength(s, n, i);
        if (len == 0) return false;
        i += size_t(len);
    }
    return true;
}

qint64 Nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

void FillEntry(FolderEntry& e, const struct stat& st)
{
    e.isDir = S_ISDIR(st.st_mode);
    e.isLink = S_ISLNK(st.st_mode);
    e.isFile = S_ISREG(st.st_mode);
    e.size = e.isFile ? qint64(st.st_size) : 0;
    e.mtimeNs = Nanoseconds(st.st_mtim);
    e.hidden = e.name.startsWith(u'.');
}

namespace {

// UTF-16 of bytes already checked as UTF-8, written from `out` on; answers its end. Unlike
// QString::fromUtf8 it keeps a leading byte order mark: in a file name that is a character
// of its own, and dropping it would give the name of another file.
char16_t* DecodeValidUtf8(const char* bytes, qsizetype size, char16_t* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size;) {
        char32_t c = s[i];
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++i;
            continue;
        }
        const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        c &= 0x7F >> len;
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        i += len;
        if (c >= 0x10000) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
    }
    return out;
}

// A name of bytes already checked as UTF-8 (UTF-16 never takes more units than bytes).
QString NameFromUtf8(const char* bytes, qsizetype size)
{
    QString name(size, Qt::Uninitialized);
    char16_t* const start = name.data_ptr().data();
    name.truncate(DecodeValidUtf8(bytes, size, start) - start);
    return name;
}

// The names of one listing decoded into one block: each entry's name is a piece of it
// sharing its reference count, so a folder of many files costs one allocation, not one a
// name. A piece ends in a 0 of its own, as every string's text does, and a piece left alone
// with the block may grow over the names after it, which nobody holds any more.
class NameBlock
{
public:
    // `bytes`: the names' UTF-8 bytes with a 0 after each (UTF-16 never takes more units).
    explicit NameBlock(size_t bytes)
        : mBlock(qsizetype(bytes), Qt::Uninitialized), mBase(mBlock.data_ptr().data())
    {}
    // `bytes` must be valid UTF-8.
    QString Name(const char* bytes, qsizetype size)
    {
        char16_t* const start = mBase + mUsed;
        char16_t* const end = DecodeValidUtf8(bytes, size, start);
        *end = 0;
        QString::DataPointer piece = mBlock.data_ptr(); // one more reference to the block
        piece.ptr = start;
        piece.size = end - start;
        mUsed += piece.size + 1;
        return QString(std::move(piece));
    }

private:
    QString mBlock;
    char16_t* mBase; // taken once: data() would copy the block once pieces share it
    qsizetype mUsed = 0;
};

} // namespace

QString DisplayName(const QByteArray& rawName)
{
    const auto* s = reinterpret_cast<const unsigned char*>(rawName.constData());
    const size_t n = size_t(rawName.size());
    QString out;
    for (size_t i = 0; i < n;) {
        const int len = Utf8SequenceLength(s, n, i);
        if (len == 0) {
            out += QStringLiteral("\\x%1").arg(unsigned(s[i]), 2, 16, QLatin1Char('0'));
            ++i;
        } else {
            out += NameFromUtf8(rawName.constData() + i, len);
            i += size_t(len);
        }
    }
    return out;
}

namespace {

// One name of a folder as readdir gave it; the name lives in the listing's shared buffer.
struct RawEntry
{
    ino_t ino;
    size_t offset;
    size_t length;
    unsigned char type;
};

// On a slow disk, the sub-folders of the folder just listed are read ahead in the order the
// walk enters them (the listing's). File systems that give no kinds in the folder itself
// get no read-ahead.
void ReadAheadSubFolders(ReadAhead& readAhead, int fd,
                         std::chrono::steady_clock::time_point started,
                         const std::vector<RawEntry>& raw, const std::string& names)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - started);
    if (!readAhead.Wanted(elapsed.count(), raw.size())) return;
    std::vector<std::string> subFolders;
    for (const RawEntry& r : raw) {
        if (r.type == DT_DIR) subFolders.emplace_back(names.data() + r.offset, r.length);
    }
    readAhead.Hint(fd, subFolders);
}

// Lists the folder open at `fd` (taken over), or answers the failure `openError` when the
// open failed (fd < 0).
ListStatus ListOpenedFolder(int fd, int openError, QList<FolderEntry>& out, QStringList* badNames,
                            int* error, ListDetail detail)
{
    out.clear();
    if (badNames) badNames->clear();
    const auto fail = [&](int e) {
        out.clear();
        if (error) *error = e;
        return e == ENOENT || e == ENOTDIR ? ListStatus::Missing : ListStatus::Failed;
    };
    if (error) *error = 0;
    if (fd < 0) return fail(openError);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    ReadAhead* readAhead = ReadAhead::Current();
    const auto started =
        readAhead ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::string names;
    std::vector<RawEntry> raw;
    bool bad = false;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) break;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const size_t len = std::strlen(name);
        if (!IsValidUtf8(name, len)) {
            bad = true;
            if (badNames) badNames->append(DisplayName(QByteArray(name, qsizetype(len))));
            continue;
        }
        raw.push_back({d->d_ino, names.size(), len, d->d_type});
        names.append(name, len + 1);
    }
    const int readError = errno;
    if (readError) {
        ::closedir(dir);
        return fail(readError);
    }
    // Inodes are looked at in the order they lie on the disk, as cp does: on a cold cache
    // the reads then sweep forward instead of jumping to wherever the name hash puts them.
    std::sort(raw.begin(), raw.end(),
              [](const RawEntry& x, const RawEntry& y) { return x.ino < y.ino; });
    out.reserve(qsizetype(raw.size()));
    NameBlock block(names.size());
    for (const RawEntry& r : raw) {
        const char* name = names.data() + r.offset;
        if (detail == ListDetail::KindsOnly && r.type != DT_UNKNOWN) {
            FolderEntry& e = out.emplace_back();
            e.name = block.Name(name, qsizetype(r.length));
            e.isDir = r.type == DT_DIR;
            e.isLink = r.type == DT_LNK;
            e.isFile = r.type == DT_REG;
            e.hidden = e.name.startsWith(u'.');
            continue;
        }
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue; // removed since readdir saw it
            if (detail == ListDetail::KindsOnly) {
                // Kinds decide deletions: a listing that lacks an entry must not be used.
                const int e = errno;
                ::closedir(dir);
                return fail(e);
            }
            // One entry that cannot be looked at (a dead mount below) costs only itself.
            bad = true;
            if (badNames) badNames->append(NameFromUtf8(name, qsizetype(r.length)));
            continue;
        }
        FolderEntry& e = out.emplace_back();
        e.name = block.Name(name, qsizetype(r.length));
        FillEntry(e, st);
    }
    if (readAhead) ReadAheadSubFolders(*readAhead, fd, started, raw, names);
    ::closedir(dir);
    return bad ? ListStatus::InvalidName : ListStatus::Ok;
}

} // namespace

ListStatus ListFolder(const QString& folder, QList<FolderEntry>& out, QStringList* badNames,
                      int* error, ListDetail detail)
{
    const int fd = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ListOpenedFolder(fd, errno, out, badNames, error, detail);
}

ListStatus ListFolder(const DestFolder& folder, QList<FolderEntry>& out, QStringList* badNames,
                      int* error, ListDetail detail)
{
    // A description of its own: the listing's read position is not shared with the handle.
    const int fd = folder.isOpen() ? ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : (errno = EBADF, -1);
    return ListOpenedFolder(fd, errno, out, badNames, error, detail);
}

} // namespace velv
