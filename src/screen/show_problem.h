// The red problem panel through which every failure is reported.
#pragma once

// Shows problem_text in the panel below the welcome box and ends the program
// through the exit line.
[[noreturn]] void show_problem();
