// The REST API's query language, for the subset the pages use: a column list, filters
// (eq, neq, gt, gte, lt, lte, like, ilike, is, in, each optionally negated with not.), order,
// limit and offset; inserts and upserts with the Prefer header. Requests become SQL whose
// identifiers come only from the table's own column list (and are quoted) and whose values are
// always parameters.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pg.h"
#include "rest_error.h"
#include "schema_cache.h"

namespace qb {

using QueryParams = std::vector<std::pair<std::string, std::string>>;  // decoded, in order

struct SelectItem {
  std::string column;
  std::string alias;  // the key in the answer; the column name when not renamed
};

struct Filter {
  std::string column;
  std::string op;  // eq, neq, gt, gte, lt, lte, like, ilike, is, in
  bool negated = false;
  std::string value;               // for every operator but `in`
  std::vector<std::string> items;  // for `in`
};

struct OrderItem {
  std::string column;
  bool descending = false;
  std::optional<bool> nullsFirst;
};

struct ReadQuery {
  std::vector<SelectItem> select;  // empty: every column
  std::vector<Filter> filters;
  std::vector<OrderItem> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
};

struct Preferences {
  std::string resolution;  // "", "merge-duplicates" or "ignore-duplicates"
  std::string returning = "minimal";  // "minimal", "representation" or "headers-only"
};

struct WriteQuery {
  std::vector<std::string> columns;     // the columns the body sets
  std::vector<std::string> onConflict;  // the conflict target of an upsert
  Preferences prefer;
  std::vector<SelectItem> select;       // returned columns (representation)
  std::string rowsJson;                 // the body as a JSON array of objects
};

// Parses the Prefer header values (several headers or one comma-separated list).
Preferences parsePrefer(const std::vector<std::string>& headerValues);

// Throw RestError for syntax the API does not understand and for unknown columns.
ReadQuery parseReadQuery(const TableInfo& table, const QueryParams& params);
WriteQuery parseWriteQuery(const TableInfo& table, const QueryParams& params, const std::string& body,
                           const Preferences& prefer);

struct Sql {
  std::string text;
  std::vector<PgParam> params;
};

using QuoteIdentifier = std::function<std::string(const std::string&)>;

// SELECT yielding one row: the JSON array of the matching rows, and their number.
Sql buildSelectSql(const TableInfo& table, const ReadQuery& query, const QuoteIdentifier& quote);
// INSERT (or upsert); with representation it yields one row like buildSelectSql.
Sql buildInsertSql(const TableInfo& table, const WriteQuery& query, const QuoteIdentifier& quote);

}  // namespace qb
