// What a user names as the history: a file, a server's URL (in a build that
// can reach one), or nothing usable.

#include "tests/history/history_fixture.h"

using namespace history;

TEST(HistoryLocation, FilesServersAndNonsense)
{
    const HistoryLocation file = parseLocation("histories/line 3.sqlite");
    EXPECT_EQ(file.kind, HistoryLocation::Kind::file);
    EXPECT_EQ(file.file, std::filesystem::path("histories/line 3.sqlite"));

    for (const char *nonsense : {"", "mysql://host/line", "https://host/history"}) {
        try {
            parseLocation(nonsense);
            ADD_FAILURE() << nonsense;
        } catch (const HistoryError &error) {
            EXPECT_EQ(error.kind(), HistoryErrorKind::malformedLocation) << nonsense;
        }
    }

    // The build says which it is, for the help to tell.
    EXPECT_EQ(serversSupported(), bool(VANTREL_HISTORY_SERVER));
    for (const char *url : {"postgresql://station@db.line.example/history", "postgres://db.line.example/history"}) {
#if VANTREL_HISTORY_SERVER
        EXPECT_EQ(parseLocation(url).kind, HistoryLocation::Kind::server) << url;
#else
        // A build without libpq says so, and keeps nothing for a server.
        try {
            parseLocation(url);
            ADD_FAILURE() << url;
        } catch (const HistoryError &error) {
            EXPECT_EQ(error.kind(), HistoryErrorKind::unsupported) << url;
        }
#endif
    }
}

#if VANTREL_HISTORY_SERVER
// The spool knows a server by its database, and no message shows the
// password.
TEST(HistoryLocation, AServersPasswordStaysOutOfMessages)
{
    const History history(parseLocation("postgresql://station:s3cret@db.line.example:5433/history"));
    EXPECT_EQ(history.description(), "postgresql://station@db.line.example:5433/history");
}
#endif
