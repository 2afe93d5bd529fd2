#include "tests/support/TempFolder.h"
#include "ui/quorvane/peercontent/SuspectTrial.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

using peercontent::SuspectTrial;
using peercontent::WithheldMessages;
using Ids = std::vector<SuspectTrial::Id>;

// A mark names one message: the same content from another sender, at another time, or of
// another kind is another message.
TEST(WithheldMessages, AMarkNamesOneMessageNotItsContent) {
    const QByteArray mark = WithheldMessages::keyOf("image/jpeghtml", "7", 1000, "<p>card</p>");
    EXPECT_TRUE(mark.startsWith("m:"));
    EXPECT_EQ(mark, WithheldMessages::keyOf("image/jpeghtml", "7", 1000, "<p>card</p>"));
    for (const QByteArray& other :
         {WithheldMessages::keyOf("image/jpeghtml", "8", 1000, "<p>card</p>"),
          WithheldMessages::keyOf("image/jpeghtml", "7", 1001, "<p>card</p>"),
          WithheldMessages::keyOf("message-pack-entry", "7", 1000, "<p>card</p>"),
          WithheldMessages::keyOf("image/jpeghtml", "7", 1000, "<p>card</p> "),
          // The fields cannot run into each other.
          WithheldMessages::keyOf("image/jpeghtml", "71", 0, "00<p>card</p>")}) {
        EXPECT_NE(mark, other);
    }
}

// The file takes one line per mark, synced; a line that a power cut left short is skipped and
// the next mark goes on a line of its own; a file that cannot be written still holds the mark
// for the run. Lines of the older content-only form hide nothing.
TEST(WithheldMessages, MarksLastACutLineIsSkippedAndContentOnlyLinesHideNothing) {
    qvtest::TempFolder folder("qv-withheld");
    const QString path = QString::fromStdString(folder.path()) + "/WithheldMessages";
    const QByteArray one = WithheldMessages::keyOf("image/jpeghtml", "7", 1, "one");
    const QByteArray two = WithheldMessages::keyOf("image/jpeghtml", "7", 2, "two");
    const QByteArray three = WithheldMessages::keyOf("image/jpeghtml", "7", 3, "three");
    // An older file: one content-only digest of 64 hex digits.
    const QByteArray old(64, 'a');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old + "\n");
    }
    {
        WithheldMessages store(path);
        EXPECT_EQ(store.contentOnlyLines(), 1);
        EXPECT_FALSE(store.contains(old));
        EXPECT_TRUE(store.add(one));
        EXPECT_TRUE(store.add(one));
        EXPECT_FALSE(store.add("not a mark"));
        EXPECT_FALSE(store.add(old));
    }
    // A power cut in the middle of the second mark's line.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(two.left(20));
    }
    {
        WithheldMessages store(path);
        EXPECT_TRUE(store.contains(one));
        EXPECT_FALSE(store.contains(two));
        EXPECT_TRUE(store.add(three));
    }
    WithheldMessages store(path);
    EXPECT_TRUE(store.contains(one));
    EXPECT_FALSE(store.contains(two));
    EXPECT_TRUE(store.contains(three));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old + "\n" + one + "\n" + two.left(20) + "\n" + three + "\n");

    WithheldMessages unwritable(QString::fromStdString(folder.path()) + "/no/such/file");
    EXPECT_FALSE(unwritable.add(one));
    EXPECT_TRUE(unwritable.contains(one));
}

// Arrival alone convicts nobody, whether the watchdog ended the renderer or it ended by itself:
// the one fresh piece that ran is set aside and brought back alone, and only when the renderer
// ends again while it stands its trial is it the culprit. A piece that did not run is none.
TEST(SuspectTrial, AFreshPieceAloneIsTriedBeforeItIsConvicted) {
    for (const bool ranAway : {true, false}) {
        SCOPED_TRACE(ranAway);
        SuspectTrial trial;
        SuspectTrial::Verdict verdict = trial.rendererEnded({5, 9}, {1, 2, 5}, ranAway);
        EXPECT_TRUE(verdict.withhold.empty());
        EXPECT_EQ(verdict.setAside, Ids{5});
        EXPECT_EQ(trial.pageQuiet(), 5U);
        verdict = trial.rendererEnded({}, {1, 2, 5}, ranAway);
        EXPECT_EQ(verdict.withhold, Ids{5});
        EXPECT_TRUE(verdict.setAside.empty());
    }
    // Ended by itself with no piece fresh: every piece that ran is a suspect, none convicted.
    SuspectTrial trial;
    const SuspectTrial::Verdict verdict = trial.rendererEnded({9}, {1, 2}, false);
    EXPECT_TRUE(verdict.withhold.empty());
    EXPECT_EQ(verdict.setAside, (Ids{1, 2}));
}

// A runaway with no fresh piece convicts nobody: every running piece is set aside, and they
// come back one at a time; the one on trial when the renderer runs away again is the culprit,
// the others are cleared when the page stays quiet with them.
TEST(SuspectTrial, SuspectsComeBackOneAtATimeAndOnlyTheCulpritIsWithheld) {
    SuspectTrial trial;
    SuspectTrial::Verdict verdict = trial.rendererEnded({}, {1, 2, 3}, true);
    EXPECT_TRUE(verdict.withhold.empty());
    EXPECT_EQ(verdict.setAside, (Ids{1, 2, 3}));
    EXPECT_TRUE(trial.isSetAside(2));
    EXPECT_EQ(trial.pageQuiet(), 1U);
    EXPECT_EQ(trial.pageQuiet(), 2U);
    // 2 alone ran when the renderer ran away, while 1 had been quiet before.
    verdict = trial.rendererEnded({2}, {1, 2}, true);
    EXPECT_EQ(verdict.withhold, Ids{2});
    EXPECT_EQ(trial.pageQuiet(), 3U);
    EXPECT_EQ(trial.pageQuiet(), 0U);
    EXPECT_FALSE(trial.isSetAside(3));
    EXPECT_FALSE(trial.asText());
}

// A piece on trial that has gone (its row removed) is no suspect; a new fresh piece beside the
// one on trial makes two suspects, set aside again.
TEST(SuspectTrial, ANewPieceBesideTheOneOnTrialIsNoProof) {
    SuspectTrial trial;
    trial.rendererEnded({}, {1, 2}, true);
    EXPECT_EQ(trial.pageQuiet(), 1U);
    const SuspectTrial::Verdict verdict = trial.rendererEnded({7}, {1, 7}, true);
    EXPECT_TRUE(verdict.withhold.empty());
    EXPECT_EQ(verdict.setAside, (Ids{1, 7}));
    trial.forget(2);
    trial.forget(1);
    EXPECT_EQ(trial.pageQuiet(), 7U);
    EXPECT_EQ(trial.pageQuiet(), 0U);
}

// Ends without a verdict, a few in a row, turn the page to text; a verdict between them starts
// the count again.
TEST(SuspectTrial, EndsWithoutAVerdictInARowTurnThePageToText) {
    SuspectTrial trial;
    for (int end = 0; end < SuspectTrial::kMaxEndsInARow - 1; ++end) {
        EXPECT_FALSE(trial.rendererEnded({}, {}, true).asText);
    }
    // 4 arrives, is tried, and ends the renderer again.
    EXPECT_EQ(trial.rendererEnded({4}, {4}, true).setAside, Ids{4});
    EXPECT_EQ(trial.pageQuiet(), 4U);
    EXPECT_EQ(trial.rendererEnded({}, {4}, true).withhold, Ids{4});
    for (int end = 0; end < SuspectTrial::kMaxEndsInARow; ++end) {
        EXPECT_FALSE(trial.rendererEnded({}, {1, 2}, true).asText);
    }
    const SuspectTrial::Verdict verdict = trial.rendererEnded({}, {1, 2}, true);
    EXPECT_TRUE(verdict.asText);
    EXPECT_TRUE(verdict.heldBack());
    EXPECT_TRUE(trial.asText());
    EXPECT_FALSE(trial.isSetAside(1));
    EXPECT_FALSE(trial.rendererEnded({1}, {1}, true).heldBack());
}

// Unrelated ends over a session, each followed by a trial that clears every suspect, are not
// a renderer that keeps ending: the count starts again after each, so the page never turns to
// text. A trial that is still under way when the next end comes clears nothing.
TEST(SuspectTrial, ATrialThatClearsEverySuspectStartsTheCountAgain) {
    SuspectTrial trial;
    for (int end = 0; end < 4 * SuspectTrial::kMaxEndsInARow; ++end) {
        SCOPED_TRACE(end);
        // Caught by the watchdog with nothing fresh, or ended by itself just after both came.
        const bool ranAway = end % 2 == 0;
        const SuspectTrial::Verdict verdict =
            trial.rendererEnded(ranAway ? Ids{} : Ids{1, 2}, {1, 2}, ranAway);
        EXPECT_FALSE(verdict.asText);
        EXPECT_EQ(verdict.setAside, (Ids{1, 2}));
        EXPECT_EQ(trial.pageQuiet(), 1U);
        EXPECT_EQ(trial.pageQuiet(), 2U);
        EXPECT_EQ(trial.pageQuiet(), 0U);
    }
    EXPECT_FALSE(trial.asText());

    // Each end comes while a trial is under way, with a new piece beside the one on trial: no
    // trial ever cleared every suspect.
    SuspectTrial busy;
    bool asText = false;
    for (SuspectTrial::Id fresh = 10; fresh <= 10 + SuspectTrial::kMaxEndsInARow; ++fresh) {
        asText = busy.rendererEnded({fresh}, {7, fresh}, true).asText;
        busy.pageQuiet();
    }
    EXPECT_TRUE(asText);
}

} // namespace
