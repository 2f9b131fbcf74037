#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/) with clang, ASan and UBSan in their own
# tree, build-fuzz/, seeds them from the template firm's tables and formulas
# and runs each for a while. A crash, a leak, undefined behaviour or an input
# slower than the per-input timeout fails the script and leaves the input in
# build-fuzz/findings/.
#
#   bash scripts/fuzz.sh [seconds per target (25)] [target ...]
#
# The corpus grows in build-fuzz/corpus/<target>/ from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-25}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_expr fuzz_dbf)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKB_BUILD_FUZZ=ON -DKB_BUILD_TESTS=OFF -DKB_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${TARGETS[@]}"

# The template firm's tables, from the normal build (scripts/setup.sh).
TEMPLATE=build/Empty
if [ ! -f "$TEMPLATE/ZDATA.DBC" ]; then
  echo "fuzz.sh: no template firm in $TEMPLATE: build the normal tree first (bash scripts/setup.sh)" >&2
  exit 1
fi

SEEDS=build-fuzz/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS/fuzz_expr" "$SEEDS/fuzz_dbf" build-fuzz/findings
PYTHONHASHSEED=0 python3 - "$TEMPLATE" "$SEEDS" <<'PY'
import csv, glob, os, struct, sys
template, seeds = sys.argv[1], sys.argv[2]
# Formulas: the kinds' and the field descriptors' columns of the template's sources.
columns = {"zrAtrib", "zrExFish", "zrZaPrk", "ziObj", "ziIn", "Formula"}
texts = set()
for path in glob.glob("Empty/**/*.csv", recursive=True):
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            for name, value in row.items():
                if name in columns and value and value.strip():
                    texts.add(value)
for i, text in enumerate(sorted(texts)):
    with open(os.path.join(seeds, "fuzz_expr", "%04d" % i), "w", encoding="utf-8") as f:
        f.write(text)
# Tables: the length of the table, the table, then its memo file when it has one.
tables = sorted(glob.glob(os.path.join(template, "*.DBF")) + glob.glob(os.path.join(template, "*.DBC"))
                + glob.glob(os.path.join(template, "NewData", "*.DBF")))
for i, path in enumerate(tables):
    data = open(path, "rb").read()
    stem = os.path.splitext(path)[0]
    memo = b""
    for ext in (".FPT", ".DCT", ".DBT"):
        if os.path.exists(stem + ext):
            memo = open(stem + ext, "rb").read()
    with open(os.path.join(seeds, "fuzz_dbf", "%04d" % i), "wb") as f:
        f.write(struct.pack("<I", len(data)) + data + memo)
PY

mkdir -p build-fuzz/logs
for target in "${TARGETS[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  extra=()
  # Inputs that once found a fault are run again first, with the seeds.
  found=()
  [ -d "tests/fuzz/found/$target" ] && found=("tests/fuzz/found/$target")
  [ -f "tests/fuzz/$target.dict" ] && extra+=(-dict="tests/fuzz/$target.dict")
  case $target in
    fuzz_dbf) extra+=(-max_len=131072) ;;
    *) extra+=(-max_len=4096) ;;
  esac
  # FUZZ_SEED and FUZZ_RUNS make a run repeatable (CI): the same seed, the
  # same inputs and at most that many runs.
  [ -n "${FUZZ_SEED:-}" ] && extra+=(-seed="$FUZZ_SEED")
  [ -n "${FUZZ_RUNS:-}" ] && extra+=(-runs="$FUZZ_RUNS")
  log=build-fuzz/logs/$target.log
  echo "== $target: ${SECONDS_EACH} s (log: $log)"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/tests/fuzz/$target" "$corpus" "$SEEDS/$target" "${found[@]}" "${extra[@]}" \
      -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 120 "$log"
    echo "$target found a fault: the input is in build-fuzz/findings/"
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
done
