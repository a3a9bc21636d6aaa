#pragma once
// A section of an INI settings file as one table: each row names a key once and says which
// member of a record it fills and how, and the same row serves reading and writing. A new
// setting is one more row; its key can then neither be read without being written nor be
// spelled two ways.

#include "platform/IniFile.h"
#include "platform/ScreenScale.h"
#include "platform/StandardFolders.h"
#include "settings/FlagBits.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <span>
#include <variant>

namespace velv {

enum class NumberKind {
    // Kept within [min, max] when read, and written no lower than min.
    Integer,
    // A screen position, kept within [min, max] when read and written as it is: a window on
    // a monitor left of the first one legitimately sits at a negative position.
    Coordinate,
    // A size in screen pixels, stored at 96 DPI with the horizontal or vertical factor; the
    // stored value is kept within [0, kMaxStoredExtent] and the scaled one within [0, max].
    SizeX,
    SizeY,
};

template <typename Record> struct NumberKey
{
    int Record::*member;
    NumberKind kind;
    int min;
    int max;
};

// A key whose value is no single member: the row's own reader and writer; a key without
// writer is only ever set by hand in the file.
template <typename Record> struct CustomKey
{
    void (*read)(const IniFile& ini, const QString& section, const QString& key, Record& out);
    void (*write)(IniFile& ini, const QString& section, const QString& key, const Record& in);
};

template <typename Record> struct SettingKey
{
    const char16_t* key;
    std::variant<QString Record::*, bool Record::*, NumberKey<Record>, FlagBits<Record>,
                 CustomKey<Record>>
        value;
};

template <typename Record> struct SettingsSection
{
    const char16_t* name;
    std::span<const SettingKey<Record>> keys;
};

// Row builders, so that a table reads as a list of keys.
template <typename Record>
constexpr SettingKey<Record> TextKey(const char16_t* key, QString Record::*member)
{
    return {key, member};
}

template <typename Record>
constexpr SettingKey<Record> FlagKey(const char16_t* key, bool Record::*member)
{
    return {key, member};
}

template <typename Record>
constexpr SettingKey<Record> IntegerKey(const char16_t* key, int Record::*member, int min = INT_MIN,
                                        int max = INT_MAX)
{
    return {key, NumberKey<Record>{member, NumberKind::Integer, min, max}};
}

template <typename Record>
constexpr SettingKey<Record> CoordinateKey(const char16_t* key, int Record::*member, int min,
                                           int max)
{
    return {key, NumberKey<Record>{member, NumberKind::Coordinate, min, max}};
}

template <typename Record>
constexpr SettingKey<Record> SizeKey(const char16_t* key, int Record::*member, NumberKind axis,
                                     int max = INT_MAX)
{
    return {key, NumberKey<Record>{member, axis, 0, max}};
}

template <typename Record>
constexpr SettingKey<Record> FlagWordKey(const char16_t* key, FlagBits<Record> bits)
{
    return {key, bits};
}

template <typename Record>
constexpr SettingKey<Record> CustomSettingKey(const char16_t* key, CustomKey<Record> custom)
{
    return {key, custom};
}

namespace detail {

inline double SizeFactor(NumberKind kind)
{
    const DpiScale scale = GetDpiScale();
    return kind == NumberKind::SizeY ? scale.y : scale.x;
}

template <typename Record>
int ReadNumber(const IniFile& ini, const QString& section, const QString& key,
               const NumberKey<Record>& n, int current)
{
    const int stored = ini.readInteger(section, key, current);
    if (n.kind != NumberKind::SizeX && n.kind != NumberKind::SizeY)
        return std::clamp(stored, n.min, n.max);
    const int pixels = StoredToScreenPixels(stored, SizeFactor(n.kind));
    return std::clamp(pixels, n.min, n.max);
}

template <typename Record> int StoredNumber(const NumberKey<Record>& n, int value)
{
    switch (n.kind) {
    case NumberKind::Integer:
        return std::max(value, n.min);
    case NumberKind::Coordinate:
        return value;
    case NumberKind::SizeX:
    case NumberKind::SizeY:
        return To96Dpi(value, SizeFactor(n.kind));
    }
    return value;
}

template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Clang 14 deduces no aggregate's arguments by itself.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace detail

// A missing key leaves its member as it is, so the record's defaults stand in.
template <typename Record>
void ReadKey(const IniFile& ini, const QString& section, const SettingKey<Record>& row, Record& out)
{
    const QString key = QString::fromUtf16(row.key);
    std::visit(detail::Overloaded{
                   [&](QString Record::*m) { out.*m = ini.readString(section, key, out.*m); },
                   [&](bool Record::*m) { out.*m = ini.readBool(section, key, out.*m); },
                   [&](const NumberKey<Record>& n) {
                       out.*n.member = detail::ReadNumber(ini, section, key, n, out.*n.member);
                   },
                   [&](FlagBits<Record> bits) {
                       UnpackFlags(out, bits, ini.readInteger(section, key, PackFlags(out, bits)));
                   },
                   [&](const CustomKey<Record>& c) { c.read(ini, section, key, out); },
               },
               row.value);
}

template <typename Record>
void WriteKey(IniFile& ini, const QString& section, const SettingKey<Record>& row, const Record& in)
{
    const QString key = QString::fromUtf16(row.key);
    std::visit(
        detail::Overloaded{
            [&](QString Record::*m) { ini.writeString(section, key, in.*m); },
            [&](bool Record::*m) { ini.writeBool(section, key, in.*m); },
            [&](const NumberKey<Record>& n) {
                ini.writeInteger(section, key, detail::StoredNumber(n, in.*n.member));
            },
            [&](FlagBits<Record> bits) { ini.writeInteger(section, key, PackFlags(in, bits)); },
            [&](const CustomKey<Record>& c) {
                if (c.write) c.write(ini, section, key, in);
            },
        },
        row.value);
}

template <typename Record>
void ReadSection(const IniFile& ini, const SettingsSection<Record>& section, Record& out)
{
    const QString name = QString::fromUtf16(section.name);
    for (const SettingKey<Record>& row : section.keys)
        ReadKey(ini, name, row, out);
}

// Keys are written in table order, which is the order a new file gets them in.
template <typename Record>
void WriteSection(IniFile& ini, const SettingsSection<Record>& section, const Record& in)
{
    const QString name = QString::fromUtf16(section.name);
    for (const SettingKey<Record>& row : section.keys)
        WriteKey(ini, name, row, in);
}

} // namespace velv
