#pragma once

#include "benchmarks/common/Compare.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvbench {

// The console output as usual, with the time per iteration of every run kept for the
// comparison printed after it.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Runs are known by their full name, or by the name they were registered with alone (where
    // the options added to the full name would only get in the way).
    enum class Key { FullName, FunctionName };

    // Colours only on a terminal, as the library's own reporter does by default.
    explicit RatioReporter(Key key = Key::FullName)
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None), key_(key) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) {
                failures_.push_back(run.benchmark_name() + ": " + run.error_message);
            }
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const std::string name =
                    key_ == Key::FullName ? run.benchmark_name() : run.run_name.function_name;
                seconds_[name] = run.real_accumulated_time / double(run.iterations);
            }
        }
    }

    // The runs that stopped with an error ("name: message"): their ratios are missing because
    // something failed, not because a filter left them out.
    [[nodiscard]] const std::vector<std::string>& failures() const { return failures_; }

    // Ends with status 1, a line each, when any run failed; for the end of a program's main.
    void exitOnFailures(const char* program) const {
        if (failures_.empty()) {
            return;
        }
        std::fflush(stdout);
        for (const std::string& failure : failures_) {
            std::fprintf(stderr, "%s: set-up failed: %s\n", program, failure.c_str());
        }
        std::exit(1);
    }

    // Seconds per iteration of the named run; none when it did not run or failed.
    [[nodiscard]] std::optional<double> seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Two runs side by side; none unless both ran and the second took time.
    struct Ratio {
        double first = 0;
        double second = 0;
        [[nodiscard]] double value() const { return first / second; }
    };
    [[nodiscard]] std::optional<Ratio> ratio(const std::string& first,
                                             const std::string& second) const {
        const std::optional<double> a = seconds(first);
        const std::optional<double> b = seconds(second);
        if (!a || !b || *b <= 0) {
            return std::nullopt;
        }
        return Ratio{*a, *b};
    }

    // Theirs over ours, the median of the samples' ratios: sample n of each side ran one after
    // the other, and such a pair shares the machine's state of the moment, which on a shared
    // virtual machine wanders more than the two differ. None unless every pair ran.
    template <typename TheirName, typename OurName>
    [[nodiscard]] std::optional<double> pairedRatio(int samples, TheirName theirs,
                                                    OurName ours) const {
        std::vector<double> ratios;
        for (int sample = 0; sample < samples; ++sample) {
            const std::optional<Ratio> pair = ratio(theirs(sample), ours(sample));
            if (!pair) {
                return std::nullopt;
            }
            ratios.push_back(pair->value());
        }
        if (ratios.empty()) {
            return std::nullopt;
        }
        return detail::Median(std::move(ratios));
    }

private:
    Key key_ = Key::FullName;
    std::map<std::string, double> seconds_;
    std::vector<std::string> failures_;
};

} // namespace qvbench
