// The steps of the installer and launcher, in the order the main routine
// runs them. A step that finds a problem fills problem_text and ends the
// program in show_problem; the steps that return give back 1.
#pragma once

// The whole run: the prior-installation check, the file check, the sprite
// installation (which checks the free space first) and the game launch, once
// each. Never returns.
[[noreturn]] void main_routine();

// Draws the welcome box and opens its message window. Starts the game when
// a whole BALEM_FX.WAD is already there; otherwise announces the
// installation and returns 1, holding the installation lock.
int check_prior_installation();

// Returns 1 when the name is in the current directory; otherwise shows the
// problem and ends the program.
int check_file(const char* name);

// The five files the installation needs. Returns 1 when all are there.
int check_install_files();

// Shows the free space and stops the installation when it is too little.
int check_disk_space();

// Builds BALEM_FX.WAD with the sprite tool, tells the user how to play in
// future, and waits for a key.
int install_sprites();

// Checks the game's files and runs the game with the add-on. Never returns.
[[noreturn]] void launch_game();

// Shows the message in the red problem panel below the welcome box and ends
// the program through the exit line.
[[noreturn]] void show_problem(const char* message);

// Writes the exit line on row 24 and ends the process with exit code 0.
[[noreturn]] void exit_program();

// The same after the game, whose output may have reached row 24 or gone
// past it on the terminal: the exit line then starts at column 10 of the
// first row under that output, so that it covers nothing the game printed.
[[noreturn]] void exit_program_after_game();
