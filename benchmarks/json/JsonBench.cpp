// Reading and writing a 1 MiB reply shaped like the web API's (an array of name/value items
// holding lists of groups and products: short keys, numbers of every kind, texts with
// escapes and non-ASCII characters), with our scanner and serializer, jsoncpp and RapidJSON.
// The three run in turn, several times over, so that a change in the machine's speed during
// the run touches all of them alike; each ratio compares the median samples.

#include "benchmarks/common/Ratios.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/json/JSONSerializer.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDocumentBytes = 1024 * 1024;
constexpr int kSamples = 5;
const char* const kLibraries[] = {"json", "jsoncpp", "rapidjson"};

// A small deterministic generator, so every run reads the same document.
class Sequence {
public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }

private:
    std::uint64_t state_ = 0x5EED;
};

std::string word(Sequence& random) {
    static const char* const kWords[] = {"chat",
                                         "music",
                                         "caf\xC3\xA9",
                                         "night",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "games",
                                         "city",
                                         "love",
                                         "M\xC3\xBCnchen",
                                         "\\\"quoted\\\"",
                                         "line\\nbreak",
                                         "s\\u00e9ance",
                                         "tokyo",
                                         "\xF0\x9F\x98\x80",
                                         "http:\\/\\/example.org\\/x"};
    return kWords[random.below(sizeof kWords / sizeof kWords[0])];
}

// Appends the parts one by one (no temporaries joined with +).
template <typename... Parts>
void append(std::string& text, const Parts&... parts) {
    (text.append(parts), ...);
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string group(Sequence& random, int index) {
    std::string text;
    append(text, "{\"id\":", number(1000000 + static_cast<std::uint64_t>(index) * 37));
    append(text, ",\"name\":\"", word(random), " ", word(random), " ",
           number(static_cast<std::uint64_t>(index)), "\",\"description\":\"");
    for (std::uint32_t i = 0, n = 4 + random.below(12); i < n; ++i) {
        append(text, word(random), " ");
    }
    append(text, "\",\"lat\":", number(random.below(180)), ".",
           number(100000 + random.below(900000)));
    append(text, ",\"lon\":-", number(random.below(180)), ".",
           number(100000 + random.below(900000)));
    append(text, ",\"members\":", number(random.below(100000)));
    append(text, ",\"language\":", number(1 + random.below(45)));
    append(text, ",\"premium\":", random.below(2) != 0 ? "true" : "false");
    append(text, ",\"avatar\":", random.below(3) == 0 ? "null" : number(random.next()));
    append(text, ",\"offset\":-", number(random.below(720)), ",\"categories\":[");
    for (std::uint32_t i = 0, n = random.below(5); i < n; ++i) {
        append(text, i != 0 ? "," : "", number(random.below(40)));
    }
    append(text, "],\"price\":{\"amount\":", number(random.below(100)), ".99");
    append(text, ",\"currency\":\"EUR\",\"credits\":", number(random.below(5000)), "}}");
    return text;
}

std::string makeDocument() {
    Sequence random;
    std::string text = "[{\"name\":\"groups\",\"value\":{\"total\":123456,\"groups\":[";
    for (int index = 0; text.size() < kDocumentBytes - 2048; ++index) {
        if (index != 0) {
            text += ",\n";
        }
        text += group(random, index);
    }
    text += "]}},{\"name\":\"status\",\"value\":{\"code\":0,\"message\":\"OK\"}}]";
    return text;
}

const std::string& document() {
    static const std::string text = makeDocument();
    return text;
}

void parseOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<json::JSONValue> value = json::dictionaryWithJSONString(document(), nullptr);
        if (!value) {
            state.SkipWithError("our scanner failed");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void parseJsoncpp(benchmark::State& state) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        if (!reader->parse(document().data(), document().data() + document().size(), &root,
                           &errors)) {
            state.SkipWithError("jsoncpp failed");
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void parseRapidjson(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document root;
        root.Parse(document().data(), document().size());
        if (root.HasParseError()) {
            state.SkipWithError("RapidJSON failed");
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void writeOurs(benchmark::State& state) {
    const json::JSONValue value = json::dictionaryWithJSONString(document(), nullptr).value();
    json::JSONSerializer serializer;
    for (auto _ : state) {
        std::optional<std::string> bytes = serializer.serializeObject(value, nullptr);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void writeJsoncpp(benchmark::State& state) {
    Json::CharReaderBuilder readerBuilder;
    const std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
    Json::Value root;
    reader->parse(document().data(), document().data() + document().size(), &root, nullptr);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    for (auto _ : state) {
        std::string bytes = Json::writeString(builder, root);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void writeRapidjson(benchmark::State& state) {
    rapidjson::Document root;
    root.Parse(document().data(), document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        root.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

std::string sampleName(const char* task, const char* library, int sample) {
    std::string name;
    append(name, task, "/", library, "/sample:", number(static_cast<std::uint64_t>(sample)));
    return name;
}

// The median of the samples' seconds per iteration; none when a sample is missing.
std::optional<double> median(const qvbench::RatioReporter& reporter, const char* task,
                             const char* library) {
    std::vector<double> seconds;
    for (int sample = 0; sample < kSamples; ++sample) {
        const std::optional<double> s = reporter.seconds(sampleName(task, library, sample));
        if (!s) {
            return std::nullopt;
        }
        seconds.push_back(*s);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void printRatio(const qvbench::RatioReporter& reporter, const char* task, const char* label,
                const char* theirs, const char* goal) {
    const std::optional<double> ours = median(reporter, task, "json");
    const std::optional<double> other = median(reporter, task, theirs);
    if (!ours || !other || *ours <= 0) {
        std::printf("ratio %s_vs_%s = not measured\n", label, theirs);
        return;
    }
    std::printf("ratio %s_vs_%s = %.2f", label, theirs, *other / *ours);
    if (goal != nullptr) {
        std::printf(" (goal >= %s)", goal);
    }
    std::printf("   [median %.3f ms against %.3f ms]\n", *ours * 1e3, *other * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    using Function = void (*)(benchmark::State&);
    const Function parsers[] = {parseOurs, parseJsoncpp, parseRapidjson};
    const Function writers[] = {writeOurs, writeJsoncpp, writeRapidjson};
    for (int sample = 0; sample < kSamples; ++sample) {
        for (int i = 0; i < 3; ++i) {
            benchmark::RegisterBenchmark(sampleName("parse", kLibraries[i], sample).c_str(),
                                         parsers[i])
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    }
    for (int sample = 0; sample < kSamples; ++sample) {
        for (int i = 0; i < 3; ++i) {
            benchmark::RegisterBenchmark(sampleName("write", kLibraries[i], sample).c_str(),
                                         writers[i])
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("document: %zu bytes\n", document().size());
    qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSpeed of ours over theirs (their median time / ours; above 1 means ours is "
                "faster)\n");
    printRatio(reporter, "parse", "json", "jsoncpp", "1.0");
    printRatio(reporter, "parse", "json", "rapidjson", "0");
    printRatio(reporter, "write", "json_write", "jsoncpp", nullptr);
    printRatio(reporter, "write", "json_write", "rapidjson", nullptr);
    return 0;
}
