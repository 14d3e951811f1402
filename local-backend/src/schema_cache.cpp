/*
 * Reads from the system catalogs the relations of the exposed schema (tables, partitioned tables,
 * views, materialised views and foreign tables) with their live columns in attribute order, plus
 * each one's primary key columns in key order. The new map replaces the old one under the mutex.
 * find returns a copy of a TableInfo, so a later load does not change what a caller already holds.
 */
#include "schema_cache.h"

#include <algorithm>

namespace qb {

bool TableInfo::hasColumn(const std::string& column) const {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

void SchemaCache::load(PgConnection& conn) {
  auto columns = conn.exec(R"SQL(
    SELECT c.relname, a.attname
    FROM pg_class c
    JOIN pg_namespace n ON n.oid = c.relnamespace
    JOIN pg_attribute a ON a.attrelid = c.oid
    WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND a.attnum > 0 AND NOT a.attisdropped
    ORDER BY c.relname, a.attnum)SQL",
                           {std::string(kSchema)});
  // array_position orders primary key columns as the index lists them, not as the table does.
  auto keys = conn.exec(R"SQL(
    SELECT c.relname, a.attname
    FROM pg_index i
    JOIN pg_class c ON c.oid = i.indrelid
    JOIN pg_namespace n ON n.oid = c.relnamespace
    JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey)
    WHERE n.nspname = $1 AND i.indisprimary
    ORDER BY c.relname, array_position(i.indkey::int2[], a.attnum))SQL",
                        {std::string(kSchema)});
  std::map<std::string, TableInfo> tables;
  for (int row = 0; row < columns.rows(); ++row) {
    auto& table = tables[columns.text(row, 0)];
    table.name = columns.text(row, 0);
    table.columns.push_back(columns.text(row, 1));
  }
  for (int row = 0; row < keys.rows(); ++row) {
    auto found = tables.find(keys.text(row, 0));
    // Key rows for a relation absent from the column results are skipped.
    if (found != tables.end()) found->second.primaryKey.push_back(keys.text(row, 1));
  }
  // The lock is held only for the swap, so the catalog queries run without it.
  std::lock_guard lock(mutex_);
  tables_ = std::move(tables);
}

std::optional<TableInfo> SchemaCache::find(const std::string& table) const {
  std::lock_guard lock(mutex_);
  auto found = tables_.find(table);
  if (found == tables_.end()) return std::nullopt;
  return found->second;
}

}  // namespace qb
