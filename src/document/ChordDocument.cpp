/*
 * Moves and compares documents through the reference tuples of fields(), so swapping two tuples
 * swaps the members themselves.
 */
#include "document/ChordDocument.h"

ChordDocument::ChordDocument (ChordDocument&& other) noexcept
{
    auto mine = fields();
    auto theirs = other.fields();
    mine.swap (theirs);
}

ChordDocument& ChordDocument::operator= (ChordDocument&& other) noexcept
{
    if (this != &other)
    {
        ChordDocument fresh;
        auto mine = fields();
        auto theirs = other.fields();
        auto blank = fresh.fields();
        // After both swaps the old contents sit in `fresh` and die with it.
        mine.swap (theirs);
        theirs.swap (blank);
    }

    return *this;
}

bool ChordDocument::operator== (const ChordDocument& other) const
{
    return fields() == other.fields();
}
