// A temporary game directory for a test of its own: game/ for the game's
// files, bin/ for stand-ins of the outside programs, and the root for what
// a test records. Removed with all it holds when it goes, whatever modes the
// test left on it.
#ifndef BALEMIRE_TESTS_SUPPORT_GAME_DIRECTORY_H
#define BALEMIRE_TESTS_SUPPORT_GAME_DIRECTORY_H

#include <string>
#include <vector>

namespace harness {

class GameDirectory {
 public:
  // Made below `parent`; by default the system's temporary directory.
  explicit GameDirectory(const std::string& parent = "");
  ~GameDirectory();  // a failure to remove it all is a test failure
  GameDirectory(const GameDirectory&) = delete;
  GameDirectory& operator=(const GameDirectory&) = delete;

  const std::string& root() const { return root_; }
  const std::string& game() const { return game_; }
  const std::string& bin() const { return bin_; }
  std::string file(const std::string& name) const { return game_ + "/" + name; }
  std::string record(const std::string& name) const { return root_ + "/" + name; }

  // Files in game/ that hold `contents`.
  void make_files(const std::vector<std::string>& names, const std::string& contents) const;
  // Files in game/ as a game directory has them: a name ending in .WAD (in
  // any case) holds a small whole WAD, any other "data".
  void make_files(const std::vector<std::string>& names) const;
  // bin/NAME, an executable shell script that runs `script`.
  void stand_in(const std::string& name, const std::string& script) const;
  // A PATH that finds the stand-ins first, then the system's programs.
  std::string path_with_stand_ins() const;

 private:
  std::string root_, game_, bin_;
};

// Removes the path and all below it, making each directory searchable and
// writable first; returns an empty string or what went wrong.
std::string remove_all_below(const std::string& path);

}  // namespace harness

#endif  // BALEMIRE_TESTS_SUPPORT_GAME_DIRECTORY_H
