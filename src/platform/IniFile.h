#pragma once
// A small INI file: "[section]" headers and "key=value" lines. Sections and keys are
// found without regard to case, values are kept exactly as written (no escaping), and
// whatever the program does not know — other sections, other keys, comments — survives a
// save. Written as UTF-8 without a byte-order mark.

#include "platform/SafeRead.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

class IniFile
{
public:
    // `maxBytes`: a larger file is refused as unreadable (a file of the program's own that
    // grew far past what it can hold is no file to read line by line).
    explicit IniFile(QString path, qint64 maxBytes = kMaxOwnFileBytes);

    // A missing file loads as empty and answers true; an unreadable one answers false.
    // Every look-up after it takes constant time, so reading a whole file is linear.
    bool load();
    // Written through a temporary file and renamed, so a failed save keeps the old file.
    bool save() const;

    const QString& path() const { return mPath; }

    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal or "$"/"0x" hexadecimal; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    QStringList keys(const QString& section) const;
    void eraseSection(const QString& section);
    // Erases every section whose name `which` accepts, in one pass.
    void eraseSections(const std::function<bool(const QString&)>& which);

private:
    struct Line
    {
        QString key; // empty for comments and blank lines
        QString value;
        QString raw;
    };
    struct Section
    {
        QString name;
        QList<Line> lines;
        // Case-folded key -> its first line; made when first asked, dropped when a line is
        // inserted.
        mutable QHash<QString, qsizetype> keyIndex = {};
        mutable bool keysIndexed = false;
    };

    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    const Line* findLine(const QString& section, const QString& key) const;

    void dropSectionIndex() { mSectionsIndexed = false; }

    QString mPath;
    qint64 mMaxBytes;
    QList<Section> mSections; // the first one, with an empty name, holds lines before any header
    // Case-folded section name -> its first section; made when first asked.
    mutable QHash<QString, qsizetype> mSectionIndex;
    mutable bool mSectionsIndexed = false;
};

// Delphi-style integer text: optional sign, decimal or "$"/"0x" hex. Answers false on
// anything else or on overflow.
bool ParseIntegerText(const QString& text, int& value);

} // namespace velv
