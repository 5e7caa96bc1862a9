/*
 * The text screen is started before the installer's routine runs.
 */
#include "installer/installer.h"
#include "screen/text_screen.h"

int main() {
    start_text_screen();
    main_routine();
}
