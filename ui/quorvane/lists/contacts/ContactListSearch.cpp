// Type-to-search of the contact list: the term that keys typed into the list make, shown in
// a floating box over the list and used as the list's filter.

#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"
#include "ui/quorvane/lists/contacts/KeyCharacters.h"

#include <Qt>

#include <cmath>

namespace lists {

namespace {

constexpr int kSearchBoxHeight = 40;

// Tells the keys that must not add to the search term. The range covers the down, left and right
// arrows, which charactersOfKey gives as 0xF701 to 0xF703.
bool isIgnoredFunctionKey(char16_t c) {
    if (c >= 0xF700 && c <= 0xF70F) {
        return true;
    }
    return c == kForwardDeleteCharacter || c == kHomeCharacter || c == kEndCharacter ||
           c == kPageUpCharacter || c == kPageDownCharacter;
}

} // namespace

// Turns a Qt key into the character that keyDownCharacters decides on, so that special keys and
// typed text take the same path. An empty result means the key does nothing.
QString charactersOfKey(const shell::KeyInput& key) {
    switch (key.key) {
    case Qt::Key_Up:
        return QString(QChar(kUpArrowCharacter));
    case Qt::Key_Down:
        return QString(QChar(char16_t(0xF701)));
    case Qt::Key_Left:
        return QString(QChar(char16_t(0xF702)));
    case Qt::Key_Right:
        return QString(QChar(char16_t(0xF703)));
    case Qt::Key_Delete:
        return QString(QChar(kForwardDeleteCharacter));
    case Qt::Key_Home:
        return QString(QChar(kHomeCharacter));
    case Qt::Key_End:
        return QString(QChar(kEndCharacter));
    case Qt::Key_PageUp:
        return QString(QChar(kPageUpCharacter));
    case Qt::Key_PageDown:
        return QString(QChar(kPageDownCharacter));
    case Qt::Key_Backspace:
        return QString(QChar(kDeleteCharacter));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QString(QChar(9));
    case Qt::Key_Return:
        return QString(QChar(13));
    case Qt::Key_Enter:
        return QString(QChar(3));
    default:
        break;
    }
    if (key.key >= Qt::Key_F1 && key.key <= Qt::Key_F12) {
        // Qt numbers the function keys in sequence, so F3 becomes kF1Character + 2.
        return QString(QChar(static_cast<char16_t>(kF1Character + (key.key - Qt::Key_F1))));
    }
    // One printable character is enough to pass the whole text on. Text made only of control
    // characters, as Ctrl with a letter can produce, is dropped.
    for (const QChar c : key.text) {
        if (c.unicode() >= 0x20 && c.unicode() != kDeleteCharacter) {
            return key.text;
        }
    }
    return {};
}

// Removes a surrogate pair as one character, so half an emoji is never left behind: "a" plus an
// emoji has size 3, cut goes from 2 to 1, and "a" remains. For an empty term cut is -1 and the
// result is empty.
QString removingLastCharacter(const QString& term) {
    qsizetype cut = term.size() - 1;
    if (cut > 0 && term.at(cut).isLowSurrogate() && term.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return term.left(cut < 0 ? 0 : cut);
}

void ContactListController::keyDown(const shell::KeyInput& key) {
    keyDownCharacters(charactersOfKey(key));
}

void ContactListController::keyDownCharacters(const QString& characters) {
    if (characters.isEmpty()) {
        return;
    }
    const char16_t c = characters.at(0).unicode();
    // The numbers are Enter (3), Tab (9) and Return (13), as charactersOfKey yields them.
    if (isIgnoredFunctionKey(c) || c == 3 || c == 9 || c == 13) {
        return;
    }
    if (c == 27) {
        clearSearchTerm();
        return;
    }
    if (c == kDeleteCharacter) {
        if (!searchTerm_.isEmpty()) {
            setSearchTerm(removingLastCharacter(searchTerm_));
        }
        return;
    }
    // The whole string is appended, since one key event can carry several characters.
    setSearchTerm(searchTerm_ + characters);
}

// Every change of the term passes through here. An unchanged term stops early, which spares a
// rebuild of the list, for example on Escape with no search running. The box gets its size before
// it is shown.
void ContactListController::setSearchTerm(const QString& searchTerm) {
    if (searchTerm == searchTerm_) {
        return;
    }
    searchTerm_ = searchTerm;
    resizeFrameToFitString(searchTerm_);
    displaySearchTerm(searchTerm_);
    searchForContactWithString(searchTerm_);
}

void ContactListController::clearSearchTerm() {
    setSearchTerm(QString());
}

void ContactListController::searchForContactWithString(const QString& text) {
    if (dataSource_ != nullptr) {
        dataSource_->search(text);
    }
}

void ContactListController::displaySearchTerm(const QString& text) {
    if (view_ == nullptr) {
        return;
    }
    view_->setSearchViewHidden(text.isEmpty());
    view_->setSearchLabelText(text);
}

// Centres the box over the list: a text 100 wide gives a width of 170, and in a view 300 wide x is
// 150 - 85 = 65. A box wider than the view gets a negative x and sticks out equally on both sides.
void ContactListController::resizeFrameToFitString(const QString& text) {
    if (view_ == nullptr) {
        return;
    }
    const int width = static_cast<int>(view_->widthOfSearchText(text) * 1.3 + 40.0);
    const int x = static_cast<int>(std::floor(view_->viewWidth() * 0.5 - width * 0.5));
    view_->setSearchViewGeometry(x, width, kSearchBoxHeight);
}

} // namespace lists
