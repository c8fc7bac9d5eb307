#!/usr/bin/env bash
# Builds the GZX2 stream fuzz target (OculantClient's framer and readers,
# and the gzx2 adaptor's stream reader) natively with clang (libFuzzer,
# address and undefined-behaviour sanitizers) and runs it from its seed
# corpus for a while (STIMGATE_FUZZ_SECONDS, default 60). Fails on any finding; the input
# that caused it is left in out/fuzz.
set -euo pipefail
. "$(dirname "$0")/common.sh"

seconds=${STIMGATE_FUZZ_SECONDS:-60}
out=$STIMGATE_ROOT/out/fuzz
packets=$STIMGATE_ROOT/oculant_client/packets
mkdir -p "$out/corpus"
command -v clang++ >/dev/null || die "clang++ is missing (scripts/setup.sh installs it)"

note "building the GZX2 stream fuzz target"
# The adaptor's reader is plain C++; its class only carries the DLL export
# mark, which means nothing here.
adaptors=$STIMGATE_ROOT/acqcore/adaptors
clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fdeclspec -Wno-ignored-attributes \
  -I"$packets" -I"$STIMGATE_ROOT/gzx_relay/include" -I"$adaptors" -I"$STIMGATE_ROOT/acqcore" \
  "$STIMGATE_ROOT/fuzz/gzx2/Gzx2StreamFuzzer.cpp" \
  "$packets/GZX2Framer.cpp" "$packets/GZX2Packet.cpp" "$packets/GZX2Scan.cpp" \
  "$adaptors/Gzx2StreamReader.cpp" \
  -o "$out/gzx2_stream_fuzzer"

note "fuzzing the GZX2 stream for $seconds s"
# New inputs go to out/fuzz/corpus; the checked-in seeds are only read.
"$out/gzx2_stream_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$out/" -print_final_stats=1 \
  "$out/corpus" "$STIMGATE_ROOT/fuzz/gzx2/seeds" 2>&1 | tail -n 60
