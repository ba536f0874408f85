// Reference vectors kept beside the tests (made by data/gen_fixtures.py): "@name" lines, each
// followed by whitespace-separated numbers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace math_test {

using vectors_t = std::map<std::string, std::vector<double>>;

// Reads a fixture below KRAX_MATH_DATA. A file that cannot be opened only records a failure and
// yields an empty map: a lookup with at() then throws, while [] gives an empty vector.
inline vectors_t load(const std::string& file) {
  vectors_t out;
  std::ifstream in(std::string(KRAX_MATH_DATA) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '@') {
      name = line.substr(1);
      // Makes the entry even when no numbers follow the name.
      out[name];
      continue;
    }
    // The name carries over, so one vector may span several lines; a line is read up to its first
    // non-number.
    std::istringstream words(line);
    double v;
    while (words >> v) out[name].push_back(v);
  }
  return out;
}

// Reproducible Gaussian noise.
inline std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> d;
  std::vector<float> x(n);
  for (auto& v : x) v = d(gen);
  return x;
}

inline std::vector<float> to_float(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// Every element within rel * max(|ref|) + abs of the reference.
template <typename A, typename B>
::testing::AssertionResult near_all(const A& got, const B& ref, size_t n, double rel, double abs_tol = 0.0) {
  double scale = 0.0;
  // fmax passes over a NaN reference, which then fails in the comparison below.
  for (size_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(static_cast<double>(ref[i])));
  // With rel 1e-6 and a largest reference of 5, elements near zero may also be off by 5e-6.
  const double tol = rel * scale + abs_tol;
  for (size_t i = 0; i < n; ++i) {
    const double d = std::fabs(static_cast<double>(got[i]) - static_cast<double>(ref[i]));
    // Negated so that a NaN difference fails.
    if (!(d <= tol))
      return ::testing::AssertionFailure() << "index " << i << ": got " << got[i] << ", want " << ref[i]
                                           << " (tolerance " << tol << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace math_test
