/*
 * Checks alarm texts, the stream that hands buffered text to observers on flush, the version gate
 * in front of logging, and the assertion dialog. The version probe and the dialog hook are
 * process-wide callbacks, so the tests that replace them use fixtures whose destructors put the
 * default back. The syslog stream is shared too: a report's level can still be read from it
 * afterwards.
 */
#include "core/libcommon/Alarm.h"
#include "core/libcommon/AssertDialog.h"
#include "core/libcommon/OSVersion.h"
#include "core/libcommon/ObservableStream.h"
#include "core/libcommon/SyslogStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(AlarmTest, TextHasModuleFourDigitCodeAndPlace) {
    const fwk::Alarm alarm(3, 7, "net/Socket.cpp", 12, fwk::ModuleName(), "cannot connect");
    EXPECT_EQ(alarm.Text(), "FWK-0007: (net/Socket.cpp:12) cannot connect");
    EXPECT_STREQ(alarm.what(), alarm.Text().c_str());
    EXPECT_EQ(alarm.Code(), 7u);
    // Four digits is a minimum width: 7 becomes 0007, while 12345 keeps all five. An empty message
    // still leaves the space after the place.
    EXPECT_EQ(fwk::Alarm::FormatText(12345, "f", 0, "M", ""), "M-12345: (f:0) ");

    std::ostringstream out;
    out << alarm;
    EXPECT_EQ(out.str(), alarm.Text());
}

TEST(AlarmTest, ReportWritesAtTheAlarmsLevel) {
    fwk::Alarm(fwk::SyslogStream::kWarning.value, 1, "a.cpp", 1, "FWK", "x").Report();
    EXPECT_EQ(fwk::Syslog().Level().value, 4);
    fwk::Alarm::Report(fwk::SyslogStream::kDebug.value, 2, "b.cpp", 2, "FWK", "y");
    EXPECT_EQ(fwk::Syslog().Level().value, 7);
    EXPECT_TRUE(fwk::Syslog().good());
}

// Keeps each call as an element of its own, so a test sees where the stream cut the text.
class RecordingObserver final : public fwk::StreamObserver {
public:
    void OnLine(std::string line) override { lines.push_back(std::move(line)); }
    std::vector<std::string> lines;
};

TEST(ObservableStreamTest, FlushHandsOutTheBufferedTextIndentedAfterTheFirstLine) {
    struct Case {
        int indent;
        std::string text;
        std::vector<std::string> lines;
    };
    // Only a positive indent cuts the text into lines; with 0 or -4 the whole buffer arrives in
    // one call. At 3 an empty line still gets its spaces, but an unterminated tail such as "rest"
    // does not.
    const Case cases[] = {
        {0, "a\nb\n", {"a\nb\n"}},
        {2, "a\nb\n", {"a\n", "  b\n"}},
        {3, "a\n\nb\nrest", {"a\n", "   \n", "   b\n", "rest"}},
        {2, "no newline", {"no newline"}},
        {-4, "a\nb\n", {"a\nb\n"}},
        {2, "", {}},
    };
    for (const Case& c : cases) {
        fwk::ObservableStream stream;
        RecordingObserver observer;
        stream.Connect(observer);
        stream.SetIndent(c.indent);
        stream << c.text << std::flush;
        EXPECT_EQ(observer.lines, c.lines) << c.indent << " " << c.text;
    }
}

TEST(ObservableStreamTest, KeepsEverythingWrittenPastTheFirstKilobyteAndEmptiesOnFlush) {
    fwk::ObservableStream stream;
    RecordingObserver observer;
    stream.Connect(observer);
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += std::to_string(i) + ",";
    }
    // The numbers and commas come to 20 + 270 + 2400 = 2690 characters; this guards the premise
    // that the buffer has to grow.
    ASSERT_GT(text.size(), 2 * fwk::GrowingStreamBuf::kInitialSize);
    for (const char ch : text) {
        stream.put(ch);
    }
    stream << std::flush << "second" << std::flush;
    ASSERT_EQ(observer.lines.size(), 2u);
    EXPECT_EQ(observer.lines[0], text);
    EXPECT_EQ(observer.lines[1], "second");
}

TEST(ObservableStreamTest, DisconnectedObserverHearsNothing) {
    fwk::ObservableStream stream;
    RecordingObserver kept;
    RecordingObserver dropped;
    stream.Connect(kept);
    stream.Connect(dropped);
    stream.Disconnect(dropped);
    stream << "x" << std::flush;
    EXPECT_EQ(kept.lines, std::vector<std::string>{"x"});
    EXPECT_TRUE(dropped.lines.empty());
    {
        // Ends while still connected, so its destruction must take it off the stream before the
        // next flush.
        RecordingObserver shortLived;
        stream.Connect(shortLived);
    }
    stream << "y" << std::flush;
    EXPECT_EQ(kept.lines.size(), 2u);
}

class OSVersionTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too. The probes set in the loop below capture a local by
    // reference and must not outlast their test.
    ~OSVersionTest() override { fwk::SetOSVersionProbe(nullptr); }
};

TEST_F(OSVersionTest, PlatformProbeOpensTheLoggingGate) {
    EXPECT_TRUE(fwk::HasLoggingFacilities());
    EXPECT_GE(GetOSMajorVersion(), 10.0f);
    // A default version is below the gate. The answers must follow each change of probe, so none
    // may be cached.
    fwk::SetOSVersionProbe([] { return fwk::OSVersion{}; });
    EXPECT_FALSE(logging::loggingCoreEnabled());
    fwk::SetOSVersionProbe(nullptr);
    EXPECT_TRUE(fwk::HasLoggingFacilities());
    EXPECT_TRUE(logging::loggingCoreEnabled());
}

TEST_F(OSVersionTest, VersionsCompareAsAPair) {
    struct Case {
        fwk::OSVersion version;
        bool passes;
    };
    // The limit is 10.7, major number first: 11.0 passes although its minor is below 7, and 9.9
    // fails although its minor is above.
    const Case cases[] = {
        {{0, 0}, false}, {{10, 0}, false}, {{0, 7}, false}, {{10, 6}, false},
        {{10, 7}, true}, {{10, 15}, true}, {{11, 0}, true}, {{9, 9}, false},
    };
    for (const Case& c : cases) {
        fwk::SetOSVersionProbe([&] { return c.version; });
        EXPECT_EQ(fwk::HasLoggingFacilities(), c.passes)
            << c.version.major << "." << c.version.minor;
        EXPECT_EQ(GetOSMajorVersion(), c.version.major);
        EXPECT_EQ(GetOSMinorVersion(), c.version.minor);
    }
}

class AssertDialogTest : public ::testing::Test {
protected:
    ~AssertDialogTest() override { fwk::SetAssertDialogHook(nullptr); }
};

TEST_F(AssertDialogTest, HookSeesTheAssertionAndContinueReturns) {
    std::string seen;
    fwk::SetAssertDialogHook([&](const char* file, int line, const char* condition) {
        seen = std::string(condition) + "@" + file + ":" + std::to_string(line);
        return fwk::AssertChoice::Continue;
    });
    fwk::AssertDialog("Data.cpp", 42, "count > 0");
    EXPECT_EQ(seen, "count > 0@Data.cpp:42");
}

TEST_F(AssertDialogTest, WithoutHookWritesToStderrAndContinues) {
    testing::internal::CaptureStderr();
    fwk::AssertDialog("Data.cpp", 42, "count > 0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "count > 0\nData.cpp:42\n");
}

TEST_F(AssertDialogTest, QuitEndsTheProcessWithStatusOne) {
    // The statement runs in a child process, so neither the exit nor the Quit hook reaches the
    // other tests. The empty pattern accepts any stderr output.
    EXPECT_EXIT(
        {
            fwk::SetAssertDialogHook(
                [](const char*, int, const char*) { return fwk::AssertChoice::Quit; });
            fwk::AssertDialog("Data.cpp", 1, "false");
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
