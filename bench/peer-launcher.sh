#!/bin/sh
# The later run of the BALEMIRE launcher written as a shell script, the way
# such launchers are often written: tput for the cursor and the colours,
# printf for the text. It draws the same welcome box with the same messages,
# checks the same four files (exact name first, then in any case), starts the
# game with the same command line and prints the exit line on row 24,
# column 10. The benchmarks time it against the real launcher.

at() { tput cup $(($1 - 1)) $(($2 - 1)); }  # row and column from 1

# DOS colours 11 on 1 and 7 on 1; 15 on 4 for the problem panel.
box_colours() { tput setaf 14; tput setab 4; }
message_colours() { tput setaf 7; tput setab 4; }

# The double-line frame, 40 cells wide inside, from column 20 to 61.
line='════════════════════════════════════════'
blank='                                        '

frame() {  # top row, bottom row
    at "$1" 20
    printf '╔%s╗' "$line"
    row=$(($1 + 1))
    while [ "$row" -lt "$2" ]; do
        at "$row" 20
        printf '║%s║' "$blank"
        row=$((row + 1))
    done
    at "$2" 20
    printf '╚%s╝' "$line"
}

exit_line() {
    tput sgr0
    at 24 10
    printf 'The BALEMIRE for DOOM ][ exiting.....\n'
    exit 0
}

problem() {  # the name that is missing
    tput setaf 15
    tput setab 1
    frame 17 21
    at 17 32
    tput blink
    printf ' The problem is: '
    tput sgr0
    tput setaf 15
    tput setab 1
    at 18 21
    printf '   !! Can'"'"'t find %s ' "$1"
    at 19 21
    printf '      in the current directory !!'
    exit_line
}

present() {
    [ -e "$1" ] && return 0
    for entry in * .*; do
        if [ "$(printf '%s' "$entry" | tr '[:lower:]' '[:upper:]')" = "$1" ]; then
            [ -e "$entry" ] && return 0
        fi
    done
    return 1
}

box_colours
frame 5 15
at 5 27
printf ' The BALEMIRE for DOOM ][ '
message_colours
at 7 22
printf 'Checking for prior installations..'
if ! present BALEM_FX.WAD; then
    problem BALEM_FX.WAD
fi
at 9 22
printf 'BALEM_FX.WAD in current directory.'
at 11 22
printf 'Attempting to start the BALEMIRE...'

for name in DOOM2.EXE DOOM2.WAD BALEM_FX.WAD BALEMIRE.WAD; do
    present "$name" || problem "$name"
done

tput sgr0
at 21 1
DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD
exit_line
