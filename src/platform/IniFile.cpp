/*
 * Holds a settings file as sections of lines, each either a trimmed key and value or raw text
 * written back unchanged (comments, blanks, anything without a key). The first section has no name
 * and holds what comes before any header. Section and key lookups ignore case through indexes
 * built on the first lookup: load and erasing drop the section index, adding a key drops that
 * section's key index. Save writes the whole file anew.
 */
#include "platform/IniFile.h"

#include "platform/FileSystem.h"
#include "platform/TextFile.h"

namespace velv {

namespace {

// Sections of up to this many lines are searched line by line; only longer ones get a key index.
constexpr qsizetype kLinesLookedThrough = 16;

} // namespace

IniFile::IniFile(QString path, qint64 maxBytes) : mPath(std::move(path)), mMaxBytes(maxBytes) {}

bool IniFile::load()
{
    mSections.clear();
    // Even a missing file answers true with only the unnamed section; a failed read answers false
    // with the same empty state.
    mSections.append(Section{});
    dropSectionIndex();
    QStringList lines;
    switch (ReadSettingsLines(mPath, lines, mMaxBytes)) {
    case ReadResult::Missing:
        return true;
    case ReadResult::Failed:
        return false;
    case ReadResult::Ok:
        break;
    }
    for (const QString& text : std::as_const(lines)) {
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // A header "[ Name ]" opens section "Name"; every following line belongs to it.
            mSections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        Line line{{}, {}, text};
        const qsizetype eq = text.indexOf(u'=');
        // eq > 0 keeps a line that starts with "=" raw, and a ";" comment stays raw even with "="
        // in it; "  x = 5" becomes key "x", value "5", saved as "x=5".
        if (eq > 0 && !trimmed.startsWith(u';'))
            line = Line{text.left(eq).trimmed(), text.mid(eq + 1).trimmed(), {}};
        mSections.last().lines.append(line);
    }
    return true;
}

bool IniFile::save() const
{
    QString out;
    for (const Section& section : mSections) {
        // An empty unnamed section writes nothing; a named one with no lines still writes its
        // header.
        if (!section.name.isEmpty() || !section.lines.isEmpty()) {
            if (!section.name.isEmpty()) out += u'[' + section.name + u"]\n";
            for (const Line& line : section.lines)
                out += (line.key.isEmpty() ? line.raw : line.key + u'=' + line.value) + u'\n';
        }
    }
    // Through a temporary file renamed over the name: a link at the name is replaced, never
    // written through, and a file left there by someone else does not give its mode.
    return WriteFileReplacing(mPath, out.toUtf8()) == 0;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    // Built on the first lookup after load or an erase, keyed by case folded names.
    if (!mSectionsIndexed) {
        mSectionIndex.clear();
        mSectionIndex.reserve(mSections.size());
        // From the end, so the first of equal names is the one kept.
        for (qsizetype k = mSections.size() - 1; k >= 0; --k)
            if (!mSections[k].name.isEmpty())
                mSectionIndex.insert(mSections[k].name.toCaseFolded(), k);
        mSectionsIndexed = true;
    }
    const auto it = mSectionIndex.constFind(name.toCaseFolded());
    return it == mSectionIndex.constEnd() ? nullptr : &mSections[it.value()];
}

IniFile::Section& IniFile::sectionFor(const QString& name)
{
    if (const Section* found = findSection(name)) return const_cast<Section&>(*found);
    if (mSections.isEmpty()) mSections.append(Section{});
    mSections.append(Section{name, {}});
    // An index not yet built takes the new section in when it is built.
    if (mSectionsIndexed && !name.isEmpty())
        mSectionIndex.insert(name.toCaseFolded(), mSections.size() - 1);
    return mSections.last();
}

const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s) return nullptr;
    // A section of a few lines is looked through faster than hashed; only a long one (a
    // list of keys of its own) gets an index.
    if (s->lines.size() <= kLinesLookedThrough) {
        // The first line with the key wins, as with the index, which is also filled from the end.
        for (const Line& line : s->lines)
            if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0)
                return &line;
        return nullptr;
    }
    if (!s->keysIndexed) {
        s->keyIndex.clear();
        for (qsizetype k = s->lines.size() - 1; k >= 0; --k)
            if (!s->lines[k].key.isEmpty()) s->keyIndex.insert(s->lines[k].key.toCaseFolded(), k);
        s->keysIndexed = true;
    }
    const auto it = s->keyIndex.constFind(key.toCaseFolded());
    return it == s->keyIndex.constEnd() ? nullptr : &s->lines[it.value()];
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Line* line = findLine(section, key);
    return line ? line->value : def;
}

// A missing key or a value ParseIntegerText rejects gives def.
int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    int value = 0;
    const Line* line = findLine(section, key);
    return line && ParseIntegerText(line->value, value) ? value : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero integer is true; "yes" or other text gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (const Line* found = findLine(section, key)) {
        // An existing key keeps its place and spelling; only the value changes, so no index goes
        // stale.
        const_cast<Line*>(found)->value = value;
        return;
    }
    Section& s = sectionFor(section);
    // New keys go after the last key line so trailing blank lines stay at the end.
    qsizetype at = s.lines.size();
    // Lines "a=1", "", "" give at = 1: the key goes between them.
    while (at > 0 && s.lines[at - 1].key.isEmpty() && s.lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s.lines.insert(at, Line{key, value, {}});
    // The insert shifts later positions, so the key index is rebuilt on the next lookup.
    s.keysIndexed = false;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeInteger(section, key, value ? 1 : 0);
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList result;
    if (const Section* s = findSection(section))
        for (const Line& line : s->lines)
            if (!line.key.isEmpty()) result.append(line.key);
    return result;
}

void IniFile::eraseSection(const QString& section)
{
    eraseSections(
        [&](const QString& name) { return name.compare(section, Qt::CaseInsensitive) == 0; });
}

void IniFile::eraseSections(const std::function<bool(const QString&)>& which)
{
    // The unnamed section is never erased; positions shift, so the section index must go.
    mSections.removeIf([&](const Section& s) { return !s.name.isEmpty() && which(s.name); });
    dropSectionIndex();
}

// Accepts an optional sign, then "$" or "0x" for hexadecimal; "-0x10" gives -16.
bool ParseIntegerText(const QString& text, int& value)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty()) return false;
    bool ok = false;
    const qlonglong magnitude = s.toLongLong(&ok, base);
    // toLongLong would take a second sign, so "--5" must fail here.
    if (!ok || s.startsWith(u'-') || s.startsWith(u'+')) return false;
    const qlonglong signedValue = negative ? -magnitude : magnitude;
    // Hexadecimal words fill all 32 bits, as "$FFFFFFFF" is -1.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(magnitude));
        return true;
    }
    // Signed hexadecimal and decimal must fit an int: "3000000000" and "0x100000000" fail.
    if (signedValue < INT_MIN || signedValue > INT_MAX) return false;
    value = static_cast<int>(signedValue);
    return true;
}

} // namespace velv
