#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each of them for a while over its seed corpus.
#   bash tests/fuzz/correr.sh CARPETA SEGUNDOS [fuzz_filtro fuzz_ini ...]
# CARPETA holds the build, the inputs each run found (CARPETA/corpus/<nombre>) and what failed
# (CARPETA/fallos). Any crash, leak, sanitizer report or input slower than 10 s fails the run.
set -euo pipefail
fuentes="$(cd "$(dirname "$0")" && pwd)"
carpeta="$1"
segundos="$2"
shift 2
objetivos=("$@")
if [ ${#objetivos[@]} -eq 0 ]; then
  objetivos=(fuzz_filtro fuzz_ini fuzz_logcopia fuzz_fechas fuzz_numeros fuzz_mdb)
fi

compilador="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$compilador" ]; then
  echo "ERROR: no está clang++ (paquetes clang y libclang-rt-14-dev, scripts/install-deps.sh)." >&2
  exit 1
fi

mkdir -p "$carpeta"
cmake -S "$fuentes" -B "$carpeta/compilacion" -DCMAKE_CXX_COMPILER="$compilador" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$carpeta/compilacion" -j"$(nproc)" --target "${objetivos[@]}" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$carpeta/fallos"
estado=0
for o in "${objetivos[@]}"; do
  nombre="${o#fuzz_}"
  mkdir -p "$carpeta/corpus/$nombre"
  registro="$carpeta/$o.log"
  # The first corpus folder takes what the run finds; the seeds are only read.
  if "$carpeta/compilacion/$o" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$carpeta/fallos/$o-" -print_final_stats=1 \
    "$carpeta/corpus/$nombre" "$fuentes/corpus/$nombre" >"$registro" 2>&1; then
    echo "$o: $(grep -E '^stat::number_of_executed_units' "$registro" | awk '{print $2}') ejecuciones en ${segundos} s, sin fallos"
  else
    echo "ERROR: $o ha fallado; ver $registro y $carpeta/fallos" >&2
    tail -40 "$registro" >&2
    estado=1
  fi
done
exit $estado
