// The chat connection's packet reader on a recorded-like stream of mixed packets (short
// ones, chunked messages passed on chunk by chunk, chunked replies joined, compressed
// profiles), fed in socket-sized reads, against the floor of merely splitting the same bytes
// into lines with memchr, in alternating samples: one ratio line per comparison, with MB/s
// and packets/s for each side.
//
// Our writers (the client's and the test server's) send header lines in byte order of the
// names, and the reader stores such lines fastest. A peer is not bound to that order, so the
// same stream is also read with each packet's header lines in the order its builder sets
// them (message id and sequence number first, the chunk headers and the length last).

#include "benchmarks/common/Compare.h"
#include "core/connection/BodyInflater.h"
#include "core/connection/PacketWriter.h"
#include "core/connection/VexilonConnection.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 16 * 1024;
constexpr std::size_t kStreamTarget = 8 * 1024 * 1024;

std::string words(std::mt19937& random, std::size_t length) {
    static constexpr const char* kWords[] = {
        "hello ", "meet ", "tonight ", "at ",      "the ",   "usual ",  "place ",  "ok ",
        "see ",   "you ",  "later ",   "contact ", "group ", "status ", "online ", "away "};
    std::string text;
    while (text.size() < length) {
        text += kWords[random() % 16];
    }
    text.resize(length);
    return text;
}

std::string compressed(const std::string& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
}

struct Stream {
    std::string bytes;
    std::size_t packets = 0; // as the reader delivers them
};

// A deterministic stream shaped like a busy session.
Stream makeStream() {
    std::mt19937 random(20261212);
    std::uint64_t nextId = 1;
    vexilon::PacketWriter writer([&nextId] { return nextId++; });
    Stream stream;
    std::uint32_t ps = 0;
    while (stream.bytes.size() < kStreamTarget) {
        const unsigned kind = random() % 100;
        fwk::VexilonPacket packet;
        packet.SetHeaderInt64("Mesg-Id", nextId++);
        packet.SetHeaderInt("PS", static_cast<std::int32_t>(++ps));
        std::size_t delivered = 1;
        if (kind < 55) {
            static constexpr const char* kCommands[] = {"P", "RESPONSE", "PRESENCE", "TYPING"};
            packet.command = kCommands[random() % 4];
            packet.SetHeader("From", "user" + std::to_string(random() % 500));
            packet.body = words(random, random() % 400);
        } else if (kind < 85) {
            packet.command = "MESG";
            packet.SetHeader("From", "user" + std::to_string(random() % 500));
            packet.SetHeader("Type", "text/plain");
            packet.SetHeaderInt64("timestamp", 1765500000 + random() % 100000);
            packet.body = words(random, 600 + random() % 2400);
            delivered = (packet.body.size() + 511) / 512; // chunk by chunk
        } else if (kind < 95) {
            packet.command = "URL";
            packet.SetHeaderInt("Status", 200);
            packet.body = words(random, 2000 + random() % 18000);
        } else {
            packet.command = "SUB PROFILE";
            const std::string plain = words(random, 10000 + random() % 30000);
            packet.SetHeaderInt("Compression", 1);
            packet.SetHeaderInt("os", static_cast<std::int32_t>(plain.size()));
            packet.body = compressed(plain);
        }
        if (packet.body.size() < vexilon::PacketWriter::kChunkSize) {
            delivered = 1;
        } else if (packet.command != "MESG") {
            delivered = 1;
        }
        writer.Write(packet, nullptr, stream.bytes);
        stream.packets += delivered;
    }
    return stream;
}

// Where a builder sets each header: lower ranks come first on the line; names not listed
// keep their place after the listed ones.
int setOrderRank(std::string_view line) {
    static constexpr std::string_view kOrder[] = {
        "mesg-id:",     "ps:", "from:",         "type:",           "timestamp:", "status:",
        "compression:", "os:", "total-length:", "correlation-id:", "last:",      "content-length:"};
    for (std::size_t rank = 0; rank < std::size(kOrder); ++rank) {
        if (line.starts_with(kOrder[rank])) {
            return static_cast<int>(rank);
        }
    }
    return static_cast<int>(std::size(kOrder));
}

// The same packets with each packet's header lines in the order the builders set them.
Stream inSetOrder(const Stream& sorted) {
    Stream out;
    out.packets = sorted.packets;
    const std::string_view text = sorted.bytes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t commandEnd = text.find('\n', pos);
        out.bytes.append(text.substr(pos, commandEnd + 1 - pos));
        pos = commandEnd + 1;
        std::vector<std::string_view> lines;
        std::size_t length = 0;
        while (text[pos] != '\n') {
            const std::size_t end = text.find('\n', pos);
            const std::string_view line = text.substr(pos, end + 1 - pos);
            if (line.starts_with("content-length: ")) {
                length = std::stoul(std::string(line.substr(16)));
            }
            lines.push_back(line);
            pos = end + 1;
        }
        std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
            return setOrderRank(a) < setOrderRank(b);
        });
        for (const std::string_view line : lines) {
            out.bytes.append(line);
        }
        out.bytes.append(text.substr(pos, 1 + length));
        pos += 1 + length;
    }
    return out;
}

enum class Order { Sorted, SetOrder };

const Stream& stream(Order order = Order::Sorted) {
    static const Stream sorted = makeStream();
    static const Stream unsorted = inSetOrder(sorted);
    return order == Order::Sorted ? sorted : unsorted;
}

class Reader final : public vexilon::VexilonConnection {
public:
    explicit Reader(bool inflate) : VexilonConnection([] { return 0; }), inflate_(inflate) {}
    void Feed(std::string_view bytes) { SocketReceived(bytes); }
    bool OnPacket(fwk::VexilonPacket& packet) override {
        ++delivered;
        if (inflate_) {
            qvbench::Keep(vexilon::InflateBody(packet));
        }
        qvbench::Keep(packet.body.data());
        return true;
    }
    std::size_t delivered = 0;

private:
    bool inflate_ = false;
};

// The whole stream through a fresh reader in socket-sized reads; the packets it delivered.
std::size_t readStream(const Stream& s, bool inflate) {
    Reader reader(inflate);
    for (std::size_t offset = 0; offset < s.bytes.size(); offset += kReadSize) {
        reader.Feed(std::string_view(s.bytes).substr(offset, kReadSize));
    }
    return reader.delivered;
}

// The floor: the same reads, cut into lines and nothing else; the lines found.
std::size_t memchrLines(const Stream& s) {
    std::size_t lines = 0;
    for (std::size_t offset = 0; offset < s.bytes.size(); offset += kReadSize) {
        const std::string_view read = std::string_view(s.bytes).substr(offset, kReadSize);
        const char* at = read.data();
        const char* end = read.data() + read.size();
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (found == nullptr) {
                break;
            }
            const char* lineEnd = static_cast<const char*>(found);
            qvbench::Keep(at);
            ++lines;
            at = lineEnd + 1;
        }
    }
    return lines;
}

void printRate(const Stream& s, const char* name, double seconds) {
    std::printf("  %-22s %9.1f MB/s %12.0f packets/s\n", name,
                static_cast<double>(s.bytes.size()) / 1e6 / seconds,
                static_cast<double>(s.packets) / seconds);
}

// The comparisons whose names match "--benchmark_filter=REGEX" (all without one), as the
// library's own programs choose theirs.
std::regex& filter() {
    static std::regex pattern(".*");
    return pattern;
}

bool chosen(const char* name) {
    return std::regex_search(name, filter());
}

// The reader against the floor in alternating samples; false when the reader lost packets.
bool compare(const char* name, const Stream& s, bool inflate, double goal) {
    if (!chosen(name)) {
        return true;
    }
    bool complete = true;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                complete = readStream(s, inflate) == s.packets && complete;
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                qvbench::Keep(memchrLines(s));
            }
        },
        qvbench::Options{.samples = 11, .sampleSeconds = 0.2});
    if (!complete) {
        std::printf("%s: the reader delivered another number of packets\n", name);
        return false;
    }
    qvbench::PrintRatio(name, result, goal, "per stream");
    printRate(s, inflate ? "PacketReader+inflate" : "PacketReader", result.oursSeconds);
    printRate(s, "memchr lines (floor)", result.theirsSeconds);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qvbench::ParseArguments(argc, argv);
    for (int n = 1; n < argc; ++n) {
        const std::string_view argument(argv[n]);
        if (argument.starts_with("--benchmark_filter=")) {
            filter() = std::regex(std::string(argument.substr(19)));
        }
    }
    const Stream& s = stream();
    std::printf("Packet reader against splitting the same bytes into lines with memchr: %.2f MiB, "
                "%zu packets delivered, read in %zu-byte pieces\n",
                static_cast<double>(s.bytes.size()) / (1024.0 * 1024.0), s.packets, kReadSize);
    bool ok = compare("packet_reader_vs_memchr_lines", s, false, 0.5);
    ok = compare("packet_reader_unsorted_vs_memchr_lines", stream(Order::SetOrder), false, 0.5) &&
         ok;
    // Inflating the compressed profiles is zlib's work, not the reader's: no goal, the line
    // shows where the whole path stands.
    ok = compare("packet_reader_inflate_vs_memchr_lines", s, true, 0.0) && ok;
    return ok ? 0 : 1;
}
