// Writing and reading the packet text form on a stream like a busy chat session: message
// chunks of 512 bytes with their chunk headers, responses, pings and a profile packet.

#include "core/libcommon/VexilonObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds one fixed chat session and times it both ways: packets to text, and the joined text back
// to packets. session() feeds both benchmarks, and the parse side gets its stream from Serialise,
// so the two forms have to agree. Building the packets and the stream stays outside the timed
// loops. Throughput is the text size of one pass times the iterations.
std::string bytes(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t n = 0; n < size; ++n) {
        // Seed 'A' gives codes 65 to 125; seed 'a' runs from 97 to 157, so message bodies also
        // hold bytes outside ASCII.
        text[n] = char(seed + n % 61);
    }
    return text;
}

// Returns 36 packets: the profile, eight messages of three chunks and a response each, and three
// pings. "PS" runs from 1 to 36 across them all.
std::vector<fwk::VexilonPacket> session() {
    std::vector<fwk::VexilonPacket> packets;
    uint64_t id = 7000;
    int sequence = 1;

    fwk::VexilonPacket profile("SUB PROFILE");
    profile.SetHeaderInt64("Mesg-Id", id++);
    profile.SetHeader("Reconnect-Key", "9f86d081884c7d659a2feaa0c55ad015");
    profile.SetHeaderInt64("Sub-Id", 123456789);
    profile.SetHeaderInt("PS", sequence++);
    profile.body = bytes(3000, 'A');
    packets.push_back(profile);

    for (int message = 0; message < 8; ++message) {
        // A 1100-byte message in three chunks.
        const uint64_t first = id;
        for (int chunk = 0; chunk < 3; ++chunk) {
            fwk::VexilonPacket mesg("MESG");
            mesg.SetHeaderInt64("Mesg-Id", id++);
            mesg.SetHeaderInt64("From", 555000 + uint64_t(message));
            mesg.SetHeaderInt64("To", 123456789);
            mesg.SetHeaderInt64("Timestamp", 1700000000000 + uint64_t(message));
            mesg.SetHeader("Content-Type", "text/plain");
            mesg.SetHeaderInt("PS", sequence++);
            // Later chunks point back to the first one's id: the first message has ids 7001 to
            // 7003, and the last two carry Correlation-Id 7001.
            if (chunk == 0) {
                mesg.SetHeaderInt64("Total-Length", 1100);
            } else {
                mesg.SetHeaderInt64("Correlation-Id", first);
            }
            // The last chunk holds what two full ones leave: 1100 - 2 * 512 = 76.
            if (chunk == 2) {
                mesg.SetHeaderInt("Last", 1);
                mesg.body = bytes(76, 'a');
            } else {
                mesg.body = bytes(512, char('a' + chunk));
            }
            packets.push_back(mesg);
        }

        fwk::VexilonPacket response("RESPONSE");
        response.SetHeaderInt64("Mesg-Id", first);
        response.SetHeaderInt("Type", 0);
        response.SetHeaderInt64("timestamp", 1700000000500);
        response.SetHeaderInt("PS", sequence++);
        // The explicit 8 is needed because the text starts with a zero byte; without it the string
        // would be empty.
        response.body = std::string("\0\0\0\0\0\0\0\x04", 8);
        packets.push_back(response);

        if (message % 3 == 0) {
            fwk::VexilonPacket ping("PING");
            ping.SetHeaderInt("PS", sequence++);
            packets.push_back(ping);
        }
    }
    return packets;
}

void BM_PacketSerialise(benchmark::State& state) {
    std::vector<fwk::VexilonPacket> packets = session();
    std::size_t total = 0;
    for (auto _ : state) {
        // Reset on each pass, so that it ends as the size of one pass and not a running sum.
        total = 0;
        for (auto& packet : packets) {
            std::string text = packet.Serialise();
            total += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["packets"] = double(packets.size());
}
BENCHMARK(BM_PacketSerialise);

// The stream is read packet by packet, as the connection does; a packet without a body has
// no "content-length", so the body is taken only from a length.
void BM_PacketParseStream(benchmark::State& state) {
    std::string stream;
    for (auto& packet : session()) {
        stream += packet.Serialise();
    }
    // Taken after the last append, as a growing string may move its buffer and leave the view
    // dangling.
    const std::string_view text(stream);
    std::size_t count = 0;
    for (auto _ : state) {
        fwk::VexilonPacket packet;
        std::size_t offset = 0;
        count = 0;
        while (offset < text.size()) {
            const int64_t left = packet.Parse(text.substr(offset), true);
            if (left < 0) {
                state.SkipWithError("stream did not parse");
                return;
            }
            // Parse returns the bytes left over: with 1000 in all and 450 left, the next packet
            // starts at 550. Zero left ends the pass.
            offset = text.size() - std::size_t(left);
            ++count;
            benchmark::DoNotOptimize(packet);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["packets"] = double(count);
}
BENCHMARK(BM_PacketParseStream);

} // namespace
