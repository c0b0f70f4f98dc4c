// The history in a PostgreSQL database: the store's contract, stations that
// write at once, and each way a server or its URL can say no.

#include <cstdlib>

#include "history/postgres_store.h"
#include "history/spool.h"
#include "tests/history/postgres_fixture.h"
#include "tests/history/store_contract.h"

using namespace history;

namespace {

struct ServerPlace {
    ServerDatabase database;
    std::unique_ptr<HistoryStore> open() { return openServerStore(database.url()); }
};

HistoryErrorKind kindOfAppend(History &history, const HistoryEntry &entry, std::string *message = nullptr)
{
    try {
        history.append(entry);
    } catch (const HistoryError &error) {
        if (message)
            *message = error.what();
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return HistoryErrorKind::failed;
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Postgres, StoreContract, ServerPlace);

// Stations that start at once on a database without the table: one makes
// it, none fails, every entry is kept, each station's in its order.
TEST(PostgresHistory, SeveralStationsWriteAtOnce)
{
    ServerDatabase database;
    TemporaryFolder folder;
    constexpr int stations = 4, perStation = 25;
    inProcesses(stations, [&](int s) {
        History history(parseLocation(database.url()),
                        HistoryOptions{.delivery = Delivery::required, .spoolFile = folder / "spool.sqlite"});
        for (int i = 0; i < perStation; ++i) {
            HistoryEntry entry = installed(0);
            entry.station = "station-" + std::to_string(s);
            entry.message = std::to_string(i);
            history.append(entry);
        }
    });
    std::unique_ptr<HistoryStore> store = openServerStore(database.url());
    std::vector<std::string> expected;
    for (int i = 0; i < perStation; ++i)
        expected.push_back(std::to_string(i));
    for (int s = 0; s < stations; ++s) {
        std::vector<std::string> order;
        for (const HistoryEntry &entry : store->query({.station = "station-" + std::to_string(s)}))
            order.push_back(entry.message);
        EXPECT_EQ(order, expected) << "station " << s;
    }
    EXPECT_EQ(database.sql("SELECT count(*) FROM vantrel_history"), std::to_string(stations * perStation));
}

// A wrong password, or none where one is needed: the server refuses the
// login in one line; the entry waits unless the history is required.
TEST(PostgresHistory, ARefusedLoginIsOneLineAndTheEntryWaits)
{
    ServerDatabase database;
    TemporaryFolder folder;
    for (const std::string password : {"wrong-password", ""}) {
        SCOPED_TRACE(password);
        const HistoryLocation location = parseLocation(serverUrl(database.folder(), database.name(), password));
        History required(location, HistoryOptions{.delivery = Delivery::required, .spoolFile = folder / "spool.sqlite"});
        std::string message;
        EXPECT_EQ(kindOfAppend(required, installed(1), &message), HistoryErrorKind::loginRefused);
        EXPECT_NE(message.find("refused the connection"), std::string::npos) << message;
        EXPECT_NE(message.find("vantrel@"), std::string::npos) << message;
        EXPECT_EQ(message.find("wrong-password"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;

        History waiting(location, HistoryOptions{.spoolFile = folder / "spool.sqlite"});
        const AppendResult result = waiting.append(installed(2));
        ASSERT_TRUE(result.spooled());
        EXPECT_EQ(result.spooledBecause->kind(), HistoryErrorKind::loginRefused);
    }
    // The right password sends what waited: the spool knows the database,
    // not the password.
    History history(parseLocation(database.url()), HistoryOptions{.spoolFile = folder / "spool.sqlite"});
    EXPECT_EQ(history.waiting(), 2u);
    EXPECT_EQ(history.drain(), 2u);
}

TEST(PostgresHistory, MalformedUrlsAreRefusedBeforeAnything)
{
    for (const char *url : {"postgresql://host:port/database", "postgresql://[::1/database",
                            "postgresql://host/database?no_such_option=1", "postgres://host:0/database",
                            "postgresql://host:70000/database", "mysql://host/database",
                            "postgresql://user:secret@[::1/database", "postgresql://user:sec%ZZret@host/database"}) {
        try {
            parseLocation(url);
            ADD_FAILURE() << url;
        } catch (const HistoryError &error) {
            EXPECT_EQ(error.kind(), HistoryErrorKind::malformedLocation) << url;
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
            // Never the password, however the URL is wrong.
            EXPECT_EQ(std::string(error.what()).find("sec"), std::string::npos) << error.what();
        }
    }
}

// No server where the URL points: the entry waits, and the line says why.
TEST(PostgresHistory, NoServerThereMeansTheEntryWaits)
{
    TemporaryFolder folder;
    History history(parseLocation(serverUrl((folder / "no-server").string(), "line", "secret")),
                    HistoryOptions{.spoolFile = folder / "spool.sqlite"});
    const AppendResult result = history.append(installed(1));
    ASSERT_TRUE(result.spooled());
    EXPECT_EQ(result.spooledBecause->kind(), HistoryErrorKind::unreachable);
    EXPECT_NE(std::string(result.spooledBecause->what()).find("cannot be reached"), std::string::npos);
    // A line that must not begin work without its history learns it first.
    try {
        history.checkWritable();
        ADD_FAILURE() << "no error";
    } catch (const HistoryError &error) {
        EXPECT_EQ(error.kind(), HistoryErrorKind::unreachable);
    }
    EXPECT_EQ(history.waiting(), 1u) << "the check sends nothing it cannot";
}

// A server that takes entries: the check sends what waited for it.
TEST(PostgresHistory, TheCheckOfAWritableServerSendsWhatWaits)
{
    ServerDatabase database;
    TemporaryFolder folder;
    const HistoryOptions options{.spoolFile = folder / "spool.sqlite"};
    const HistoryEntry waited = installed(1);
    {
        Spool spool(options.spoolFile, {});
        spool.put(serverIdentity(database.url()), waited);
    }
    History history(parseLocation(database.url()), options);
    EXPECT_NO_THROW(history.checkWritable());
    EXPECT_EQ(history.waiting(), 0u);
    EXPECT_EQ(idsOf(history.query({})), idsOf({&waited}));
}

// A station's connection string, password and all, in the environment.
TEST(PostgresHistory, TheLocationCanComeFromTheEnvironment)
{
    ServerDatabase database;
    TemporaryFolder folder;
    ::setenv("VANTREL_HISTORY_URL", database.url().c_str(), 1);
    const HistoryLocation location = defaultLocation();
    ::unsetenv("VANTREL_HISTORY_URL");
    ASSERT_EQ(location.kind, HistoryLocation::Kind::server);
    History history(location, HistoryOptions{.delivery = Delivery::required, .spoolFile = folder / "spool.sqlite"});
    EXPECT_EQ(history.description().find(serverPassword(database.folder())), std::string::npos);
    const HistoryEntry entry = installed(1);
    history.append(entry);
    EXPECT_EQ(idsOf(history.query({})), idsOf({&entry}));
}

TEST(PostgresHistory, RefusesANewerSchema)
{
    ServerDatabase database;
    openServerStore(database.url());
    database.sql("UPDATE vantrel_history_schema SET version = 99");
    try {
        openServerStore(database.url());
        ADD_FAILURE() << "no error";
    } catch (const HistoryError &error) {
        EXPECT_EQ(error.kind(), HistoryErrorKind::newerSchema);
        EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
    }
}
