#!/bin/sh
# Builds the package for the package tests (ctest's fixture debian_package)
# with scripts/package into BUILD_DIRECTORY. Without root it runs only where
# the build tools are all installed already, since it may not install them;
# otherwise it is skipped (77).
#   tests/end_to_end/build_package.sh SOURCE_DIRECTORY BUILD_DIRECTORY
set -eu
if [ "$(id -u)" != 0 ]; then
    for package in cmake g++ make dpkg-dev file gzip; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
        if [ "$status" != installed ]; then
            echo "skipped: $package is not installed, and only root may install it"
            exit 77
        fi
    done
fi
exec "$1/scripts/package" "$2"
