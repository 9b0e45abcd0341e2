/*
 * Builds the program's data module: one Connection with a folder lock, a Table and DataSource pair
 * for each of a set of tables, a free Query TC with its source, master-detail links from expense
 * and invoice-line tables to trips and invoices, and text lookup fields on the reports and tyre
 * tables. The constructor registers the object as the global instance only at its end, and the
 * destructor clears it only for that same object. Tables are only created here;
 * abrirTablasCompartidas opens the shared subset.
 */
#include "store/TDatos.h"

namespace {
// Null until a TDatos finishes its constructor, and again after that one is destroyed.
TDatos *g_instancia = nullptr;
}

TDatos *TDatos::instancia() {
    return g_instancia;
}

// Both the table and its source are parented to this object, so Qt frees them with it. The
// source's name is the table's with its first letter replaced by 'D', for example "TPortes"
// becomes "DPortes". source must point at storage the caller owns.
Table *TDatos::tabla(const QString &objectName, const QString &tableName, DataSource **source) {
    auto *t = new Table(db, tableName, this);
    t->setObjectName(objectName);
    *source = new DataSource(t, this);
    (*source)->setObjectName('D' + objectName.mid(1));
    return t;
}

TDatos::TDatos(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("Datos"));
    db = new Connection(QStringLiteral("VIVOZED"), this);
    db->setFolderLock(true);

    TPortes = tabla(QStringLiteral("TPortes"), QStringLiteral("portes.DB"), &DPortes);
    TReportes = tabla(QStringLiteral("TReportes"), QStringLiteral("reportes.DB"), &DReportes);
    TViajes = tabla(QStringLiteral("TViajes"), QStringLiteral("viaje.DB"), &DViajes);
    TGastosCombustible = tabla(QStringLiteral("TGastosCombustible"), QStringLiteral("gascombu.DB"),
                               &DGastosCombustible);
    TGastosViaje =
        tabla(QStringLiteral("TGastosViaje"), QStringLiteral("gasviaje.DB"), &DGastosViaje);
    TGastosAutopistas = tabla(QStringLiteral("TGastosAutopistas"), QStringLiteral("gasautop.DB"),
                              &DGastosAutopistas);
    // TAutopistas opens the same file as TGastosAutopistas, but with no master link, so it is not
    // tied to the current trip; TConceptos and TDetalles share detalle.DB in the same way.
    TAutopistas = tabla(QStringLiteral("TAutopistas"), QStringLiteral("gasautop.DB"), &DAutopistas);
    TConGasto = tabla(QStringLiteral("TConGasto"), QStringLiteral("ConGasto.db"), &DConGasto);
    TFacturas = tabla(QStringLiteral("TFacturas"), QStringLiteral("facturas.DB"), &DFacturas);
    TConceptos = tabla(QStringLiteral("TConceptos"), QStringLiteral("detalle.DB"), &DConceptos);
    TDetalles = tabla(QStringLiteral("TDetalles"), QStringLiteral("detalle.DB"), &DDetalles);
    TClientes = tabla(QStringLiteral("TClientes"), QStringLiteral("cliente.DB"), &DClientes);
    TLugar = tabla(QStringLiteral("TLugar"), QStringLiteral("Lugar.db"), &DLugar);
    TCamiones = tabla(QStringLiteral("TCamiones"), QStringLiteral("camiones.DB"), &DCamiones);
    TCamioneros = tabla(QStringLiteral("TCamioneros"), QStringLiteral("Camioner.DB"), &DCamioneros);
    TTaller = tabla(QStringLiteral("TTaller"), QStringLiteral("Taller.DB"), &DTaller);
    TSeguros = tabla(QStringLiteral("TSeguros"), QStringLiteral("Seguros.DB"), &DSeguros);
    TGastos = tabla(QStringLiteral("TGastos"), QStringLiteral("Gastos.DB"), &DGastos);
    TNeumaticos =
        tabla(QStringLiteral("TNeumaticos"), QStringLiteral("Neumaticos.db"), &DNeumaticos);
    TC = new Query(db, this);
    TC->setObjectName(QStringLiteral("TC"));
    DC = new DataSource(TC, this);
    DC->setObjectName(QStringLiteral("DC"));

    // Each detail table gets an index and is linked to its master through the named field: three
    // expense tables to TViajes by NumViaje, and TConceptos to TFacturas by NumFactura.
    TGastosCombustible->setIndexName(QStringLiteral("GasCombuNumViaje"));
    TGastosCombustible->setMasterSource(TViajes, QStringLiteral("NumViaje"));
    TGastosViaje->setIndexName(QStringLiteral("NumViaje"));
    TGastosViaje->setMasterSource(TViajes, QStringLiteral("NumViaje"));
    TGastosAutopistas->setIndexName(QStringLiteral("GasAutopNumViaje"));
    TGastosAutopistas->setMasterSource(TViajes, QStringLiteral("NumViaje"));
    TConceptos->setIndexName(QStringLiteral("NumeroFactura"));
    TConceptos->setMasterSource(TFacturas, QStringLiteral("NumFactura"));

    // Every lookup built here is a Text field of the given size; the arguments follow LookupDef's
    // order of name, key, table, lookup key and result.
    auto lookup = [](const char *name, const char *key, const char *table, const char *lookupKey,
                     const char *result, int size) {
        return LookupDef{QString::fromUtf8(name),
                         QString::fromUtf8(key),
                         QString::fromUtf8(table),
                         QString::fromUtf8(lookupKey),
                         QString::fromUtf8(result),
                         FieldType::Text,
                         size};
    };
    // Cliente shows the Apellidos found in cliente.DB by matching this record's Transportista
    // against Apellidos.
    TReportes->addLookupField(
        lookup("Cliente", "Transportista", "cliente.DB", "Apellidos", "Apellidos", 150));
    TReportes->addLookupField(
        lookup("Camion", "Matricula", "camiones.DB", "Matricula", "Matricula", 10));
    TReportes->addLookupField(lookup("LCarga", "Carga", "Lugar.db", "Lugar", "Lugar", 50));
    TReportes->addLookupField(lookup("LDescarga", "Descarga", "Lugar.db", "Lugar", "Lugar", 50));
    TNeumaticos->addLookupField(
        lookup("Descripción", "Matricula", "camiones.DB", "Matricula", "Descripcion", 150));

    // Registered only once everything above is built, so instancia never returns a half-built
    // module.
    g_instancia = this;
}

// Clears the global only if it still points here, so destroying an older module does not
// unregister a newer one.
TDatos::~TDatos() {
    if (g_instancia == this)
        g_instancia = nullptr;
}

// Lists 15 of the 19 tables; TGastosCombustible, TGastosViaje, TGastosAutopistas and TNeumaticos
// are left out, as is the query TC.
QList<Table *> TDatos::tablasCompartidas() const {
    return {TCamiones, TPortes, TReportes, TFacturas, TClientes, TConceptos,  TCamioneros, TTaller,
            TSeguros,  TLugar,  TDetalles, TViajes,   TGastos,   TAutopistas, TConGasto};
}

// Opens the listed tables in the order above; the tables left out stay closed until opened
// elsewhere.
void TDatos::abrirTablasCompartidas() {
    for (Table *t : tablasCompartidas())
        t->open();
}
