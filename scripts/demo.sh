#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo program folder (build/demo) the first
# time, and starts the program on it.
#
#   bash scripts/demo.sh                  the demo company, generated once in build/demo
#   bash scripts/demo.sh --vacia [FOLDER]  an empty program folder (build/vacia by default),
#                                         where the first company is made in "Empresas"
set -euo pipefail
cd "$(dirname "$0")/.."
vacia=""
if [ "${1:-}" = "--vacia" ]; then
  vacia="${2:-$PWD/build/vacia}"
elif [ $# -gt 0 ]; then
  echo "uso: bash scripts/demo.sh [--vacia [carpeta]]" >&2
  exit 2
fi
bash scripts/build.sh
if [ -n "$vacia" ]; then
  # Nothing is put there: the program itself makes the template, the registry and TEMP.
  mkdir -p "$vacia"
  export VELMORA_HOME="$(cd "$vacia" && pwd)"
  exec ./build/src/Velmora
fi
demo="$PWD/build/demo"
if [ ! -f "$demo/empresas.db" ]; then
  ./build/bench/velmora_generador --demo "$demo"
fi
export VELMORA_HOME="$demo"
exec ./build/src/Velmora
