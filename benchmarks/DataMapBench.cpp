// Reading and writing the binary form of a profile-like map: the user's own profile and
// each contact's user data travel in this form, with nested maps and now and then a value
// longer than one 65535-byte piece.

#include "core/api/DataMap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string filler(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t n = 0; n < size; ++n) {
        text[n] = char(seed + n % 53);
    }
    return text;
}

std::string profileForm() {
    DataMap ext;
    const char* extKeys[] = {"about",      "birthday",     "city",      "country",   "education",
                             "employer",   "gender",       "interests", "languages", "looking_for",
                             "occupation", "relationship", "religion",  "website",   "zodiac"};
    char seed = 'a';
    for (const char* key : extKeys) {
        ext.Set(key, filler(12 + std::size_t(seed % 7) * 9, seed));
        ++seed;
    }
    DataMap loc;
    loc.Set("lat", "51.507351");
    loc.Set("lon", "-0.127758");
    loc.Set("acc", "65");
    loc.Set("ts", "1700000000");

    DataMap profile;
    profile.Set("Nickname", "Wandering Heron");
    profile.Set("Username", "heron1987");
    profile.Set("Status", "Out by the river until six");
    profile.Set("Online-Status", "2");
    profile.Set("Device-Type", "4");
    profile.Set("Icon-Id", "31337");
    profile.Set("Privileges", "1024");
    profile.Set("rep", "18446744073709");
    profile.Set("Blocked", "0");
    profile.Set("Custom-Nickname", "Heron");
    profile.Set("credits", "250");
    profile.Set("premium", "1");
    profile.Set("email", "heron@example.invalid");
    profile.Set("phone", "+440000000000");
    profile.Set("created", "1262304000");
    profile.Set("last_seen", "1700000123");
    profile.Set("ext", ext.Serialise());
    profile.Set("loc", loc.Serialise());
    // A picture kept in the profile: longer than one piece.
    profile.Set("picture", filler(70000, '0'));
    return profile.Serialise();
}

void BM_DataMapParse(benchmark::State& state) {
    const std::string form = profileForm();
    for (auto _ : state) {
        DataMap map;
        benchmark::DoNotOptimize(map.Parse(form));
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(form.size()));
}
BENCHMARK(BM_DataMapParse);

void BM_DataMapSerialise(benchmark::State& state) {
    DataMap map;
    map.Parse(profileForm());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string form = map.Serialise();
        size = form.size();
        benchmark::DoNotOptimize(form);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_DataMapSerialise);

// Profile attributes are read one by one through their dotted path.
void BM_DataMapNestedPathRead(benchmark::State& state) {
    DataMap map;
    map.Parse(profileForm());
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.GetPathValue("ext.occupation"));
    }
}
BENCHMARK(BM_DataMapNestedPathRead);

} // namespace
