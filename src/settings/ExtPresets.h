#pragma once
// The ready-made extension lists the property dialog offers for a backup's target folder.

#include <QString>
#include <span>

namespace velv {

struct TExtPreset
{
    QString item;       // shown in the list
    QString extensions; // put in front of the extension box
    bool taisyo;        // the choice taken when the box was empty: true = copied, false = excluded
};

// The drawings of a CAD office in one list, the ten lists users have always had in their
// order, then the formats of a CAD office one by one.
std::span<const TExtPreset> ExtPresets();

struct TExtPresetResult
{
    QString text;       // the extension box's new text
    int selectedLength; // the preset's part at its start, to be selected
    bool choiceSet;     // the box was empty: the radio pair takes `taisyo`
    bool taisyo;
};

// Puts the extensions of preset `index` that `current` lacks in front of it. An index outside
// the table adds nothing; an empty box still takes the choice "copied", so the radios never
// describe an empty list as exclusions.
TExtPresetResult ApplyExtPreset(int index, const QString& current);

} // namespace velv
