#!/usr/bin/env python3
"""Writes small Access (Jet 4) files: the five expense tables another program keeps for the
external load, with chosen rows.

    jet4.py OUT.mdb [CONTENIDO.json]

CONTENIDO maps a table name to its rows, each row a map of field to value (dates "yyyy-mm-dd" or
"yyyy-mm-dd hh:mm:ss", yes/no fields true or false, amounts as numbers). Two keys of a row
shape it on purpose: "_columnas" stores only that many columns in the row, as a row written
before the later columns were added; "_desbordada" stores the row as an overflow pointer to
another page. The key "_indices" maps a table to the names of columns it keeps an index on
(only the declaration, which is what tells a writer that the column is indexed). Without CONTENIDO
the file holds the five tables empty.
"""

import json
import struct
import sys
from datetime import datetime

PAGE = 4096

BOOL, INT, LONG, MONEY, DOUBLE, DATE, TEXT, OLE = 0x01, 0x03, 0x04, 0x05, 0x07, 0x08, 0x0A, 0x0B
FIXED_SIZE = {BOOL: 0, INT: 2, LONG: 4, MONEY: 8, DOUBLE: 8, DATE: 8}


def simple(name, extra):
    return [("ID", LONG, 4), ("Matricula", TEXT, 10), ("Fecha", DATE, 8), ("Importe", MONEY, 8)] + \
        extra + [("Cargado", BOOL, 1), ("FechaCarga", DATE, 8)]


STANDARD = [
    ("GastosVarios", simple("GastosVarios", [("Empresa", TEXT, 50), ("Concepto", TEXT, 80)])),
    ("GastosTelefono", simple("GastosTelefono", [("Concepto", TEXT, 80)])),
    ("GastosSeguridadSocial", simple("GastosSeguridadSocial", [("Concepto", TEXT, 80)])),
    ("GastosTaller", [("ID", LONG, 4), ("Matricula", TEXT, 10), ("Importe", MONEY, 8),
                      ("Fecha", DATE, 8), ("Tipo", TEXT, 13), ("Taller", TEXT, 80),
                      ("Cargado", BOOL, 1), ("FechaCarga", DATE, 8)]),
    ("GastosImpuestos", [("ID", LONG, 4), ("Matricula", TEXT, 10),
                         ("ImporteITV", MONEY, 8), ("FechaITV", DATE, 8),
                         ("CargadoITV", BOOL, 1), ("FechaCargaITV", DATE, 8),
                         ("ImporteSello", MONEY, 8), ("CargadoSELLO", BOOL, 1),
                         ("FechaCargaSELLO", DATE, 8),
                         ("ImporteSeguro", MONEY, 8), ("ImporteSeguroTodoRiesgo", MONEY, 8),
                         ("Compañia", TEXT, 50), ("TipoSeguro", TEXT, 30),
                         ("CargadoSeguro", BOOL, 1), ("FechaCargaSeguro", DATE, 8)]),
]

CATALOG = [("Id", LONG, 4), ("ParentId", LONG, 4), ("Name", TEXT, 128), ("Type", INT, 2),
           ("Flags", LONG, 4), ("LvProp", OLE, 0)]


def ucs2(text):
    return text.encode("utf-16-le")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def date_value(text):
    fmt = "%Y-%m-%d %H:%M:%S" if " " in text else "%Y-%m-%d"
    delta = datetime.strptime(text, fmt) - datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


class Table:
    def __init__(self, name, columns, indexed=(), system=False):
        self.name = name
        self.system = system
        self.columns = []
        fixed_offset = 0
        var_index = 0
        for num, (cname, ctype, size) in enumerate(columns):
            col = {"name": cname, "type": ctype, "num": num}
            if ctype in FIXED_SIZE:
                col["fixed"] = True
                col["size"] = FIXED_SIZE[ctype]
                col["offset"] = fixed_offset
                col["var"] = 0
                fixed_offset += col["size"]
            else:
                col["fixed"] = False
                col["size"] = size * 2 if ctype == TEXT else 0
                col["offset"] = 0
                col["var"] = var_index
                var_index += 1
            self.columns.append(col)
        self.num_var = var_index
        self.indexed = [c["num"] for c in self.columns if c["name"] in indexed]
        self.rows = []

    def encode(self, col, value):
        t = col["type"]
        if t == INT:
            return struct.pack("<h", int(value))
        if t == LONG:
            return struct.pack("<i", int(value))
        if t == MONEY:
            return struct.pack("<q", int(round(float(value) * 10000)))
        if t == DOUBLE:
            return struct.pack("<d", float(value))
        if t == DATE:
            return struct.pack("<d", date_value(value))
        if t == TEXT:
            return ucs2(str(value))
        raise ValueError("tipo sin escritura: %r" % t)

    def row_bytes(self, values, ncols=None):
        present = self.columns if ncols is None else [c for c in self.columns if c["num"] < ncols]
        n = len(present)
        out = bytearray(struct.pack("<H", n))
        mask = bytearray((n + 7) // 8)
        for c in present:
            v = values.get(c["name"])
            if c["type"] == BOOL:
                if v:
                    mask[c["num"] // 8] |= 1 << (c["num"] % 8)
                continue
            if not c["fixed"]:
                continue
            if v is None:
                out += bytes(c["size"])
            else:
                out += self.encode(c, v)
                mask[c["num"] // 8] |= 1 << (c["num"] % 8)
        if self.num_var == 0:
            return bytes(out + mask)
        offsets = []
        for c in sorted((c for c in present if not c["fixed"]), key=lambda c: c["var"]):
            offsets.append(len(out))
            v = values.get(c["name"])
            if v is not None:
                out += self.encode(c, v)
                mask[c["num"] // 8] |= 1 << (c["num"] % 8)
        out += struct.pack("<H", len(out))  # end of the data
        for off in reversed(offsets):
            out += struct.pack("<H", off)
        out += struct.pack("<H", len(offsets))
        return bytes(out + mask)


def data_page(tdef_page, rows):
    """rows: list of (bytes, flags)."""
    page = bytearray(PAGE)
    page[0], page[1] = 0x01, 0x01
    struct.pack_into("<I", page, 4, tdef_page)
    struct.pack_into("<H", page, 12, len(rows))
    end = PAGE
    for i, (data, flags) in enumerate(rows):
        start = end - len(data)
        page[start:end] = data
        struct.pack_into("<H", page, 14 + 2 * i, start | flags)
        end = start
    free = end - (14 + 2 * len(rows))
    if free < 0:
        raise ValueError("demasiadas filas para una página")
    struct.pack_into("<H", page, 2, free)
    return page


def usage_map(pages):
    bitmap = bytearray(64)
    for p in pages:
        bitmap[p // 8] |= 1 << (p % 8)
    return bytes([0]) + struct.pack("<I", 0) + bytes(bitmap)


def tdef_page(table, num_rows, used, free):
    cols = table.columns
    nreal = 1 if table.indexed else 0
    body = bytearray()
    body += struct.pack("<I", 0)  # unknown
    body += struct.pack("<I", num_rows)
    body += struct.pack("<I", num_rows + 1)  # next autonumber
    body += bytes([1, 0, 0, 0])
    body += struct.pack("<I", 0)
    body += bytes(8)
    body += bytes([0x53 if table.system else 0x4E])
    body += struct.pack("<HHH", len(cols), table.num_var, len(cols))
    body += struct.pack("<II", nreal, nreal)
    body += struct.pack("<II", used, free)
    for _ in range(nreal):
        body += struct.pack("<III", 0, num_rows, 0)
    for c in cols:
        flags = (0x01 if c["fixed"] else 0) | 0x02
        if c["name"] == "ID" and c["type"] == LONG and not table.system:
            flags |= 0x04
        misc = 0x409 if c["type"] == TEXT else 0
        body += bytes([c["type"]]) + struct.pack("<I", 0)
        body += struct.pack("<HHHHH", c["num"], c["var"], c["num"], misc, 0)
        body += bytes([flags, 0]) + struct.pack("<I", 0)
        body += struct.pack("<HH", c["offset"], c["size"] if c["type"] != BOOL else 1)
    for c in cols:
        name = ucs2(c["name"])
        body += struct.pack("<H", len(name)) + name
    for _ in range(nreal):
        body += struct.pack("<I", 0)
        slots = table.indexed[:10] + [0xFFFF] * (10 - len(table.indexed[:10]))
        for s in slots:
            body += struct.pack("<HB", s, 1 if s != 0xFFFF else 0)
        body += struct.pack("<II", used, 0) + bytes([0]) + bytes(9)
    for i in range(nreal):
        body += struct.pack("<III", 0, i, i) + bytes([0]) + struct.pack("<iI", -1, 0)
        body += bytes([0, 0, 0])
    for i in range(nreal):
        name = ucs2("Indice%d" % i)
        body += struct.pack("<H", len(name)) + name
    body += struct.pack("<H", 0xFFFF)
    page = bytearray(PAGE)
    page[0], page[1] = 0x02, 0x01
    header = struct.pack("<I", len(body) + 12)
    data = header + body
    if 8 + len(data) > PAGE:
        raise ValueError("definición de tabla demasiado larga")
    page[8:8 + len(data)] = data
    struct.pack_into("<H", page, 2, PAGE - 8 - len(data) - 8)
    return page


def header_page():
    page = bytearray(PAGE)
    page[0:4] = bytes([0, 1, 0, 0])
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 1)
    # The block after the version is stored enciphered; clear it is all zeros (no password,
    # no page cipher).
    page[0x18:0x18 + 128] = rc4(bytes([0xC7, 0xDA, 0x39, 0x6B]), bytes(128))
    return page


def write(path, tables):
    catalog = Table("MSysObjects", CATALOG, system=True)
    pages = {0: header_page()}
    maps = []  # usage map rows on page 1
    next_page = 4
    layout = []
    for t in tables:
        tdef = next_page
        next_page += 1
        groups = [[]]
        overflow_rows = []
        size = 14
        for values in t.rows:
            raw = t.row_bytes(values, values.get("_columnas"))
            if values.get("_desbordada"):
                overflow_rows.append(raw)
                raw = None
                need = 4 + 2
            else:
                need = len(raw) + 2
            if size + need > PAGE:
                groups.append([])
                size = 14
            groups[-1].append(raw)
            size += need
        data_pages = list(range(next_page, next_page + len(groups)))
        next_page += len(groups)
        over_page = None
        if overflow_rows:
            over_page = next_page
            next_page += 1
        layout.append((t, tdef, groups, data_pages, overflow_rows, over_page))
        catalog.rows.append({"Id": tdef, "ParentId": 0x0F000001, "Name": t.name, "Type": 1,
                             "Flags": 0})
    map_rows = []

    def add_map(pages_used):
        map_rows.append(usage_map(pages_used))
        used = (1 << 8) | (len(map_rows) - 1)
        map_rows.append(usage_map([]))
        free = (1 << 8) | (len(map_rows) - 1)
        return used, free

    used, free = add_map([3])
    pages[2] = tdef_page(catalog, len(catalog.rows), used, free)
    pages[3] = data_page(2, [(catalog.row_bytes(r), 0) for r in catalog.rows])
    for t, tdef, groups, data_pages, overflow_rows, over_page in layout:
        owned = data_pages + ([over_page] if over_page is not None else [])
        used, free = add_map(owned)
        pages[tdef] = tdef_page(t, len(t.rows), used, free)
        k = 0
        for pno, group in zip(data_pages, groups):
            rows = []
            for raw in group:
                if raw is None:
                    pointer = struct.pack("<I", (over_page << 8) | k)
                    rows.append((pointer, 0x4000))
                    k += 1
                else:
                    rows.append((raw, 0))
            pages[pno] = data_page(tdef, rows)
        if over_page is not None:
            pages[over_page] = data_page(tdef, [(raw, 0) for raw in overflow_rows])
    pages[1] = data_page(0, [(m, 0) for m in map_rows])
    with open(path, "wb") as f:
        for p in range(next_page):
            f.write(bytes(pages.get(p, bytes(PAGE))))


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    contenido = {}
    if len(argv) > 2:
        with open(argv[2], encoding="utf-8") as f:
            contenido = json.load(f)
    indices = contenido.get("_indices", {})
    tables = []
    for name, columns in STANDARD:
        t = Table(name, columns, indices.get(name, ()))
        t.rows = contenido.get(name, [])
        tables.append(t)
    write(argv[1], tables)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
