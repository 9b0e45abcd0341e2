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
# The expense file another program keeps, for "Carga externa de Gastos": rows of 2001 (the
# dialog's first period) for three trucks of the demo company and one plate it does not have.
cargas="$demo/CARGAS DE GASTOS/Gastos camiones.mdb"
if [ ! -f "$cargas" ]; then
  mkdir -p "$demo/CARGAS DE GASTOS"
  python3 - "$demo/Emp1/datos.db" > "$cargas.json" <<'PY'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
p = [r[0] for r in db.execute("SELECT Matricula FROM camiones ORDER BY Matricula LIMIT 3")]
p += ["0000XXX"] * (3 - len(p))
def fila(i, m, f, imp, **k):
    return dict(ID=i, Matricula=m, Fecha=f, Importe=imp, **k)
print(json.dumps({
    "GastosVarios": [fila(1, p[0], "2001-02-10", 150.25, Concepto="Multa"),
                     fila(2, p[1], "2001-05-03 17:45:00", 62.4, Concepto="Parking"),
                     fila(3, "9999ZZZ", "2001-07-20", 40, Concepto="Lavado")],
    "GastosTelefono": [fila(1, p[0], "2001-03-31", 48.9), fila(2, p[2], "2001-03-31", 51.3)],
    "GastosSeguridadSocial": [fila(1, p[1], "2001-01-31", 310.0)],
    "GastosTaller": [fila(1, p[0], "2001-04-12", 820.0, Tipo="Rotura", Taller="TALLERES SUR"),
                     fila(2, p[2], "2001-09-01", 215.5, Tipo="Mantenimiento",
                          Taller="TALLERES SUR")],
    "GastosImpuestos": [
        dict(ID=1, Matricula=p[0], ImporteITV=45.6, FechaITV="2001-06-15", ImporteSello=120,
             ImporteSeguro=600, ImporteSeguroTodoRiesgo=240, TipoSeguro="Todo riesgo",
             **{"Compañia": "MUTUA DEMO"}),
        dict(ID=2, Matricula=p[1], ImporteITV=45.6, ImporteSello=96, ImporteSeguro=480)],
}, ensure_ascii=False))
PY
  python3 tests/expenses/jet4.py "$cargas" "$cargas.json"
  rm -f "$cargas.json"
fi
# A company folder of the former program (Paradox tables) made from the demo company, for
# "Importar empresa antigua" in "Empresas" and for "Velmora --importar".
antigua="$demo/EMPRESA ANTIGUA"
if [ ! -d "$antigua" ]; then
  ./build/tests/velmora_escribir_antigua "$demo/Emp1" "$antigua"
fi
export VELMORA_HOME="$demo"
exec ./build/src/Velmora
