// Runs of the Windows build that Wine failed to start are made again, in
// the game directory as it was.
#pragma once

#include <filesystem>
#include <string>

#include "terminal_session.h"

// Wine, on a loaded machine, now and then fails to start a process: the
// launcher runs without its console (and so without a screen or a key to
// wait for) or not at all. Such a run writes nothing to the terminal; it is
// made again, up to twice, once the game directory is back as it is now.
inline void restart_runs_wine_failed_to_start(harness::Options& options,
                                              const std::string& game,
                                              const std::string& keep) {
    namespace fs = std::filesystem;
    fs::remove_all(keep);
    fs::copy(game, keep, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    options.restarts_of_silent_runs = 2;
    options.before_restart = [game, keep] {
        for (const auto& entry : fs::directory_iterator(game)) fs::remove_all(entry.path());
        fs::copy(keep, game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    };
}
