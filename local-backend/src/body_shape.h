// The shape of a write body, read in one pass without building the document in memory.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

// Reads a write body once without building it in memory: checks that it is JSON, one object or
// an array of objects, and collects the rows' keys in order of appearance.
struct BodyShape : nlohmann::json_sax<nlohmann::json> {
  bool topIsObject = false;
  bool topIsArray = false;
  bool rowsAreObjects = true;
  std::size_t rows = 0;
  std::vector<std::string> keys;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    if (depth == 0) topIsObject = true, rows = 1;
    else if (depth == 1 && topIsArray) ++rows;
    ++depth;
    return true;
  }
  bool key(string_t& name) override {
    if ((topIsObject && depth == 1) || (topIsArray && depth == 2)) {
      if (seen.insert(name).second) keys.push_back(name);
    }
    return true;
  }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override {
    if (depth == 0) topIsArray = true;
    else if (depth == 1 && topIsArray) rowsAreObjects = false;
    ++depth;
    return true;
  }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    if (depth == 1 && topIsArray) rowsAreObjects = false;
    return true;
  }
  int depth = 0;
  std::set<std::string> seen;
};

}  // namespace qb
