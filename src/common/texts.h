// Every constant text of the program: file names, command lines, messages.
#pragma once

// --- File names, looked up in the current directory without regard to case.
constexpr char balemire_wad[] = "BALEMIRE.WAD";
constexpr char bsprites_wad[] = "BSPRITES.WAD";
constexpr char deusf_exe[] = "DEUSF.EXE";
constexpr char doom2_exe[] = "DOOM2.EXE";
constexpr char doom2_wad[] = "DOOM2.WAD";
constexpr char balem_fx_wad[] = "BALEM_FX.WAD";
// The file the sprite tool's output is redirected to.
constexpr char tool_output_file[] = "NULL";
// The installation lock's file, on each host that keeps one.
constexpr char posix_lock_file[] = ".balemire-installing";
constexpr char windows_lock_file[] = "BALEM_FX.LCK";

// --- Command lines, run through the command interpreter.
constexpr char sprite_tool_command[] =
    "deusf -sprite -add bsprites.wad BALEM_fx.wad > NULL ";
constexpr char game_command[] = "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD";

// --- Lines on standard output from the DOS start-up, before anything else
// runs: written as they are, with DOS's line end.
constexpr char cpu_needed_line[] = "The BALEMIRE needs a 386 or later.\r\n";
constexpr char memory_needed_format[] = "The BALEMIRE needs %ld bytes of free memory.\r\n";

// --- The exit line, on standard output.
constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....\n";
// On the row under it, in a console window that closes with the program
// (one started with a double-click on Windows).
constexpr char close_window_prompt[] = "Press a key to close this window";

// --- The welcome box.
constexpr char welcome_title[] = " The BALEMIRE for DOOM ][ ";
constexpr char line_end_text[] = "\n";
constexpr char checking_prior_text[] = "Checking for prior installations..\n";
constexpr char not_installed_text_1[] = "Can't find BALEM_FX.WAD in current \n";
constexpr char not_installed_text_2[] =
    "directory.  Attempting installation..\n";
constexpr char installed_text_1[] = "\nBALEM_FX.WAD in current directory.\n";
constexpr char installed_text_2[] = "\nAttempting to start the BALEMIRE...\n";
// A BALEM_FX.WAD that is there but not whole: laid out as the two texts for
// a missing one, the second the same.
constexpr char broken_installation_text_1[] = "Found a broken BALEM_FX.WAD in the \n";
constexpr char broken_installation_text_2[] = "directory.  Attempting installation..\n";
// While another launcher installs in the same directory.
constexpr char waiting_text[] = "Waiting for another installation..\n";

// --- The free-space check.
constexpr char disk_space_text_1[] = "Checking for enough disk space to \n";
constexpr char disk_space_text_2[] = "complete the installation.\n";
constexpr char free_space_format[] = "Current drive has %lld free.\n\n";
constexpr long long free_space_needed = 4500000;

// --- The sprite installation.
constexpr char credit_line[] =
    "Using DeuSF v4.4, sprite and flat merger, (c) 1996 the DeuTex team.";
constexpr char patience_text_1[] =
    "\n\nThis is likely to take a few seconds.\n";
constexpr char patience_text_2[] = "Installing SPRITES, patience please..";
constexpr char complete_text[] = "\nAddition of sprites & flats complete.\n\n";
constexpr char future_text_1[] = "To play BALEMIRE in the future,\n";
constexpr char future_text_2[] = "simply run this program - BALEMIRE.\n\n";
constexpr char press_key_text[] = "Press almost any key to try it !!";

// --- The problem panel and its messages.
constexpr char problem_title[] = " The problem is: ";
constexpr char cant_find_format[] =
    "   !! Can't find %s \n      in the current directory !!";
constexpr char dos_error_format[] = "   !! DOS error %d while \n      accessing %s !!";
constexpr char disk_space_problem[] = "    !! FREE DISK SPACE < 4.5 MEG !!";
constexpr char disk_query_format[] =
    "   !! DOS error %d while \n      reading free disk space !!";
// The panels after the sprite tool end with a row that says where its
// messages went: the file NULL holds its standard output and, but on DOS,
// its standard error.
constexpr char sprite_tool_failed_format[] =
    "   !! The sprite tool failed with \n      exit status %d !!%s";
constexpr char interpreter_not_started_format[] =
    "   !! DOS error %d while starting \n      the command interpreter !!";
// The first %s is "whole " for a file that is there but no whole sprite
// build, the second the row that says where the tool's messages are.
constexpr char no_build_format[] = "   !! The sprite tool built no \n      %sBALEM_FX.WAD !!%s";
constexpr char no_build_whole[] = "whole ";
constexpr char tool_messages_row[] = "\n   Its messages are in the file NULL.";
// Ctrl-C or Ctrl-Break while the sprite tool ran; what it left was removed.
constexpr char broken_off_problem[] =
    "   !! The installation was broken off;\n      nothing half-built is left !!";
constexpr char broken_build_kept_format[] =
    "   !! DOS error %d: please remove \n      the broken BALEM_FX.WAD !!";
// What cannot be written: the game directory, or the sprite tool's NULL.
constexpr char not_writable_format[] = "   !! DOS error %d: %s\n      cannot be written !!";
constexpr char not_writable_directory[] = "this directory ";
constexpr char not_writable_tool_output[] = "the file NULL ";
// A game directory's DOS program that this system cannot run, and nothing
// installed to stand in for it.
constexpr char dos_tool_problem[] =
    "   !! DEUSF.EXE is for DOS, not this \n      Windows: install the adapters !!";
constexpr char dos_game_problem[] =
    "   !! DOOM2.EXE is for DOS; install a \n      DOOM engine and the adapters !!";
constexpr char tool_output_not_plain_problem[] =
    "   !! NULL is a link or not a \n      plain file; not installed !!";
// The installation lock's file, named by the host: something that no
// launcher made; one that this user cannot open and that stayed while the
// launcher waited; a lock that another launcher kept all that while.
constexpr char lock_not_a_file_format[] =
    "   !! %s is a link \n      or no plain file: remove it !!";
constexpr char lock_left_format[] = "   !! Another user's lock is left: \n      remove %s !!";
constexpr char lock_kept_problem[] =
    "   !! Another installation here has \n      not ended; try again later !!";

// --- The frame of the boxes, code page 437 double lines.
constexpr char frame_top_left[] = "\xC9";
constexpr char frame_horizontal[] = "\xCD";
constexpr char frame_top_right[] = "\xBB";
constexpr char frame_vertical[] = "\xBA";
constexpr char frame_interior[] = " ";
constexpr char frame_bottom_left[] = "\xC8";
constexpr char frame_bottom_right[] = "\xBC";
