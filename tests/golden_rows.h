// The golden scenarios as rows (name, start time, printer, keys), read from
// tests/golden/scenarios.txt for the tests that play each row another way
// (replayed, continued): their keys without the screen checkpoints.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace goldenrows {

inline const std::string kGolden = std::string(KAVELIN_SOURCE_DIR) + "/tests/golden/";

inline std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct Row {
  std::string name, clock, printer, keys;
};

inline void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The key script without its screen checkpoints ("{screen}", "{screen +S}").
inline std::string WithoutCheckpoints(const std::string& script) {
  std::string plain;
  for (size_t i = 0; i < script.size();) {
    if (script.compare(i, 2, "{{") == 0) {
      plain += "{{";
      i += 2;
    } else if (script.compare(i, 8, "{screen}") == 0 || script.compare(i, 9, "{screen +") == 0) {
      i = script.find('}', i) + 1;
    } else {
      plain += script[i++];
    }
  }
  return plain;
}

inline std::vector<Row> Rows() {
  std::ifstream in(kGolden + "scenarios.txt");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    Row row;
    std::string* fields[] = {&row.name, &row.clock, &row.printer};
    size_t start = 0;
    for (std::string* field : fields) {
      const size_t bar = line.find('|', start);
      *field = Trim(line.substr(start, bar - start));
      start = bar + 1;
    }
    std::string keys = Trim(line.substr(start));
    if (!keys.empty() && keys[0] == '@') {
      std::ifstream file(kGolden + keys.substr(1));
      keys.clear();
      for (std::string part; std::getline(file, part);) {
        if (!part.empty() && part.back() == '\r') part.pop_back();
        if (part.empty() || part[0] != '#') keys += part;
      }
    }
    row.keys = WithoutCheckpoints(keys);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace goldenrows
