/*
 * Maps the pop-up's tags to the three level flags of an access record and back, with tag n
 * standing for the first n levels. A save goes through applyTag, whose result decides whether
 * onSaveButton writes the record at all.
 */
#include "ui/quorvane/location/LocationPrivacy.h"

#include "ui/common/LocalizedStrings.h"

#include <array>

namespace locationui {

namespace {

constexpr std::array<LocationPrivacy::Levels, LocationPrivacy::kTagCount> kLevels = {{
    {false, false, false},
    {true, false, false},
    {true, true, false},
    {true, true, true},
}};

constexpr std::array<const char*, LocationPrivacy::kTagCount> kTitles = {
    "Only Me", "Friends", "Friends and Group Members", "Everyone"};

bool validTag(int tag) {
    return tag >= 0 && tag < LocationPrivacy::kTagCount;
}

} // namespace

LocationPrivacy::Levels LocationPrivacy::levelsForTag(int tag) {
    return validTag(tag) ? kLevels[static_cast<std::size_t>(tag)] : Levels{};
}

int LocationPrivacy::tagForAccess(const VX_USERACLDATA& record) {
    // The widest level is looked at first, so a record with only level 3 set gives 3.
    if (record.bVisibleLevel3) {
        return 3;
    }
    if (record.bVisibleLevel2) {
        return 2;
    }
    return record.bVisibleLevel1 ? 1 : 0;
}

bool LocationPrivacy::applyTag(int tag, VX_USERACLDATA& record) {
    // Refused before anything is written: levelsForTag answers such a tag with no levels, which
    // would clear all three flags.
    if (!validTag(tag)) {
        return false;
    }
    const Levels before{record.bVisibleLevel1, record.bVisibleLevel2, record.bVisibleLevel3};
    const Levels after = levelsForTag(tag);
    record.bVisibleLevel1 = after.level1;
    record.bVisibleLevel2 = after.level2;
    record.bVisibleLevel3 = after.level3;
    return before != after;
}

QString LocationPrivacy::titleForTag(int tag) {
    return validTag(tag) ? ui::LocalizedString(kTitles[static_cast<std::size_t>(tag)]) : QString();
}

} // namespace locationui
