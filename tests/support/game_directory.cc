/*
 * Builds a directory tree for one test, fills it with files and shell scripts, and takes it down
 * again. The constructor makes a uniquely named root with game/ and bin/ in it, and the destructor
 * hands that root to remove_all_below. That function returns its problem as text, so the
 * destructor can record a test failure instead of throwing.
 */
#include "game_directory.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "expected_screens.h"

namespace fs = std::filesystem;

namespace harness {

GameDirectory::GameDirectory(const std::string& parent) {
  const std::string base = parent.empty() ? fs::temp_directory_path().string() : parent;
  std::string pattern = base + "/balemire-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern is the real path only after this call.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("game directory: mkdtemp below " + base + " failed");
  root_ = pattern;
  game_ = root_ + "/game";
  bin_ = root_ + "/bin";
  fs::create_directory(game_);
  fs::create_directory(bin_);
}

GameDirectory::~GameDirectory() {
  const std::string problem = remove_all_below(root_);
  if (!problem.empty()) ADD_FAILURE() << "the game directory stays: " << problem;
}

void GameDirectory::make_files(const std::vector<std::string>& names,
                               const std::string& contents) const {
  for (const std::string& name : names) std::ofstream(file(name), std::ios::binary) << contents;
}

void GameDirectory::make_files(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The size test keeps the start of the comparison in range; a bare ".wad" therefore gets
    // "data", while "A.WAD" gets a whole WAD.
    const bool wad = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".wad") == 0;
    make_files({name}, wad ? expected::whole_wad() : "data");
  }
}

void GameDirectory::stand_in(const std::string& name, const std::string& script) const {
  const std::string path = bin_ + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << script;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::string GameDirectory::path_with_stand_ins() const { return bin_ + ":/usr/bin:/bin"; }

std::string remove_all_below(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link still counts as something to remove.
  if (!fs::exists(fs::symlink_status(path, error))) return "";
  // A directory a test made unsearchable or read-only cannot be emptied:
  // each is opened up before the walk goes into it.
  const auto open_up = fs::perms::owner_all;
  if (fs::is_directory(fs::symlink_status(path, error)))
    fs::permissions(path, open_up, fs::perm_options::add, error);
  for (auto entry = fs::recursive_directory_iterator(path, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (entry->is_directory(error) && !entry->is_symlink(error))
      fs::permissions(entry->path(), open_up, fs::perm_options::add, error);
  }
  // Errors of the walk do not count by themselves; only the removal decides the result.
  error.clear();
  fs::remove_all(path, error);
  return error ? path + ": " + error.message() : "";
}

}  // namespace harness
