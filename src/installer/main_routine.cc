/*
 * Both checks run before the sprites are installed and the game launched.
 */
#include "installer/installer.h"

void main_routine() {
    check_prior_installation();
    check_install_files();
    install_sprites();
    launch_game();
}
