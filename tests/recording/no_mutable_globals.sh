#!/bin/sh
# Fails when the library holds a writable object with static storage: a
# symbol in .data or .bss (nm types B, b, D, d, G, g, S, s). Constants
# live in read-only sections and pass.
# Usage: no_mutable_globals.sh NM LIBRARY
set -eu
nm=$1
library=$2
writable=$("$nm" -C --defined-only "$library" | awk 'NF >= 3 && $2 ~ /^[BbDdGgSs]$/')
if [ -n "$writable" ]; then
    echo "writable objects with static storage in $library:"
    echo "$writable"
    exit 1
fi
echo "no writable objects with static storage in $library"
