/*
 * Writes log messages to a file descriptor, wrapped in the escape codes of a matching colour
 * profile. The setters put profiles into a list searched by flag and context or into a map keyed
 * by tag, and logMessage looks one up through profileFor for each message. The line is then
 * gathered as a list of pieces pointing at existing text and handed to writeAll, without being
 * joined into one string. Profiles and the colour switch have no lock of their own: the setting
 * helpers must run their blocks where logMessage runs.
 */
#include "support/logging/LgTTYLogger.h"

#include "support/logging/LgLogMessage.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto found =
        std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
            // The casts matter because tolower is undefined for a negative char other than EOF.
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    return found != text.end();
}

// Writes every piece, going on after a partial write.
void writeAll(int fd, iovec* pieces, int count) {
    // Changes the pieces as it goes, so the array can't be reused afterwards. An error other than
    // an interrupted call drops what is left of the line.
    while (count > 0) {
        ssize_t written = ::writev(fd, pieces, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Skips the pieces that went out whole, empty ones included. With lengths 5 and 10 and 8
        // bytes written, the first is dropped and the second goes on 3 bytes in, with 7 left.
        while (count > 0 && static_cast<std::size_t>(written) >= pieces->iov_len) {
            written -= static_cast<ssize_t>(pieces->iov_len);
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + written;
            pieces->iov_len -= static_cast<std::size_t>(written);
        }
    }
}

iovec piece(const char* data, std::size_t length) {
    // iov_base isn't const because readv shares the type; writev only reads from it. The piece
    // doesn't own its bytes, which must live until writeAll returns.
    return iovec{const_cast<char*>(data), length};
}

iovec piece(const std::string& text) {
    return piece(text.data(), text.size());
}

} // namespace

std::shared_ptr<LgTTYLogger> LgTTYLogger::sharedInstance() {
    // The environment is read on the first call only; changing it later doesn't alter the colour
    // mode.
    static const std::shared_ptr<LgTTYLogger> instance = std::make_shared<LgTTYLogger>(
        colorModeForEnvironment(std::getenv("TERM"), std::getenv("XcodeColors")), STDERR_FILENO);
    return instance;
}

LgTTYLogger::LgTTYLogger(LgTTYColorMode mode, int fd)
    : LgAbstractLogger("logging.core.ttyLogger"), mode_(mode), fd_(fd),
      appName_(program_invocation_short_name), processID_(std::to_string(getpid())) {
    colorProfilesArray_.reserve(8);
    colorProfilesDict_.reserve(8);
}

LgTTYColorMode LgTTYLogger::colorModeForEnvironment(const char* term, const char* debuggerColors) {
    // A set TERM decides alone: "xterm-256color" gives the 256 colours, "xterm-color" the 16, and
    // plain "xterm" none, even if the debugger variable is "YES".
    if (term != nullptr) {
        if (!containsIgnoringCase(term, "color")) {
            return LgTTYColorMode::none;
        }
        return containsIgnoringCase(term, "256") ? LgTTYColorMode::colorTerminal256
                                                 : LgTTYColorMode::colorTerminal16;
    }
    if (debuggerColors != nullptr && std::strcmp(debuggerColors, "YES") == 0) {
        return LgTTYColorMode::debuggerConsole;
    }
    return LgTTYColorMode::none;
}

bool LgTTYLogger::colorsEnabled() {
    bool result = false;
    // The block captures a local by reference, so it relies on readSetting finishing it before
    // returning.
    readSetting([&] { result = colorsEnabled_; });
    return result;
}

void LgTTYLogger::setColorsEnabled(bool enabled) {
    writeSetting([this, enabled] {
        colorsEnabled_ = enabled;
        // Runs when colours are switched off too, and brings the defaults back if the flag
        // profiles were all cleared before.
        loadDefaultProfiles();
    });
}

void LgTTYLogger::loadDefaultProfiles() {
    // A single flag profile set earlier keeps both defaults out; tag profiles don't count here.
    if (!colorProfilesArray_.empty()) {
        return;
    }
    colorProfilesArray_.emplace_back(LgColor{214 / 255.0, 57 / 255.0, 30 / 255.0}, std::nullopt, 1,
                                     0, mode_);
    colorProfilesArray_.emplace_back(LgColor{204 / 255.0, 121 / 255.0, 32 / 255.0}, std::nullopt, 2,
                                     0, mode_);
}

void LgTTYLogger::setForegroundColor(const std::optional<LgColor>& foreground,
                                     const std::optional<LgColor>& background, int flag,
                                     int context) {
    // Captures by value, as the block may run after the caller's arguments are gone.
    changeSetting([this, foreground, background, flag, context] {
        LgTTYLoggerColorProfile profile(foreground, background, flag, context, mode_);
        for (auto& existing : colorProfilesArray_) {
            // Replaces only on an exact match of mask and context, keeping the profile's place in
            // the list. Place matters because profileFor takes the first match: a profile for mask
            // 3 added after the defaults for 1 and 2 in context 0 isn't reached by messages with
            // flag 1 or 2.
            if (existing.mask() == flag && existing.context() == context) {
                existing = std::move(profile);
                return;
            }
        }
        colorProfilesArray_.push_back(std::move(profile));
    });
}

void LgTTYLogger::setForegroundColorForTag(const std::optional<LgColor>& foreground,
                                           const std::optional<LgColor>& background,
                                           std::string tag) {
    changeSetting([this, foreground, background, tag = std::move(tag)] {
        // Mask and context are 0 because a tag profile is found by its key alone.
        colorProfilesDict_.insert_or_assign(
            tag, LgTTYLoggerColorProfile(foreground, background, 0, 0, mode_));
    });
}

void LgTTYLogger::clearColorsForFlag(int flag, int context) {
    changeSetting([this, flag, context] {
        // Compares the whole mask, so clearing flag 1 leaves a profile for mask 3 in place. One
        // erase is enough, since the setter never stores the same mask and context twice.
        const auto found =
            std::find_if(colorProfilesArray_.begin(), colorProfilesArray_.end(),
                         [&](const LgTTYLoggerColorProfile& profile) {
                             return profile.mask() == flag && profile.context() == context;
                         });
        if (found != colorProfilesArray_.end()) {
            colorProfilesArray_.erase(found);
        }
    });
}

void LgTTYLogger::clearColorsForTag(std::string tag) {
    changeSetting([this, tag = std::move(tag)] { colorProfilesDict_.erase(tag); });
}

void LgTTYLogger::clearColorsForAllFlags() {
    changeSetting([this] { colorProfilesArray_.clear(); });
}

void LgTTYLogger::clearColorsForAllTags() {
    changeSetting([this] { colorProfilesDict_.clear(); });
}

void LgTTYLogger::clearAllColors() {
    changeSetting([this] {
        colorProfilesArray_.clear();
        colorProfilesDict_.clear();
    });
}

const LgTTYLoggerColorProfile* LgTTYLogger::profileFor(const LgLogMessage& message) const {
    if (!colorsEnabled_) {
        return nullptr;
    }
    // A tagged message never falls back to the flag profiles: with an unknown tag it stays
    // uncoloured. The pointer returned is good only until the profiles next change.
    if (message.tag()) {
        const auto found = colorProfilesDict_.find(*message.tag());
        return found != colorProfilesDict_.end() ? &found->second : nullptr;
    }
    for (const auto& profile : colorProfilesArray_) {
        if ((profile.mask() & message.logFlag()) != 0 &&
            profile.context() == message.logContext()) {
            return &profile;
        }
    }
    return nullptr;
}

void LgTTYLogger::logMessage(const LgLogMessage& message) {
    std::optional<std::string> formatted;
    // Points at the message's own text or into formatted, so both must stay alive until the write
    // at the end.
    const std::string* text = &message.logMsg();
    if (formatter_) {
        formatted = formatter_->formatLogMessage(message);
        if (!formatted) {
            return;
        }
        text = &*formatted;
    }
    const LgTTYLoggerColorProfile* profile = profileFor(message);
    // A lasting empty string lets the references below bind without copying; an empty code becomes
    // a piece of length 0.
    static const std::string kNoCode;
    const std::string& fgCode = profile != nullptr ? profile->fgCode() : kNoCode;
    const std::string& bgCode = profile != nullptr ? profile->bgCode() : kNoCode;
    const std::string& resetCode = profile != nullptr ? profile->resetCode() : kNoCode;
    const bool needsNewline = text->empty() || text->back() != '\n';

    // Room for the longest case: two colour codes, eight prefix pieces, the text, a newline and
    // the reset code. Another piece needs a larger array.
    iovec pieces[13];
    int count = 0;
    pieces[count++] = piece(fgCode);
    pieces[count++] = piece(bgCode);

    char stamp[64];
    // A 32-bit number has at most 8 hexadecimal digits, plus the terminating zero.
    char thread[9];
    // Only unformatted text gets the prefix, as in "app[812:1a2b] text" after the time, where 1a2b
    // is thread 6699. A formatter has to supply its own.
    if (!formatted) {
        using namespace std::chrono;
        const auto when = message.timestamp();
        // Rounding down keeps the milliseconds in 0..999 even before the epoch: -0.25 s becomes
        // second -1 and 750 ms, where truncation would give -250.
        const auto wholeSeconds = floor<seconds>(when);
        const auto millis = duration_cast<milliseconds>(when - wholeSeconds).count();
        const std::time_t seconds = system_clock::to_time_t(wholeSeconds);
        std::tm local{};
        localtime_r(&seconds, &local);
        const int stampLength = std::snprintf(
            stamp, sizeof stamp, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld:%03d",
            static_cast<long>(local.tm_year) + 1900, long{local.tm_mon} + 1, long{local.tm_mday},
            long{local.tm_hour}, long{local.tm_min}, long{local.tm_sec}, static_cast<int>(millis));
        const int threadLength = std::snprintf(thread, sizeof thread, "%x", message.machThreadID());
        pieces[count++] = piece(stamp, static_cast<std::size_t>(std::max(stampLength, 0)));
        pieces[count++] = piece(" ", 1);
        pieces[count++] = piece(appName_);
        pieces[count++] = piece("[", 1);
        pieces[count++] = piece(processID_);
        pieces[count++] = piece(":", 1);
        pieces[count++] =
            piece(thread, std::min(static_cast<std::size_t>(std::max(threadLength, 0)), 8UL));
        pieces[count++] = piece("] ", 2);
    }
    pieces[count++] = piece(*text);
    if (needsNewline) {
        pieces[count++] = piece("\n", 1);
    }
    // Comes after the newline, also when the text brought its own, so the colours stay on until
    // the line has ended.
    pieces[count++] = piece(resetCode);
    writeAll(fd_, pieces, count);
}
