// Reading and writing replies shaped like the web API's, with our scanner and serializer,
// jsoncpp and RapidJSON's DOM: a ~4 KB reply (the language list: name/value items, texts whose
// non-ASCII characters come escaped as \uXXXX, as the service's JSON writer sends them) and a
// 1.3 MB list of 5,000 groups (the group search's answer: short keys, ids and counts, a few
// flags, names and descriptions with escaped characters, no decimals but the odd one). The
// libraries run in turn, several times over, so that a change in the machine's speed during
// the run touches all of them alike; each ratio is the median of the ratios of the samples
// run in the same turn.

#include "benchmarks/common/BenchmarkArguments.h"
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

// Builds two JSON documents in memory, registers a timed benchmark for each combination of
// document, action, library and sample, then turns the collected times into printed ratios. The
// documents are made once and shared by reference, so every library works on the same bytes. Names
// tie the stages together: main registers each run under a name from sampleName, and median and
// printRatio rebuild that name to find the run's time in the reporter. Registration has to come
// before the run, and the ratios can be computed only once the run has filled the reporter.
const int kSamples = qvbench::FullOrQuick(5, 1);
// The order must match the parsers and writers arrays in main, which are indexed with the same
// number. The strings are also part of the sample names, and printRatio looks them up by literal,
// so renaming one here alone turns its ratios into "not measured".
const char* const kLibraries[] = {"json", "jsoncpp", "rapidjson"};

// A small deterministic generator, so every run reads the same documents.
class Sequence {
public:
    // One step of a linear congruential generator; the unsigned 64-bit arithmetic wraps, which is
    // the intended modulus. The shift drops the low 33 bits, which repeat with short periods in
    // such a generator, and leaves a value from 0 to 2^31 - 1.
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // Yields 0 to bound - 1. The bound must not be zero, since it is the divisor.
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }

private:
    // A fixed seed: each new Sequence starts the same series again.
    std::uint64_t state_ = 0x5EED;
};

// Appends the parts one by one (no temporaries joined with +).
template <typename... Parts>
void append(std::string& text, const Parts&... parts) {
    (text.append(parts), ...);
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// Words as the service writes them: ASCII as it is, every other character as \uXXXX (pairs
// for characters past the first plane), quotes and backslashes escaped.
std::string word(Sequence& random) {
    static const char* const kWords[] = {"chat",
                                         "music",
                                         "caf\\u00e9",
                                         "night",
                                         "\\u65e5\\u672c",
                                         "games",
                                         "city",
                                         "love",
                                         "M\\u00fcnchen",
                                         "\\\"quoted\\\"",
                                         "friends",
                                         "S\\u00e3o Paulo",
                                         "tokyo",
                                         "\\ud83d\\ude00",
                                         "\\u041c\\u043e\\u0441\\u043a\\u0432\\u0430",
                                         "the",
                                         "and",
                                         "welcome",
                                         "group",
                                         "talk"};
    return kWords[random.below(sizeof kWords / sizeof kWords[0])];
}

// Joins count words with single spaces; a count of zero gives an empty text. Each word takes one
// draw from the generator, so changing a count shifts everything generated after it.
std::string words(Sequence& random, std::uint32_t count) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        append(text, i != 0 ? " " : "", word(random));
    }
    return text;
}

// The language list, as the web API answers it (Python's writer: ", " and ": " between the
// parts, non-ASCII escaped).
std::string languageReply() {
    static const char* const kLanguages[][2] = {
        {"English", "en"},
        {"Deutsch", "de"},
        {"Espa\\u00f1ol (Espa\\u00f1a)", "es"},
        {"Fran\\u00e7ais", "fr"},
        {"Polski", "pl"},
        {"\\u7b80\\u4f53\\u4e2d\\u6587", "zh-hans"},
        {"\\u0420\\u0443\\u0441\\u0441\\u043a\\u0438\\u0439", "ru"},
        {"Italiano", "it"},
        {"\\u0627\\u0644\\u0639\\u0631\\u0628\\u064a\\u0629", "ar"},
        {"\\u0641\\u0627\\u0631\\u0633\\u06cc", "fa"},
        {"\\u0395\\u03bb\\u03bb\\u03b7\\u03bd\\u03b9\\u03ba\\u03ac", "el"},
        {"Portugu\\u00eas", "pt"},
        {"\\u0939\\u093f\\u0902\\u0926\\u0940", "hi"},
        {"\\u65e5\\u672c\\u8a9e", "ja"},
        {"Espa\\u00f1ol (Latinoamericano)", "es-419"},
        {"Slovensk\\u00fd", "sk"},
        {"\\u010ce\\u0161tina", "cs"},
        {"Dansk", "da"},
        {"Suomi", "fi"},
        {"Magyar", "hu"},
        {"Bahasa Indonesia", "id"},
        {"Melayu", "ms"},
        {"Nederlands", "nl"},
        {"Norsk", "no"},
        {"Svenska", "sv"},
        {"\\u0e44\\u0e17\\u0e22", "th"},
        {"T\\u00fcrk\\u00e7e", "tr"},
        {"Ti\\u1ebfng Vi\\u1ec7t", "vi"},
        {"\\ud55c\\uad6d\\uc5b4", "ko"},
        {"Portugu\\u00eas (Brasileiro)", "pt-br"},
        {"Eesti", "et"},
        {"\\u049a\\u0430\\u0437\\u0430\\u049b", "kk"},
        {"Latvie\\u0161u", "lv"},
        {"Lietuvi\\u0173", "lt"},
        {"\\u0423\\u043a\\u0440\\u0430\\u0457\\u043d\\u0441\\u044c\\u043a\\u0430", "uk"},
        {"\\u0411\\u044a\\u043b\\u0433\\u0430\\u0440\\u0441\\u043a\\u0438", "bg"},
    };
    std::string text = "[{\"name\": \"languages\", \"value\": [";
    // Serves both as the language_id and as the test for the first item, which gets no comma
    // before it. The first entry becomes {"name": "language", "value": {"language_id": 1, "name":
    // "English", "code": "en"}}.
    std::uint64_t id = 1;
    for (const auto& language : kLanguages) {
        append(text, id != 1 ? ", " : "",
               "{\"name\": \"language\", \"value\": {\"language_id\": ", number(id),
               ", \"name\": \"", language[0], "\", \"code\": \"", language[1], "\"}}");
        ++id;
    }
    text += "]}, {\"name\": \"status\", \"value\": {\"code\": 0, \"message\": \"OK\", "
            "\"elapsed\": 0.013}}]";
    return text;
}

// One group of the search's answer, with the fields the provider sends.
std::string group(Sequence& random, std::uint64_t id) {
    std::string text;
    // The bounds set how common each feature is: a long description appears in about one group in
    // 20 (3 to 8 words, otherwise an empty string), discoverability is true in about 7 of 8, and a
    // description has 1 to 3 words. The number after the name is the id's last three digits
    // without leading zeros, so id 100007 ends its name in 7.
    append(text, "{\"id\": ", number(id), ", \"name\": \"", words(random, 1), " ",
           number(id % 1000), "\", \"description\": \"", words(random, 1 + random.below(3)),
           "\", \"long_description\": \"",
           random.below(20) == 0 ? words(random, 3 + random.below(6)) : std::string(),
           "\", \"num_subscribers\": ", number(random.below(100000)),
           ", \"icon\": ", number(1 + random.below(999999)),
           ", \"discoverability\": ", random.below(8) != 0 ? "true" : "false",
           ", \"pswd\": ", random.below(10) == 0 ? "true" : "false",
           ", \"premium\": ", number(random.below(2)), ", \"adult\": ", number(random.below(2)),
           ", \"categories\": [");
    // The length, 0 to 3, is drawn once in the initializer. Drawn in the condition instead, it
    // would change on every pass and use up extra numbers from the sequence.
    for (std::uint32_t i = 0, n = random.below(4); i < n; ++i) {
        append(text, i != 0 ? ", " : "", number(1 + random.below(40)));
    }
    append(text, "], \"entry_level\": ", number(random.below(3)),
           ", \"locked\": ", random.below(20) == 0 ? "true" : "false",
           ", \"language\": ", number(1 + random.below(45)));
    // About one group in fifty gets a decimal, from 0.0 to 4.9, made of two integers around a
    // point; this is the only non-integer number in the list.
    if (random.below(50) == 0) {
        append(text, ", \"rating\": ", number(random.below(5)), ".", number(random.below(10)));
    }
    text += "}";
    return text;
}

std::string groupList() {
    Sequence random;
    std::string text = "{\"results\": [";
    // Ids rise in steps of 7, from 100000 to 134993, so they are unique and all have six digits.
    for (std::uint64_t n = 0; n < 5000; ++n) {
        append(text, n != 0 ? ", " : "", group(random, 100000 + n * 7));
    }
    text += "]}";
    return text;
}

struct Document {
    const char* name;
    std::string text;
};

// Built on the first call and kept until the program ends. The registered benchmarks hold
// references to these texts, so the vector must stay unchanged after registration.
const std::vector<Document>& documents() {
    static const std::vector<Document> made = {{"reply_4k", languageReply()},
                                               {"groups_1m3", groupList()}};
    return made;
}

using Run = void (*)(benchmark::State&, const std::string&);

// The value lives inside the loop body, so freeing the parsed tree is timed along with building
// it; the other two parsers are measured the same way. DoNotOptimize keeps the compiler from
// discarding a result that nobody reads.
void parseOurs(benchmark::State& state, const std::string& document) {
    for (auto _ : state) {
        std::optional<json::JSONValue> value = json::dictionaryWithJSONString(document, nullptr);
        if (!value) {
            state.SkipWithError("our scanner failed");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void parseJsoncpp(benchmark::State& state, const std::string& document) {
    Json::CharReaderBuilder builder;
    // The reader is made once, outside the timed loop, while the root and the error text are new
    // in each iteration so that no storage carries over from the previous parse.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        if (!reader->parse(document.data(), document.data() + document.size(), &root, &errors)) {
            state.SkipWithError("jsoncpp failed");
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void parseRapidjson(benchmark::State& state, const std::string& document) {
    for (auto _ : state) {
        rapidjson::Document root;
        // This overload reads from a const pointer and a length and leaves the source untouched,
        // so the same text can be parsed in every iteration. RapidJSON's in-situ parsing would
        // overwrite it.
        root.Parse(document.data(), document.size());
        if (root.HasParseError()) {
            state.SkipWithError("RapidJSON failed");
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void writeOurs(benchmark::State& state, const std::string& document) {
    // Parsing happens before the loop and is not timed. If it fails, value() throws instead of
    // letting the benchmark measure an empty result.
    const json::JSONValue value = json::dictionaryWithJSONString(document, nullptr).value();
    json::JSONSerializer serializer;
    for (auto _ : state) {
        std::optional<std::string> bytes = serializer.serializeObject(value, nullptr);
        benchmark::DoNotOptimize(bytes);
    }
    // Counts the size of the source document, not of the written text, so the throughput of the
    // three writers rests on the same number of bytes even where their output differs in length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void writeJsoncpp(benchmark::State& state, const std::string& document) {
    Json::CharReaderBuilder readerBuilder;
    const std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
    Json::Value root;
    reader->parse(document.data(), document.data() + document.size(), &root, nullptr);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Characters as they are, as ours and RapidJSON's writers leave them.
    builder["emitUTF8"] = true;
    for (auto _ : state) {
        std::string bytes = Json::writeString(builder, root);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void writeRapidjson(benchmark::State& state, const std::string& document) {
    rapidjson::Document root;
    root.Parse(document.data(), document.size());
    for (auto _ : state) {
        // A new buffer for each iteration, so its growth is part of the measured time, as the new
        // strings are for the other writers. The tree is only read by Accept and serves all
        // iterations.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        root.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

// Gives, for example, "parse_reply_4k/jsoncpp/sample:2". Registration and lookup both go through
// here, so the format can change in this one place without breaking the match.
std::string sampleName(const std::string& task, const char* library, int sample) {
    std::string name;
    append(name, task, "/", library, "/sample:", number(static_cast<std::uint64_t>(sample)));
    return name;
}

// The median of the samples' seconds per iteration; none when a sample is missing.
std::optional<double> median(const qvbench::RatioReporter& reporter, const std::string& task,
                             const char* library) {
    // With 5 samples the result is the third smallest (index 2), with 1 sample that sample itself;
    // an even number would give the upper of the two middle values.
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

void printRatio(const qvbench::RatioReporter& reporter, const std::string& task, const char* theirs,
                const char* goal) {
    const std::optional<double> ours = median(reporter, task, "json");
    const std::optional<double> other = median(reporter, task, theirs);
    // The other library's time comes first and ours second, so 3 ms against our 1.5 ms gives 2.00.
    // As the median of per-turn ratios, it need not equal the quotient of the two medians printed
    // beside it.
    const std::optional<double> ratio = reporter.pairedRatio(
        kSamples, [&](int sample) { return sampleName(task, theirs, sample); },
        [&](int sample) { return sampleName(task, "json", sample); });
    if (!ours || !other || !ratio) {
        std::printf("ratio json_%s_vs_%s = not measured\n", task.c_str(), theirs);
        return;
    }
    std::printf("ratio json_%s_vs_%s = %.2f", task.c_str(), theirs, *ratio);
    // The goal is only printed, not compared with the ratio; null leaves it out.
    if (goal != nullptr) {
        std::printf(" (goal >= %s)", goal);
    }
    std::printf("   [median %.3f ms against %.3f ms]\n", *ours * 1e3, *other * 1e3);
}

std::string taskName(const char* action, const Document& document) {
    std::string name;
    append(name, action, "_", document.name);
    return name;
}

} // namespace

int main(int argc, char** argv) {
    const Run parsers[] = {parseOurs, parseJsoncpp, parseRapidjson};
    const Run writers[] = {writeOurs, writeJsoncpp, writeRapidjson};
    for (const Document& document : documents()) {
        // std::pair's deduction turns the arrays into pointers, which gives both pairs one type,
        // as the braced list needs. The array length is lost on the way, so the loop over
        // libraries has to state its 3 itself.
        for (const auto& [action, runs] :
             {std::pair{"parse", parsers}, std::pair{"write", writers}}) {
            // Samples are the outer loop and libraries the inner one, so the registered order is
            // json, jsoncpp, rapidjson for sample 0, then the same for sample 1. Swapping the
            // loops would run all samples of one library in a block, and the paired ratios would
            // no longer compare neighbours in time.
            for (int sample = 0; sample < kSamples; ++sample) {
                for (int i = 0; i < 3; ++i) {
                    benchmark::RegisterBenchmark(
                        sampleName(taskName(action, document), kLibraries[i], sample).c_str(),
                        runs[i], std::cref(document.text))
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(qvbench::FullOrQuick(0.2, 0.001));
                }
            }
        }
    }
    if (!qvbench::InitializeBenchmark(&argc, argv)) {
        return 1;
    }
    for (const Document& document : documents()) {
        std::printf("%s: %zu bytes\n", document.name, document.text.size());
    }
    // Keyed by function name because lookups use the bare sampleName, while the library adds a
    // min_time suffix to the full name of a run that sets MinTime.
    qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSpeed of ours over theirs (their median time / ours; above 1 means ours is "
                "faster)\n");
    for (const Document& document : documents()) {
        for (const char* action : {"parse", "write"}) {
            const std::string task = taskName(action, document);
            printRatio(reporter, task, "rapidjson", "1.0");
            printRatio(reporter, task, "jsoncpp", nullptr);
        }
    }
    // Comes last so that the ratios that could be measured are printed before failed runs are
    // dealt with.
    reporter.exitOnFailures("json bench");
    return 0;
}
