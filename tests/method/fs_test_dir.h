// A scratch folder for file-system tests, removed with everything in it when the test ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class fs_test_dir {
 public:
  fs_test_dir() {
    char tmpl[] = "/tmp/krax-fs-XXXXXX";
    const char* made = mkdtemp(tmpl);
    root_ = made ? made : "";
  }
  ~fs_test_dir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  fs_test_dir(const fs_test_dir&) = delete;
  fs_test_dir& operator=(const fs_test_dir&) = delete;

  const std::string& root() const { return root_; }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }

  // Makes a file (and its folders) holding `text`; returns its full path.
  std::string file(const std::string& rel, const std::string& text = "") const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
    return at(rel);
  }
  std::string dir(const std::string& rel) const {
    std::filesystem::create_directories(at(rel));
    return at(rel);
  }
  // A link at `rel` pointing to `target` (used as given).
  std::string link(const std::string& target, const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::filesystem::create_symlink(target, at(rel));
    return at(rel);
  }
  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  std::string root_;
};
