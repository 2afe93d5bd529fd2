#pragma once

#include "core/quorvane/HistoryRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file that keeps the messages waiting for the history while the program runs, so that
// a program that ends before the history takes them (a quit while the disk is full, a crash,
// a kill) loses none: the next start writes them. The server has been told that they
// arrived, and it will not send them again.
//
// The file holds the whole list of waiting rows, oldest first, and is replaced as a whole:
// written under a temporary name, synchronised to the disk, renamed over the old one, and the
// folder synchronised, so that at every moment the file on the disk is a complete list.
// Folders are tried in order; the first that takes the file holds it and the others' copies
// are removed. The history's own folder comes first (it survives a restart of the machine);
// the user's runtime folder, on another file system that the history's full disk does not
// fill, comes next.
//
// Layout (little-endian): "QVUNWRIT", version (u32, 1), generation (u64, growing with every
// file written, so that of two copies left by an interrupted move the newer is read), the
// count of rows at the start of the list that the history has already (u64; raised in place
// when the file cannot be written anew, which needs no room on the disk), then one record per
// row: payload length (u32), CRC-32 of the payload (u32), payload. Payload:
// conversation (u16 length, bytes), sender flag (u8; 1: u16 length and bytes follow),
// server time (16 bytes), local time (16 bytes), type (u16 length, bytes), data (u32 length,
// bytes), unread count added (u8). A record that is cut short or fails its check ends the
// list: the rows before it are read.
class UnwrittenSpill final {
public:
    static constexpr const char* kFileName = "conversations.unwritten";
    static constexpr std::uint32_t kVersion = 1;

    // Folders, each with or without a closing "/", in the order they are tried.
    explicit UnwrittenSpill(std::vector<std::string> folders);

    // The folders of a history kept in `historyFolder`: that folder, then the user's runtime
    // folder ("$XDG_RUNTIME_DIR/quorvane/", when set and absolute) for the program's own
    // history. A history elsewhere (a test's folder) keeps its file beside it only.
    [[nodiscard]] static std::vector<std::string> FoldersFor(const std::string& historyFolder,
                                                             bool programHistory);

    struct Contents {
        std::uint64_t generation = 0;
        std::vector<HistoryRow> rows;
        // A record was cut short or damaged: the rows before it are in `rows`.
        bool damaged = false;
    };

    // The newest file of the folders; empty contents when there is none or it is not one of
    // ours. Later writes take generations above it.
    [[nodiscard]] Contents Load();

    // Replaces the file by one that holds the rows; with none, removes it everywhere. False
    // when no folder took it (the file that was there stays).
    [[nodiscard]] bool Save(const std::vector<HistoryRow>& rows);

    // Where no file can be written anew: marks the first n rows of the file as written, in
    // place. False when there is no file or it cannot be changed.
    [[nodiscard]] bool MarkWritten(std::uint64_t n);

    // The folder that holds the file now; empty when none does.
    [[nodiscard]] const std::string& Holder() const { return holder_; }

    [[nodiscard]] static std::string Encode(std::uint64_t generation,
                                            const std::vector<HistoryRow>& rows,
                                            std::uint64_t written = 0);
    // Empty for a text that is not a file of ours (wrong magic or version, short header).
    [[nodiscard]] static std::optional<Contents> Decode(std::string_view bytes);

private:
    [[nodiscard]] std::string PathIn(const std::string& folder) const;
    bool WriteIn(const std::string& folder, const std::string& bytes);
    void RemoveAllBut(const std::string& keep);

    std::vector<std::string> folders_;
    std::uint64_t generation_ = 0;
    // The written count in the holder's file.
    std::uint64_t written_ = 0;
    std::string holder_;
};
