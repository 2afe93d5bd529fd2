#include "ui/quorvane/chatlog/RichMessageFragment.h"

#include <QStringDecoder>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace chatlog {

QByteArray richMessageHTMLPart(const QByteArray& payload, std::size_t imageLength) {
    if (imageLength >= static_cast<std::size_t>(payload.size())) {
        return payload;
    }
    return payload.mid(static_cast<qsizetype>(imageLength));
}

namespace {

// A form tag is "<", blanks, an optional "/" and blanks, "form" in any case, then a blank,
// "/", ">" or the end of the text, then anything up to the next ">" or the end of the text.
// The states of reading one from its "<" on:
enum class TagState : unsigned char {
    Open,      // after "<", in the blanks before an optional "/"
    Slash,     // after "/", in the blanks before the name
    F,         // "f" read
    Fo,        // "fo" read
    For,       // "for" read
    Form,      // "form" read: the next character decides
    Confirmed, // a form tag: everything up to the next ">" goes
    NoTag,     // not a form tag
};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

char16_t lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

TagState next(TagState state, char16_t c) {
    const char16_t l = lower(c);
    switch (state) {
    case TagState::Open:
        if (isBlank(c)) {
            return TagState::Open;
        }
        if (c == u'/') {
            return TagState::Slash;
        }
        return l == u'f' ? TagState::F : TagState::NoTag;
    case TagState::Slash:
        if (isBlank(c)) {
            return TagState::Slash;
        }
        return l == u'f' ? TagState::F : TagState::NoTag;
    case TagState::F:
        return l == u'o' ? TagState::Fo : TagState::NoTag;
    case TagState::Fo:
        return l == u'r' ? TagState::For : TagState::NoTag;
    case TagState::For:
        return l == u'm' ? TagState::Form : TagState::NoTag;
    case TagState::Form:
        return (isBlank(c) || c == u'/' || c == u'>') ? TagState::Confirmed : TagState::NoTag;
    default:
        return state;
    }
}

// Writes the text out one character at a time. A "<" starts a possible tag; at most one is
// being read at a time, since a "<" ends any other. When a ">" closes a form tag, the output
// goes back to that tag's "<": the text before it is then followed by what comes next, and
// the possible tag that this "<" had ended is read on from where it stood. A "<" that ended
// such a tag is noted with it, so that each is resumed in constant time.
class FormTagRemover {
public:
    explicit FormTagRemover(const QString& html) : in_(html) {
        out_.resize(html.size());
        buffer_ = reinterpret_cast<char16_t*>(out_.data());
        // At most one note per "<": room for all of them up front, so that the notes never
        // move (deep nesting notes nearly every "<").
        ended_.reserve(static_cast<std::size_t>(html.count(u'<')));
    }

    QString run() {
        for (const QChar c : in_) {
            put(c.unicode());
        }
        finish();
        out_.truncate(length_);
        return std::move(out_);
    }

private:
    struct Reading {
        qsizetype start = -1; // position of its "<" in the output; -1 for none
        TagState state = TagState::Open;
    };
    // Kept small: deep nesting notes nearly every "<". Positions fit in 32 bits (withoutForms
    // takes no longer text).
    struct Ended {
        std::int32_t by = 0;    // position of the "<" that ended it
        std::int32_t start = 0; // the reading's own "<"
        TagState state = TagState::Open;
    };

    void put(char16_t c) {
        const qsizetype at = length_;
        buffer_[length_++] = c;
        if (reading_.start >= 0) {
            const TagState state = next(reading_.state, c);
            if (state == TagState::Confirmed) {
                confirmed_ = reading_.start;
                reading_ = {};
            } else if (state == TagState::NoTag) {
                if (c == u'<') {
                    ended_.push_back({static_cast<std::int32_t>(at),
                                      static_cast<std::int32_t>(reading_.start), reading_.state});
                }
                reading_ = {};
            } else {
                reading_.state = state;
            }
        }
        if (c == u'>') {
            if (confirmed_ >= 0) {
                cutBackTo(confirmed_);
            } else {
                // No tag can reach over a ">": what was noted before it never resumes.
                ended_.clear();
            }
        } else if (c == u'<' && confirmed_ < 0) {
            // After a form tag's start, everything goes with it up to the ">".
            reading_ = {at, TagState::Open};
        }
    }

    void cutBackTo(qsizetype start) {
        length_ = start;
        confirmed_ = -1;
        reading_ = {};
        if (!ended_.empty() && ended_.back().by == start) {
            reading_ = {ended_.back().start, ended_.back().state};
            ended_.pop_back();
        }
    }

    // At the end of the text a form tag needs no ">", and "form" needs nothing after it.
    void finish() {
        for (;;) {
            if (reading_.start >= 0 && reading_.state == TagState::Form) {
                confirmed_ = reading_.start;
                reading_ = {};
            }
            if (confirmed_ < 0) {
                return;
            }
            cutBackTo(confirmed_);
        }
    }

    const QString& in_;
    QString out_;
    char16_t* buffer_ = nullptr;
    qsizetype length_ = 0;
    Reading reading_;
    qsizetype confirmed_ = -1;
    std::vector<Ended> ended_;
};

} // namespace

QString withoutForms(const QString& html) {
    if (html.size() > std::numeric_limits<std::int32_t>::max()) {
        // Far beyond anything the log shows: nothing of it is kept rather than a form.
        return {};
    }
    return FormTagRemover(html).run();
}

std::optional<QString> richMessageFragment(const QByteArray& htmlPart) {
    if (static_cast<std::size_t>(htmlPart.size()) > kMaxRichFragmentBytes) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(htmlPart);
    if (decoder.hasError()) {
        return QString();
    }
    return withoutForms(text);
}

std::optional<RichFrameContent> cleanRichMessage(const QByteArray& htmlPart) {
    const std::optional<QString> fragment = richMessageFragment(htmlPart);
    if (!fragment) {
        return std::nullopt;
    }
    return cleanRichFragment(*fragment);
}

void cleanAsync(const QByteArray& htmlPart, const RichMessageWorkRunner& run,
                std::function<void(std::optional<RichFrameContent>)> done) {
    auto result = std::make_shared<std::optional<RichFrameContent>>();
    // A deep copy: the part may point into a record that changes while the work runs.
    QByteArray part(htmlPart.constData(), htmlPart.size());
    run([part = std::move(part), result] { *result = cleanRichMessage(part); },
        [result, done = std::move(done)] {
            if (done) {
                done(std::move(*result));
            }
        });
}

} // namespace chatlog
