/*
 * Runs a table of engine error domains and codes through loadFailureText and compares each result
 * word for word, so a change of wording there needs the same change here.
 */
#include "platform/web/LoadFailure.h"

#include <gtest/gtest.h>

namespace {

using Domain = QWebEngineLoadingInfo::ErrorDomain;

const QString kUnreachable = QStringLiteral(
    "The web host could not be reached. Check your network connection and try again.");

// What the engine reports for a page that did not load, and the sentence the user reads.
struct Failure {
    Domain domain;
    int code;
    QString text;
};

TEST(LoadFailureTest, EveryFailureIsASentenceNeverTheEnginesErrorName) {
    // The first five rows span three domains yet share one sentence, so the code counts as well as
    // the domain. The 503 row expects its number in the text; the -300 and 0 rows expect the
    // general sentence without one.
    const Failure failures[] = {
        {Domain::ConnectionErrorDomain, -105, kUnreachable}, // name not resolved
        {Domain::DnsErrorDomain, -137, kUnreachable},
        {Domain::ConnectionErrorDomain, -102, kUnreachable}, // refused
        {Domain::ConnectionErrorDomain, -106, kUnreachable}, // no network
        {Domain::InternalErrorDomain, -7, kUnreachable},     // timed out
        {Domain::CertificateErrorDomain, -202,
         QStringLiteral("The web host's security certificate could not be trusted, so the page "
                        "was not loaded. Try again later.")},
        {Domain::HttpStatusCodeDomain, 503,
         QStringLiteral("The web host could not deliver the page (HTTP status 503). Try again "
                        "later.")},
        {Domain::HttpErrorDomain, -300,
         QStringLiteral("The page could not be loaded. Check your network connection and try "
                        "again.")},
        {Domain::NoErrorDomain, 0,
         QStringLiteral("The page could not be loaded. Check your network connection and try "
                        "again.")},
    };
    for (const Failure& failure : failures) {
        // Names the failing row by its code, since the checks share the same lines for the whole
        // table.
        SCOPED_TRACE(failure.code);
        const QString text = platform::web::loadFailureText(failure.domain, failure.code);
        EXPECT_EQ(text, failure.text);
        // Holds even if someone puts an engine error name into the expected texts above.
        EXPECT_FALSE(text.contains(QStringLiteral("ERR_")));
    }
}

} // namespace
