/*
 * Holds the shared text buffers and the copy that cuts text to fit them.
 */
#include "common/buffers.h"

char screen_text[screen_text_size];
char problem_text[problem_text_size];

void copy_text(char* buffer, int size, const char* text) {
    int at = 0;
    for (; at < size - 1 && text[at] != '\0'; ++at) buffer[at] = text[at];
    // The zero is written even for empty text, so size must be at least 1.
    buffer[at] = '\0';
}
