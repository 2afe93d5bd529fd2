#pragma once

#include "core/quorvane/HistoryRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file that keeps the messages waiting for the history while the program runs, so that
// a program that ends before the history takes them (a quit while the disk is full, a crash,
// a kill, a power cut) loses none: the next start writes them.
//
// A new waiting row is appended to the file (its record written at the end and the file
// synchronised), rows that the history has taken from the front of the list are marked
// written in the header, in place, and the file is written anew (under a temporary name,
// synchronised, renamed over the old one, the folder synchronised) only when the list
// changes otherwise or has no file yet. A record cut short by a crash in the middle of an
// append ends the list; the next append writes over it.
//
// The file lives only where it lasts as long as the history: in the history's own folder,
// then, for the program's own history, in the user's state or cache folder when that is on
// another file system (which the history's full disk does not fill) that a restart of the
// machine keeps; never in a memory file system. There its name carries the history's own id
// (kept in the history's file), so that it follows the configuration when its folder moves
// and a history of another configuration never reads it.
//
// Every open of a folder or of the file refuses a symbolic link, another owner, a mode that
// lets anyone else read or write, and anything but a folder or a regular file; a file is read
// up to kMaxFileSize at most. Not safe to share between threads: its owner runs it on one
// worker (UnwrittenMessages).
//
// Layout (little-endian): "QVUNWRIT", version (u32, 1), generation (u64, growing with every
// file written, so that of two copies left by an interrupted move the newer is read), the
// count of rows at the start of the list that the history has already (u64; raised in place),
// then one record per row: payload length (u32), CRC-32 of the payload (u32), payload.
// Payload: conversation (u16 length, bytes), sender flag (u8; 1: u16 length and bytes
// follow), server time (16 bytes), local time (16 bytes), type (u16 length, bytes), data (u32
// length, bytes), unread count added (u8). A record that is cut short or fails its check ends
// the list: the rows before it are read.
class UnwrittenSpill final {
public:
    static constexpr const char* kFileName = "conversations.unwritten";
    static constexpr std::uint32_t kVersion = 1;
    // The most the file is read or grown to (a thousand messages of 64 KiB take a sixteenth).
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 30;

    // A folder (with or without a closing "/") and the file's name in it.
    struct Place {
        // NOLINTNEXTLINE(google-explicit-constructor): a folder alone names the usual file.
        Place(std::string in, std::string called = kFileName)
            : folder(std::move(in)), name(std::move(called)) {}
        std::string folder;
        std::string name;
        bool operator==(const Place&) const = default;
    };

    // The places, in the order they are tried; the file is read and grown up to `maxSize`.
    explicit UnwrittenSpill(std::vector<Place> places, std::uint64_t maxSize = kMaxFileSize);

    // The places of a history kept in `historyFolder`: that folder, then for the program's own
    // history the first of the user's state and cache folders that is on another lasting file
    // system, with a name made of the history's id (NameForId), followed there by the name
    // an earlier version gave it (NameFor, read and removed). Without an id, the name made of
    // the path alone. A history elsewhere (a test's folder) keeps its file beside it only.
    [[nodiscard]] static std::vector<Place> PlacesFor(const std::string& historyFolder,
                                                      bool programHistory,
                                                      const std::string& historyId = {});
    // The file's name for the history of the id in a folder other than the history's.
    [[nodiscard]] static std::string NameForId(const std::string& historyId);
    // The name made of the history's path, which an earlier version used (and this one where
    // the history keeps no id).
    [[nodiscard]] static std::string NameFor(const std::string& historyFolder);
    // Where an earlier version kept the file of the program's own history, in the user's
    // runtime folder ("$XDG_RUNTIME_DIR/quorvane/") or, without one, in the user's folder in
    // the temporary folder ("quorvane-<uid>"): read once into the program's history.
    [[nodiscard]] static std::vector<Place> PreviousPlaces();

    struct Contents {
        std::uint64_t generation = 0;
        std::vector<HistoryRow> rows;
        // A record was cut short or damaged: the rows before it are in `rows`.
        bool damaged = false;
        // The rows at the start that the header counts as written (not in `rows`).
        std::uint64_t written = 0;
        // The bytes up to the end of the last whole record.
        std::uint64_t end = 0;
    };

    // The newest file of the places; empty contents when there is none, it is not one of
    // ours or it is not safe to read. Later writes take generations above it, and appends and
    // marks go to it.
    [[nodiscard]] Contents Load();

    // Replaces the file by one that holds the rows; with none, removes it everywhere. False
    // when no place took it (the file that was there stays).
    [[nodiscard]] bool Save(const std::vector<HistoryRow>& rows);

    // Adds the rows at the end of the file and synchronises it; a list with no file yet is
    // saved. False when they could not be kept (the file is as it was).
    [[nodiscard]] bool Append(const std::vector<HistoryRow>& rows);

    // Marks the first n rows of the file as written, in place. False when there is no file or
    // it cannot be changed.
    [[nodiscard]] bool MarkWritten(std::uint64_t n);

    // Removes the file from every place.
    void Remove();

    // The place that holds the file now; empty folder when none does.
    [[nodiscard]] const std::string& Holder() const { return holder_.folder; }

    [[nodiscard]] static std::string Encode(std::uint64_t generation,
                                            const std::vector<HistoryRow>& rows,
                                            std::uint64_t written = 0);
    // The records of the rows, as Append adds them to a file.
    [[nodiscard]] static std::string EncodeRecords(const std::vector<HistoryRow>& rows);
    // Empty for a text that is not a file of ours (wrong magic or version, short header).
    [[nodiscard]] static std::optional<Contents> Decode(std::string_view bytes);

private:
    bool WriteIn(const Place& place, const std::string& bytes);
    void RemoveAllBut(const Place* keep);

    std::vector<Place> places_;
    std::uint64_t maxSize_;
    std::uint64_t generation_ = 0;
    // The holder's file: its written count and the end of its last whole record.
    std::uint64_t written_ = 0;
    std::uint64_t size_ = 0;
    Place holder_{std::string()};
};
