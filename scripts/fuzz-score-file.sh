#!/usr/bin/env bash
# Fuzzes the score-file reader: scripts/fuzz.sh score-file [seconds] [options].
exec bash "$(dirname "$0")/fuzz.sh" score-file "$@"
