#include "common/buffers.h"

char screen_text[screen_text_size];
char problem_text[problem_text_size];
