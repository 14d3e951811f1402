#include <gtest/gtest.h>

#include "db_errors.h"

namespace {

TEST(DbErrors, StatusFollowsTheSqlState) {
  struct Case {
    const char* state;
    bool anonymous;
    int status;
  } cases[] = {
      {"42501", false, 403},  // row-level security or privilege refusal, signed in
      {"42501", true, 401},   // the same without a session asks for one
      {"23505", false, 409},  {"23503", false, 409}, {"23502", false, 400}, {"22P02", false, 400},
      {"42703", false, 400},  {"42P01", false, 404}, {"42883", false, 404}, {"25006", false, 405},
      {"54000", false, 413},  {"53300", false, 503}, {"08006", false, 503}, {"57014", false, 503},
      {"P0001", false, 400},  {"XX000", false, 500}, {"40P01", false, 500}, {"", false, 503},
  };
  for (const auto& c : cases) EXPECT_EQ(qb::statusForSqlState(c.state, c.anonymous), c.status) << c.state;
}

TEST(DbErrors, BodyCarriesPostgresFields) {
  auto rls = qb::restErrorFromPg(qb::PgError("42501", "new row violates row-level security policy for table \"team_data\"", "", ""), false);
  EXPECT_EQ(rls.status, 403);
  EXPECT_EQ(rls.body(), nlohmann::json({{"code", "42501"}, {"details", nullptr}, {"hint", nullptr},
                                        {"message", "new row violates row-level security policy for table \"team_data\""}}));

  auto invalid = qb::restErrorFromPg(qb::PgError("22P02", "invalid input syntax for type uuid: \"x\"", "some detail", "a hint"), false);
  EXPECT_EQ(invalid.body()["details"], "some detail");
  EXPECT_EQ(invalid.body()["hint"], "a hint");

  auto lost = qb::restErrorFromPg(qb::PgError("", "server closed the connection unexpectedly", "", ""), true);
  EXPECT_EQ(lost.status, 503);
  EXPECT_EQ(lost.code, "PGRST000");
}

}  // namespace
