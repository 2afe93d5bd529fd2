#pragma once

#include "core/client/ClientStateFile.h"

#include <string>

class VexilonClient;

// Saves the protocol client's session and the data it has received to the client state
// file and puts them back into the client. The setting "Connection/SerializedObjects" counts
// the saves since the last load or discard; a load applies the file only when that count is
// exactly 1, so a snapshot is applied at most once and never after a second save. Main
// thread only.
class VexilonClientSerializer final {
public:
    static constexpr const char* kCounterSetting = "Connection/SerializedObjects";

    // Works on the given client and the file at the given path; the default is the client
    // singleton and "VexilonClient.dat" in the application's data folder.
    explicit VexilonClientSerializer(VexilonClient& client);
    VexilonClientSerializer(VexilonClient& client, std::string path);

    // Writes the snapshot (owner-only permissions) and counts the save; a file that cannot
    // be written is skipped and not counted.
    void Save();
    // Resets the counter and, when it was exactly 1, applies the file. A file that is not a
    // whole snapshot changes nothing. True when a snapshot was applied.
    bool Load();
    // Resets the counter and deletes the file.
    void Discard();

    // The snapshot of the client as it is now, and its application to the client.
    [[nodiscard]] clientstate::ClientState Capture() const;
    void Apply(const clientstate::ClientState& state);

    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    VexilonClient& client_;
    std::string path_;
};
