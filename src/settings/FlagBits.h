#pragma once
// Packed flag words of the settings files: each bit of a stored integer stands for one bool
// member of a record. One table of (mask, member) pairs both packs and unpacks a word, so a
// bit is named in one place only; bits no entry names are dropped on reading and written 0.

#include <span>
#include <type_traits>

namespace velv {

template <typename Record> struct FlagBit
{
    int mask;
    bool Record::*flag;
};

template <typename Record> using FlagBits = std::span<const FlagBit<Record>>;

template <typename Record>
int PackFlags(const Record& record, std::type_identity_t<FlagBits<Record>> bits)
{
    int word = 0;
    for (const FlagBit<Record>& bit : bits)
        if (record.*bit.flag) word |= bit.mask;
    return word;
}

template <typename Record>
void UnpackFlags(Record& record, std::type_identity_t<FlagBits<Record>> bits, int word)
{
    for (const FlagBit<Record>& bit : bits)
        record.*bit.flag = (word & bit.mask) != 0;
}

} // namespace velv
