/*
 * Turns the decoded query parameters and body of a REST request into typed read or write queries,
 * then into parameterised SQL. Parsing checks each column named in a select, filter, order or
 * on_conflict against the TableInfo before it can reach SQL. The builders quote identifiers
 * through the given QuoteIdentifier and append values to Sql.params, numbering each placeholder by
 * the list's size so that $n matches the value's position. Both the select and the representation
 * insert wrap their rows in json_agg, giving one row with the array text and a count. Failures are
 * RestErrors, mostly with status 400.
 */
#include "rest_query.h"

#include "body_shape.h"

#include <algorithm>
#include <map>
#include <set>

namespace qb {
namespace {

// On reads, these keys are skipped as filter names. select, order, limit and offset are handled
// before this check.
const std::set<std::string> kReservedParams = {"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"};

const std::map<std::string, std::string>& comparisonOperators() {
  static const std::map<std::string, std::string> ops = {
      {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="},
  };
  return ops;
}

std::string trim(const std::string& text) {
  // Only spaces and tabs are stripped, and text made only of them becomes empty.
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Empty parts are kept: "a,,b" gives {"a","","b"} and "" gives {""}, so at least one part is
// always returned.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

RestError parseError(const std::string& what, const std::string& details) {
  return RestError(400, "PGRST100", "\"failed to parse " + what + "\"", details);
}

RestError unknownColumn(const TableInfo& table, const std::string& column) {
  return RestError(400, "42703", "column " + table.name + "." + column + " does not exist");
}

void requireColumn(const TableInfo& table, const std::string& column) {
  if (!table.hasColumn(column)) throw unknownColumn(table, column);
}

// Accepts ASCII letters, digits, underscore, dollar and any byte of 0x80 or more. The char is
// widened as unsigned, so high bytes are never negative.
bool isPlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
  });
}

std::vector<SelectItem> parseSelect(const TableInfo& table, const std::string& text) {
  std::vector<SelectItem> items;
  std::string select = trim(text);
  // An empty result makes selectList emit "*". A "*" inside a list instead expands to each column,
  // aliased to itself.
  if (select.empty() || select == "*") return items;
  for (const auto& raw : split(select, ',')) {
    std::string part = trim(raw);
    if (part == "*") {
      for (const auto& column : table.columns) items.push_back({column, column});
      continue;
    }
    std::string alias, column = part;
    auto colon = part.find(':');
    // A colon that begins "::" is a cast, not an alias separator. "title:name" becomes alias title
    // for column name, while "name::text" is rejected below.
    if (colon != std::string::npos && part.compare(colon, 2, "::") != 0) {
      alias = trim(part.substr(0, colon));
      column = trim(part.substr(colon + 1));
    }
    if (column.find("::") != std::string::npos || column.find("->") != std::string::npos ||
        column.find('(') != std::string::npos || !isPlainName(column) || (colon != std::string::npos && !isPlainName(alias))) {
      throw parseError("select parameter (" + select + ")", "only plain column names, optionally renamed (alias:column), are supported");
    }
    requireColumn(table, column);
    items.push_back({column, alias.empty() ? column : alias});
  }
  return items;
}

std::vector<std::string> parseInList(const std::string& text) {
  // "(a, \"b,c\",d)" gives {"a","b,c","d"}: unquoted items are trimmed, quoted ones keep their
  // spaces, and inside quotes a backslash takes the next character literally. "()" gives an empty
  // list.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') throw parseError("filter (in." + text + ")", "expecting a list in parentheses");
  std::vector<std::string> items;
  std::string inner = text.substr(1, text.size() - 2);
  if (inner.empty()) return items;
  std::string current;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (quoted) {
      if (c == '\\' && i + 1 < inner.size()) current += inner[++i];
      else if (c == '"') quoted = false;
      else current += c;
    } else if (c == '"') {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      items.push_back(wasQuoted ? current : trim(current));
      current.clear();
      wasQuoted = false;
    } else {
      current += c;
    }
  }
  if (quoted) throw parseError("filter (in." + text + ")", "unterminated quote");
  items.push_back(wasQuoted ? current : trim(current));
  return items;
}

Filter parseFilter(const std::string& column, const std::string& expression) {
  Filter filter;
  filter.column = column;
  std::string rest = expression;
  // Only one leading "not." is taken, so "not.eq.5" becomes a negated eq with value 5.
  if (rest.rfind("not.", 0) == 0) {
    filter.negated = true;
    rest = rest.substr(4);
  }
  auto dot = rest.find('.');
  std::string op = dot == std::string::npos ? rest : rest.substr(0, dot);
  // An operator with no dot after it, such as "eq" alone, is refused like an unknown operator.
  if (dot == std::string::npos || !(comparisonOperators().count(op) || op == "like" || op == "ilike" || op == "is" || op == "in")) {
    throw parseError("filter (" + expression + ")",
                     "unexpected \"" + op + "\" expecting \"not\" or operator (eq, neq, gt, gte, lt, lte, like, ilike, is, in)");
  }
  filter.op = op;
  // The value is everything after the first dot, so "eq.1.5" gives "1.5".
  std::string value = rest.substr(dot + 1);
  if (op == "in") {
    filter.items = parseInList(value);
  } else if (op == "is") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Matching ignores case, and the lowercase word is kept for whereClause.
    if (lower != "null" && lower != "true" && lower != "false" && lower != "unknown")
      throw parseError("filter (" + expression + ")", "expecting null, true, false or unknown after is.");
    filter.value = lower;
  } else {
    filter.value = value;
    // "*" stands for the SQL wildcard, so "*son" becomes "%son".
    if (op == "like" || op == "ilike") std::replace(filter.value.begin(), filter.value.end(), '*', '%');
  }
  return filter;
}

std::vector<OrderItem> parseOrder(const TableInfo& table, const std::string& text) {
  std::vector<OrderItem> items;
  for (const auto& raw : split(text, ',')) {
    // "name.desc.nullslast" gives column name, descending, with nulls last. Later modifiers
    // override earlier ones.
    auto parts = split(trim(raw), '.');
    OrderItem item;
    item.column = parts[0];
    if (!isPlainName(item.column)) throw parseError("order (" + text + ")", "expecting a column name");
    requireColumn(table, item.column);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "asc") item.descending = false;
      else if (parts[i] == "desc") item.descending = true;
      else if (parts[i] == "nullsfirst") item.nullsFirst = true;
      else if (parts[i] == "nullslast") item.nullsFirst = false;
      else throw parseError("order (" + text + ")", "unexpected \"" + parts[i] + "\" expecting asc, desc, nullsfirst or nullslast");
    }
    items.push_back(item);
  }
  return items;
}

long long parseCount(const std::string& name, const std::string& text) {
  // Only unsigned digits are allowed, at most 15 of them, so stoll cannot overflow.
  if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), ::isdigit))
    throw parseError(name + " parameter (" + text + ")", "expecting a whole number");
  return std::stoll(text);
}

// A PostgreSQL array literal of text elements, every element quoted.
std::string arrayLiteral(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    // Every element is quoted and its quotes and backslashes escaped, so commas or braces in a
    // value never split it. For example, a and b"c become {"a","b\"c"}.
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string qualifiedTable(const TableInfo& table, const QuoteIdentifier& quote) {
  return quote(SchemaCache::kSchema) + "." + quote(table.name);
}

// "a", "b", "c": the quoted names, comma-separated.
std::string quotedList(const std::vector<std::string>& names, const QuoteIdentifier& quote) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + quote(names[i]);
  return out;
}

std::string selectList(const std::vector<SelectItem>& items, const QuoteIdentifier& quote) {
  // An empty list selects every column.
  if (items.empty()) return "*";
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += quote(items[i].column) + " AS " + quote(items[i].alias);
  }
  return out;
}

// Each value is appended to params, and its placeholder is the list's size after the push, so
// numbering continues after any values already there. Filters are joined with AND, and a negated
// one is wrapped in NOT ( ).
std::string whereClause(const std::vector<Filter>& filters, const QuoteIdentifier& quote, std::vector<PgParam>& params) {
  std::string out;
  for (const auto& filter : filters) {
    std::string column = quote(filter.column);
    std::string condition;
    if (filter.op == "is") {
      // No parameter is used here, because parseFilter allowed only four words.
      condition = column + " IS " + (filter.value == "null" ? "NULL" : filter.value == "true" ? "TRUE" : filter.value == "false" ? "FALSE" : "UNKNOWN");
    } else if (filter.op == "in") {
      params.push_back(arrayLiteral(filter.items));
      // The whole list travels as one array-literal parameter.
      condition = column + " = ANY ($" + std::to_string(params.size()) + ")";
    } else if (filter.op == "like" || filter.op == "ilike") {
      params.push_back(filter.value);
      // The column is cast to text so that LIKE and ILIKE also apply to non-text columns.
      condition = column + "::text " + (filter.op == "like" ? "LIKE" : "ILIKE") + " $" + std::to_string(params.size());
    } else {
      params.push_back(filter.value);
      condition = column + " " + comparisonOperators().at(filter.op) + " $" + std::to_string(params.size());
    }
    out += out.empty() ? " WHERE " : " AND ";
    out += filter.negated ? "NOT (" + condition + ")" : condition;
  }
  return out;
}

}  // namespace

// Items without "=", unknown keys and unknown values are ignored, and a later valid value replaces
// an earlier one. "return=representation, resolution=merge-duplicates" sets both.
Preferences parsePrefer(const std::vector<std::string>& headerValues) {
  Preferences prefer;
  for (const auto& header : headerValues) {
    for (const auto& raw : split(header, ',')) {
      std::string item = trim(raw);
      auto equals = item.find('=');
      if (equals == std::string::npos) continue;
      std::string key = trim(item.substr(0, equals)), value = trim(item.substr(equals + 1));
      if (key == "resolution" && (value == "merge-duplicates" || value == "ignore-duplicates")) prefer.resolution = value;
      if (key == "return" && (value == "minimal" || value == "representation" || value == "headers-only")) prefer.returning = value;
    }
  }
  return prefer;
}

// Parameters are taken in order. A repeated select, order, limit or offset keeps the last one,
// while filters accumulate. Any other key must name a column.
ReadQuery parseReadQuery(const TableInfo& table, const QueryParams& params) {
  ReadQuery query;
  for (const auto& [key, value] : params) {
    if (key == "select") query.select = parseSelect(table, value);
    else if (key == "order") query.order = parseOrder(table, value);
    else if (key == "limit") query.limit = parseCount("limit", value);
    else if (key == "offset") query.offset = parseCount("offset", value);
    else if (kReservedParams.count(key)) continue;
    else if (key == "or" || key == "and" || key == "not.or" || key == "not.and")
      throw parseError("logic tree (" + key + "=" + value + ")", "logical filters are not supported");
    else {
      requireColumn(table, key);
      query.filters.push_back(parseFilter(key, value));
    }
  }
  return query;
}

WriteQuery parseWriteQuery(const TableInfo& table, const QueryParams& params, const std::string& body,
                           const Preferences& prefer) {
  WriteQuery query;
  query.prefer = prefer;
  BodyShape shape;
  // The body goes through the SAX interface into BodyShape, which records its top-level kind, its
  // rows and their keys.
  bool wellFormed = nlohmann::json::sax_parse(body, &shape);
  if (!wellFormed || !(shape.topIsObject || shape.topIsArray)) throw RestError(400, "PGRST102", "Empty or invalid json");
  if (!shape.rowsAreObjects) throw RestError(400, "PGRST102", "All object keys must match");

  std::vector<std::string> columns;
  std::optional<std::string> listed;
  for (const auto& [key, value] : params) {
    // A columns parameter replaces the body's keys as the column list. Its names lose surrounding
    // quotes and duplicates are dropped.
    if (key == "columns") listed = value;
    else if (key == "select") query.select = parseSelect(table, value);
    else if (key == "on_conflict") {
      for (const auto& raw : split(value, ',')) {
        std::string column = trim(raw);
        requireColumn(table, column);
        query.onConflict.push_back(column);
      }
    }
  }
  if (listed) {
    for (const auto& raw : split(*listed, ',')) {
      std::string column = trim(raw);
      if (column.size() >= 2 && column.front() == '"' && column.back() == '"') column = column.substr(1, column.size() - 2);
      if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
    }
  } else {
    columns = shape.keys;
  }
  for (const auto& column : columns) {
    if (!table.hasColumn(column))
      throw RestError(400, "PGRST204", "Could not find the '" + column + "' column of '" + table.name + "' in the schema cache");
  }
  // A body with rows but no columns is refused. One with no rows passes, and handle answers it
  // without touching the database.
  if (columns.empty() && shape.rows > 0) throw RestError(400, "PGRST102", "Empty or invalid json");
  // An upsert without on_conflict falls back to the primary key and fails if the table has none.
  if (!prefer.resolution.empty() && query.onConflict.empty()) {
    query.onConflict = table.primaryKey;
    if (query.onConflict.empty())
      throw RestError(400, "PGRST103", "An upsert needs on_conflict or a primary key on '" + table.name + "'");
  }
  query.columns = std::move(columns);
  // The body's own text is kept (not re-serialised), so numbers reach the database exactly as sent.
  query.rowsJson = shape.topIsObject ? "[" + body + "]" : body;
  return query;
}

Sql buildSelectSql(const TableInfo& table, const ReadQuery& query, const QuoteIdentifier& quote) {
  Sql sql;
  std::string inner = "SELECT " + selectList(query.select, quote) + " FROM " + qualifiedTable(table, quote) +
                      whereClause(query.filters, quote, sql.params);
  if (!query.order.empty()) {
    inner += " ORDER BY ";
    for (std::size_t i = 0; i < query.order.size(); ++i) {
      const auto& item = query.order[i];
      if (i) inner += ", ";
      inner += quote(item.column) + (item.descending ? " DESC" : " ASC");
      // When nullsFirst is unset, no NULLS clause is added and PostgreSQL's default ordering
      // applies.
      if (item.nullsFirst) inner += *item.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
    }
  }
  if (query.limit) {
    sql.params.push_back(std::to_string(*query.limit));
    // Limit and offset are passed as parameters cast to bigint.
    inner += " LIMIT $" + std::to_string(sql.params.size()) + "::bigint";
  }
  if (query.offset) {
    sql.params.push_back(std::to_string(*query.offset));
    inner += " OFFSET $" + std::to_string(sql.params.size()) + "::bigint";
  }
  // coalesce is needed because json_agg over zero rows yields NULL, and here it becomes "[]".
  // count(*) counts the rows after limit and offset.
  sql.text = "SELECT coalesce(json_agg(pgrst_r), '[]')::text, count(*) FROM (" + inner + ") pgrst_r";
  return sql;
}

Sql buildInsertSql(const TableInfo& table, const WriteQuery& query, const QuoteIdentifier& quote) {
  Sql sql;
  // The rows are always parameter $1.
  sql.params.push_back(query.rowsJson);
  std::string columnList = quotedList(query.columns, quote);
  std::string target = qualifiedTable(table, quote);
  std::string insert = "INSERT INTO " + target + " (" + columnList + ") SELECT " + columnList +
                       " FROM json_populate_recordset(NULL::" + target + ", $1::json) pgrst_body";
  if (!query.prefer.resolution.empty()) {
    insert += " ON CONFLICT (" + quotedList(query.onConflict, quote) + ")";
    if (query.prefer.resolution == "ignore-duplicates") {
      insert += " DO NOTHING";
    } else {
      // With merge-duplicates, each listed column takes the value that was proposed for insertion.
      insert += " DO UPDATE SET ";
      for (std::size_t i = 0; i < query.columns.size(); ++i)
        insert += (i ? ", " : "") + quote(query.columns[i]) + " = EXCLUDED." + quote(query.columns[i]);
    }
  }
  if (query.prefer.returning == "representation") {
    // RETURNING * is projected through the select list, so the result has the same one-row shape
    // as buildSelectSql.
    sql.text = "WITH pgrst_rows AS (" + insert + " RETURNING *) SELECT coalesce(json_agg(pgrst_r), '[]')::text, count(*) FROM (SELECT " +
               selectList(query.select, quote) + " FROM pgrst_rows) pgrst_r";
  } else {
    sql.text = insert;
  }
  return sql;
}

}  // namespace qb
