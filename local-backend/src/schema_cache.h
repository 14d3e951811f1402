// The tables of the exposed schema with their columns: the only identifiers a REST request may
// name.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pg.h"

namespace qb {

struct TableInfo {
  std::string name;
  std::vector<std::string> columns;     // in table order
  std::vector<std::string> primaryKey;  // may be empty

  bool hasColumn(const std::string& column) const;
};

class SchemaCache {
 public:
  static constexpr const char* kSchema = "public";

  void load(PgConnection& conn);
  std::optional<TableInfo> find(const std::string& table) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TableInfo> tables_;
};

}  // namespace qb
