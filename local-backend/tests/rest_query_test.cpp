#include <gtest/gtest.h>

#include "rest_query.h"

namespace {

qb::TableInfo teamData() { return {"team_data", {"user_id", "data", "updated_at"}, {"user_id"}}; }

// Stands in for PQescapeIdentifier, which needs a connection.
std::string quote(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

int errorStatus(const std::function<void()>& run, std::string* code = nullptr) {
  try {
    run();
  } catch (const qb::RestError& error) {
    if (code) *code = error.code;
    return error.status;
  }
  return 0;
}

TEST(RestQuery, ReadOfOwnRowBecomesParameterisedSql) {
  auto query = qb::parseReadQuery(teamData(), {{"select", "data,updated_at"}, {"user_id", "eq.0b7c7d2e-1111-4222-8333-444455556666"}, {"limit", "1"}});
  auto sql = qb::buildSelectSql(teamData(), query, quote);
  EXPECT_EQ(sql.text,
            "SELECT coalesce(json_agg(pgrst_r), '[]')::text, count(*) FROM (SELECT \"data\" AS \"data\", \"updated_at\" AS "
            "\"updated_at\" FROM \"public\".\"team_data\" WHERE \"user_id\" = $1 LIMIT $2::bigint) pgrst_r");
  ASSERT_EQ(sql.params.size(), 2u);
  EXPECT_EQ(*sql.params[0], "0b7c7d2e-1111-4222-8333-444455556666");
  EXPECT_EQ(*sql.params[1], "1");
}

TEST(RestQuery, FilterValuesNeverReachTheSqlText) {
  const std::string hostile = "x'); DROP TABLE team_data; --";
  for (const std::string op : {"eq.", "neq.", "gt.", "like.", "not.eq.", "in.("}) {
    std::string value = op + hostile + (op == "in.(" ? ")" : "");
    auto sql = qb::buildSelectSql(teamData(), qb::parseReadQuery(teamData(), {{"data", value}}), quote);
    EXPECT_EQ(sql.text.find("DROP"), std::string::npos) << op;
    ASSERT_EQ(sql.params.size(), 1u);
  }
}

TEST(RestQuery, OperatorsListsAndOrder) {
  auto query = qb::parseReadQuery(teamData(), {{"user_id", "in.(a,\"b,c\",\"d\\\"e\")"},
                                               {"updated_at", "not.is.null"},
                                               {"data", "ilike.*kart*"},
                                               {"order", "updated_at.desc.nullslast,user_id"},
                                               {"offset", "5"}});
  ASSERT_EQ(query.filters.size(), 3u);
  EXPECT_EQ(query.filters[0].items, (std::vector<std::string>{"a", "b,c", "d\"e"}));
  auto sql = qb::buildSelectSql(teamData(), query, quote);
  EXPECT_NE(sql.text.find("\"user_id\" = ANY ($1)"), std::string::npos);
  EXPECT_EQ(*sql.params[0], R"({"a","b,c","d\"e"})");
  EXPECT_NE(sql.text.find("NOT (\"updated_at\" IS NULL)"), std::string::npos);
  EXPECT_NE(sql.text.find("\"data\"::text ILIKE $2"), std::string::npos);
  EXPECT_EQ(*sql.params[1], "%kart%");
  EXPECT_NE(sql.text.find("ORDER BY \"updated_at\" DESC NULLS LAST, \"user_id\" ASC OFFSET $3::bigint"), std::string::npos);
}

TEST(RestQuery, RefusesWhatItDoesNotKnow) {
  struct Case {
    qb::QueryParams params;
    int status;
    std::string code;
  } cases[] = {
      {{{"password", "eq.1"}}, 400, "42703"},                  // unknown column as filter
      {{{"select", "data,secret"}}, 400, "42703"},             // unknown column in select
      {{{"select", "data::text"}}, 400, "PGRST100"},           // casts are not supported
      {{{"select", "data),(x"}}, 400, "PGRST100"},
      {{{"user_id", "between.1"}}, 400, "PGRST100"},           // unknown operator
      {{{"user_id", "eq"}}, 400, "PGRST100"},
      {{{"user_id", "is.maybe"}}, 400, "PGRST100"},
      {{{"user_id", "in.a,b"}}, 400, "PGRST100"},
      {{{"limit", "-1"}}, 400, "PGRST100"},
      {{{"limit", "1;"}}, 400, "PGRST100"},
      {{{"order", "data.sideways"}}, 400, "PGRST100"},
      {{{"order", "nothing.asc"}}, 400, "42703"},
      {{{"or", "(a.eq.1,b.eq.2)"}}, 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    std::string code;
    EXPECT_EQ(errorStatus([&] { qb::parseReadQuery(teamData(), c.params); }, &code), c.status) << c.params[0].first;
    EXPECT_EQ(code, c.code) << c.params[0].first << "=" << c.params[0].second;
  }
  // The API key may come as a query parameter; it is not a filter.
  EXPECT_TRUE(qb::parseReadQuery(teamData(), {{"apikey", "k"}}).filters.empty());
}

TEST(RestQuery, UpsertOnUserId) {
  auto prefer = qb::parsePrefer({"resolution=merge-duplicates, return=minimal"});
  EXPECT_EQ(prefer.resolution, "merge-duplicates");
  EXPECT_EQ(prefer.returning, "minimal");
  const std::string body = R"({"user_id":"u1","data":{"n":12345678901234567890},"updated_at":"2024-05-01T10:00:00.000Z"})";
  auto write = qb::parseWriteQuery(teamData(), {{"on_conflict", "user_id"}}, body, prefer);
  EXPECT_EQ(write.columns, (std::vector<std::string>{"user_id", "data", "updated_at"}));
  EXPECT_EQ(write.rowsJson, "[" + body + "]");  // numbers travel as sent
  auto sql = qb::buildInsertSql(teamData(), write, quote);
  EXPECT_EQ(sql.text,
            "INSERT INTO \"public\".\"team_data\" (\"user_id\", \"data\", \"updated_at\") SELECT \"user_id\", \"data\", "
            "\"updated_at\" FROM json_populate_recordset(NULL::\"public\".\"team_data\", $1::json) pgrst_body ON CONFLICT "
            "(\"user_id\") DO UPDATE SET \"user_id\" = EXCLUDED.\"user_id\", \"data\" = EXCLUDED.\"data\", \"updated_at\" = "
            "EXCLUDED.\"updated_at\"");

  // Several rows: the union of their own keys, in order of appearance; nested keys are data.
  auto rows = qb::parseWriteQuery(teamData(), {}, R"([{"user_id":"u","data":{"owner":1}},{"updated_at":"t","user_id":"v"}])", prefer);
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"user_id", "data", "updated_at"}));

  auto representation = qb::parseWriteQuery(teamData(), {{"select", "user_id"}}, "[" + body + "]",
                                            qb::parsePrefer({"return=representation", "resolution=ignore-duplicates"}));
  EXPECT_EQ(representation.onConflict, (std::vector<std::string>{"user_id"}));  // the primary key by default
  auto returning = qb::buildInsertSql(teamData(), representation, quote);
  EXPECT_NE(returning.text.find("DO NOTHING RETURNING *"), std::string::npos);
  EXPECT_NE(returning.text.find("SELECT \"user_id\" AS \"user_id\" FROM pgrst_rows"), std::string::npos);
}

TEST(RestQuery, RefusesBadBodies) {
  auto prefer = qb::parsePrefer({"resolution=merge-duplicates"});
  struct Case {
    std::string body;
    qb::QueryParams params;
    std::string code;
  } cases[] = {
      {"{\"user_id\": ", {}, "PGRST102"},
      {"42", {}, "PGRST102"},
      {"[1, 2]", {}, "PGRST102"},
      {R"({"user_id":"u","is_admin":true})", {}, "PGRST204"},
      {R"({"user_id":"u"})", {{"on_conflict", "email"}}, "42703"},
      {R"({"user_id":"u"})", {{"columns", "\"nope\""}}, "PGRST204"},
  };
  for (const auto& c : cases) {
    std::string code;
    EXPECT_EQ(errorStatus([&] { qb::parseWriteQuery(teamData(), c.params, c.body, prefer); }, &code), 400) << c.body;
    EXPECT_EQ(code, c.code) << c.body;
  }
}

}  // namespace
