// The chat connection's packet reader on a recorded-like stream of mixed packets (short
// ones, chunked messages passed on chunk by chunk, chunked replies joined, compressed
// profiles), fed in socket-sized reads; beside it, the floor of merely splitting the same
// bytes into lines with memchr. Its own main prints MB/s and packets/s for each.

#include "benchmarks/common/Ratios.h"
#include "core/connection/BodyInflater.h"
#include "core/connection/PacketWriter.h"
#include "core/connection/VexilonConnection.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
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

const Stream& stream() {
    static const Stream made = makeStream();
    return made;
}

class Reader final : public vexilon::VexilonConnection {
public:
    explicit Reader(bool inflate) : VexilonConnection([] { return 0; }), inflate_(inflate) {}
    void Feed(std::string_view bytes) { SocketReceived(bytes); }
    bool OnPacket(fwk::VexilonPacket& packet) override {
        ++delivered;
        if (inflate_) {
            benchmark::DoNotOptimize(vexilon::InflateBody(packet));
        }
        benchmark::DoNotOptimize(packet.body.data());
        return true;
    }
    std::size_t delivered = 0;

private:
    bool inflate_ = false;
};

void feedReader(benchmark::State& state, bool inflate) {
    const Stream& s = stream();
    std::size_t delivered = 0;
    for (auto _ : state) {
        Reader reader(inflate);
        for (std::size_t offset = 0; offset < s.bytes.size(); offset += kReadSize) {
            reader.Feed(std::string_view(s.bytes).substr(offset, kReadSize));
        }
        delivered = reader.delivered;
    }
    if (delivered != s.packets) {
        state.SkipWithError("the reader delivered another number of packets");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
    state.counters["packets/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.packets), benchmark::Counter::kIsRate);
}

void packetReader(benchmark::State& state) {
    feedReader(state, false);
}

void packetReaderInflate(benchmark::State& state) {
    feedReader(state, true);
}

// The floor: the same reads, cut into lines and nothing else.
void memchrLines(benchmark::State& state) {
    const Stream& s = stream();
    for (auto _ : state) {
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
                benchmark::DoNotOptimize(
                    std::string_view(at, static_cast<std::size_t>(lineEnd - at)));
                ++lines;
                at = lineEnd + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
    state.counters["packets/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.packets), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    const char* const kNames[] = {"PacketReader", "PacketReader+inflate", "memchr lines (floor)"};
    benchmark::RegisterBenchmark(kNames[0], packetReader)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kNames[1], packetReaderInflate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kNames[2], memchrLines)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Stream& s = stream();
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nStream: %.2f MiB, %zu packets delivered, read in %zu-byte pieces\n",
                static_cast<double>(s.bytes.size()) / (1024.0 * 1024.0), s.packets, kReadSize);
    for (const char* name : kNames) {
        const std::optional<double> seconds = reporter.seconds(name);
        if (!seconds || *seconds <= 0) {
            std::printf("  %-22s not measured\n", name);
            continue;
        }
        const double megabytes = static_cast<double>(s.bytes.size()) / 1e6;
        std::printf("  %-22s %9.1f MB/s %12.0f packets/s", name, megabytes / *seconds,
                    static_cast<double>(s.packets) / *seconds);
        if (const auto times = reporter.ratio(name, kNames[2])) {
            std::printf("   %6.1f x the floor's time", times->value());
        }
        std::printf("\n");
    }
    return 0;
}
