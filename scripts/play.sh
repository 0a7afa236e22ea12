#!/bin/sh
# Plays the show from the asset kit in BUILD/show.
BUILD=${1:-build}
cd "$BUILD/show" || exit 1
exec ../vzdemo
