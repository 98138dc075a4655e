#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The features of every rendered recording: DATA/{train,val}/X.wav -> FEATURES/{train,val}/X.bin
#   training/dump_all.sh DATA TOOL [JOBS] [FEATURES]    (FEATURES: DATA/features unless given)
set -euo pipefail
data=$1 tool=$2 jobs=${3:-2} features=${4:-$1/features}
for part in train val; do
  mkdir -p "$features/$part"
  ls "$data/$part" | sed -n 's/\.wav$//p' |
    xargs -P "$jobs" -I{} "$tool" "$data/$part/{}.wav" "$data/$part/{}.notes.tsv" "$features/$part/{}.bin"
done
