/*
 * Maps emoticon codes to picture addresses and builds the picker's entries from them. The
 * constructor spreads a fixed table into pairs of code and address; index() then derives the
 * sorted positions and first-character sets that lookups rely on, so any change to the pairs must
 * be followed by index(). The picker joins its own ordered list of codes with the same pairs, and
 * an entry loads its picture through the resource name in its address.
 */
#include "ui/quorvane/chatlog/VXEmoticons.h"

#include "ui/common/ImageUtilities.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>

namespace chatlog {

namespace {

// The list of codes only refers to an array, which lives as long as the table because the table is
// static. A PictureCodes returned from a function would be left pointing at nothing.
struct PictureCodes {
    const char* picture;
    std::initializer_list<const char*> codes;
};

// Picture names with their codes, in the order the table is built.
const PictureCodes kTable[] = {
    {"face-smile", {":)", ":-)"}},
    {"face-smile-big", {":D", ":d", ":-D", ":-d"}},
    {"face-smile-grin", {":>", ":->"}},
    {"face-smirk", {":-,"}},
    {"face-laughing", {":))"}},
    {"face-wink", {";)", ";-)"}},
    {"face-surprise", {":-O", ":-o", ":O", ":o"}},
    {"face-raspberry", {":P", ":p", ":-P", ":-p", ";-P", ";-p"}},
    {"face-cool", {"(H)", "(h)"}},
    {"face-angry", {":@", ":-@"}},
    {"face-uncertain", {":S", ":s", ":-S", ":-s"}},
    {"face-embarrassed", {":$", ":-$"}},
    {"face-sad", {":(", ":-("}},
    {"face-crying", {":'("}},
    {"face-plain", {":|"}},
    {"face-angel", {"(A)", "(a)"}},
    {"face-worried", {"8o|", "8O|"}},
    {"face-glasses", {"8-|"}},
    {"face-sick", {"+o(", "+O("}},
    {"face-clown", {"<:o)", "<:O)"}},
    {"face-yawn", {"(:|"}},
    {"face-sleeping", {"|-)"}},
    {"face-quiet", {":-#"}},
    {"heart", {"(L)", "(l)"}},
    {"heart-broken", {"(U)", "(u)"}},
    {"face-star", {"(*)"}},
    {"face-hug-left", {"({)"}},
    {"face-hug-right", {"(})"}},
    {"face-kiss", {"(K)", "(k)"}},
    {"rose", {"(F)", "(f)"}},
    {"rose-wilted", {"(W)", "(w)"}},
    {"drink-beer", {"(B)", "(b)"}},
    {"drink-martini", {"(D)", "(d)"}},
    {"food-pizza", {"(pi)", "(PI)"}},
    {"food", {"(pl)", "(PL)"}},
    {"food-cake", {"(^)"}},
    {"gift", {"(G)", "(g)"}},
    {"face-devilish", {"(6)"}},
    {"opinion-agree", {"+1"}},
    {"opinion-disagree", {"-1"}},
    {"opinion-okay", {"(Y)", "(y)"}},
    {"opinion-no", {"(N)", "(n)"}},
    {"face-pirate", {":ar!", ":AR!"}},
    {"face-ninja", {"(ninja)", "(NINJA)"}},
};

// The table's constructor reads this, so instance() must not be called from the static
// initialisers of another file, which may run first.
const QString kBundlePrefix = QStringLiteral("bundle://");

} // namespace

VXEmoticons::VXEmoticons() {
    for (const PictureCodes& entry : kTable) {
        const QString url = kBundlePrefix + QStringLiteral("emoticon_default_32px-") +
                            QString::fromLatin1(entry.picture) + QStringLiteral(".png");
        // Each code gets a pair of its own, but the copies of the address share one buffer.
        // HTMLWriter recognises a picture by that buffer's pointer, so ":)" and ":-)" reuse the
        // same markup.
        for (const char* code : entry.codes) {
            dictionary_.emplace_back(QString::fromLatin1(code), url);
        }
    }
    index();
}

// The language makes the first construction safe between threads, but setEmoticonDictionary takes
// no lock: it must not run while another thread looks up codes.
VXEmoticons& VXEmoticons::instance() {
    static VXEmoticons shared;
    return shared;
}

void VXEmoticons::index() {
    byCode_.resize(dictionary_.size());
    std::iota(byCode_.begin(), byCode_.end(), std::size_t{0});
    // Codes ":)", "+1", ":)" give the positions 1, 0, 2, so a search for ":)" lands on position 0,
    // the earlier pair. The order must be the one imageURLForCode searches with.
    std::stable_sort(byCode_.begin(), byCode_.end(), [&](std::size_t a, std::size_t b) {
        return QStringView(dictionary_[a].first) < QStringView(dictionary_[b].first);
    });
    // Cleared first because index() runs again for a new dictionary, whose codes may begin
    // differently.
    asciiFirst_.reset();
    otherFirst_ = false;
    for (const auto& [code, url] : dictionary_) {
        // An empty code has no first character to read. It keeps its place in the sorted
        // positions, but lookups turn empty text away before searching.
        if (code.isEmpty()) {
            continue;
        }
        const char16_t first = code.front().unicode();
        if (first < asciiFirst_.size()) {
            asciiFirst_.set(first);
        } else {
            otherFirst_ = true;
        }
    }
}

QString VXEmoticons::imageURLForCode(QStringView code) const {
    if (code.isEmpty()) {
        return {};
    }
    const char16_t first = code.front().unicode();
    // With the built-in table "hello" ends here, as no code begins with "h", while "8pm" passes
    // because "8-|" does begin with "8".
    if (first < asciiFirst_.size() ? !asciiFirst_.test(first) : !otherFirst_) {
        return {};
    }
    const auto found = std::lower_bound(byCode_.begin(), byCode_.end(), code,
                                        [&](std::size_t entry, QStringView wanted) {
                                            return QStringView(dictionary_[entry].first) < wanted;
                                        });
    // The search gives the first code not less than the wanted one, which need not be equal: "8pm"
    // lands on ":$" and is refused here. A text beyond the last code gives the end, which must be
    // tested before it is read.
    if (found == byCode_.end() || QStringView(dictionary_[*found].first) != code) {
        return {};
    }
    return dictionary_[*found].second;
}

// Until index() has run, the sorted positions belong to the old pairs and may lie outside the new
// ones. References into the old pairs, taken through emoticonDictionary(), no longer hold after
// this.
void VXEmoticons::setEmoticonDictionary(std::vector<std::pair<QString, QString>> dictionary) {
    dictionary_ = std::move(dictionary);
    index();
}

// Each spelling must match a code of the table exactly, including case. A picture added to the
// table appears in the picker only once one of its codes is added here too.
const std::vector<QString>& VXEmoticons::sortedEmoticons() {
    static const std::vector<QString> codes = [] {
        std::vector<QString> list;
        for (const char* code :
             {":)",      ":D",  ":(",   ":p",  ";)",   ":>",   ":-,", ":))", ":s",
              ":o",      ":$",  ":'(",  "8o|", ":@",   ":-#",  ":|",  "(H)", "(:|",
              "|-)",     "(k)", "<:o)", "8-|", ":ar!", "({)",  "(})", "(a)", "+o(",
              "(ninja)", "(*)", "(6)",  "(y)", "(n)",  "+1",   "-1",  "(l)", "(u)",
              "(f)",     "(w)", "(b)",  "(d)", "(pl)", "(pi)", "(^)", "(g)"}) {
            list.push_back(QString::fromLatin1(code));
        }
        return list;
    }();
    return codes;
}

QString bundleResourceName(const QString& url) {
    return url.startsWith(kBundlePrefix) ? url.mid(kBundlePrefix.size()) : QString();
}

QImage EmoticonModel::image() const {
    const QString name = bundleResourceName(imageURL_);
    return name.isEmpty() ? QImage() : ui::ImageUtilities::imageNamed(name, false);
}

// Reads the dictionary as it is now, so after setEmoticonDictionary the picker lacks the listed
// codes that the new one does not hold.
std::vector<EmoticonModel> EmoticonModel::pickerEntries() {
    // Every code of the picker's list is in the table.
    return pickerEntries(VXEmoticons::sortedEmoticons(),
                         VXEmoticons::instance().emoticonDictionary());
}

std::vector<EmoticonModel>
EmoticonModel::pickerEntries(const std::vector<QString>& sortedCodes,
                             const std::vector<std::pair<QString, QString>>& dictionary) {
    std::vector<EmoticonModel> entries;
    for (const QString& code : sortedCodes) {
        // The first pair of a repeated code wins, as in imageURLForCode.
        const auto found = std::find_if(dictionary.begin(), dictionary.end(),
                                        [&code](const auto& pair) { return pair.first == code; });
        if (found == dictionary.end()) {
            continue;
        }
        EmoticonModel entry(code, found->second);
        // Equality looks at the picture alone, so the earliest code in the list stands for it:
        // ":)", ":-)", ":D" give two entries, ":)" and ":D".
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace chatlog
