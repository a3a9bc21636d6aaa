#pragma once
// A small INI file: "[section]" headers and "key=value" lines. Sections and keys are
// found without regard to case, values are kept exactly as written (no escaping), and
// whatever the program does not know — other sections, other keys, comments — survives a
// save. Written as UTF-8 without a byte-order mark.

#include <QList>
#include <QString>
#include <QStringList>

namespace velv {

class IniFile
{
public:
    explicit IniFile(QString path);

    // A missing file loads as empty and answers true; an unreadable one answers false.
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
    };

    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    const Line* findLine(const QString& section, const QString& key) const;

    QString mPath;
    QList<Section> mSections; // the first one, with an empty name, holds lines before any header
};

// Delphi-style integer text: optional sign, decimal or "$"/"0x" hex. Answers false on
// anything else or on overflow.
bool ParseIntegerText(const QString& text, int& value);

} // namespace velv
