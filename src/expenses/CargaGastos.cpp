/*
 * Loads expense records from an Access load file into the company database, one kind of expense
 * (Clase) at a time, each kind described by an entry of the Definicion list. precarga only reads
 * the source and reports, per marked kind, how many rows a load would take and their sum. cargar
 * writes every marked kind in one transaction and counts new, overwritten and untouched
 * duplicates. Only after that commit does it copy the source file and set the loaded flag and date
 * on the rows it took. Duplicates are found by each kind's key on IDCarga and related fields, and
 * are overwritten only when reloading.
 */
#include "expenses/CargaGastos.h"

#include "common/Formato.h"
#include "expenses/FicheroAccess.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <optional>

namespace CargaGastos {

namespace {

using FicheroAccess::Fila;

// Line separator used in every report and warning text built here.
const QString kSalto = QStringLiteral("\r");

// Everything that tells one kind from another.
struct Definicion {
    Clase clase;
    QString tabla;
    QString importe;    // the amount field (insurance: the first of its two)
    QString marca;      // the loaded flag
    QString fechaMarca; // the load date
    bool porFecha;      // selected by the expense date
    QString tipoGasto;  // the expense type written (Taller: by the source's own type)
    QString tituloPrecarga;
    QString tituloInforme;
    QString progreso; // "Importando carga de " + this
    QString aviso;    // the kind as the plate warning names it
};

// An entry is picked by the integer value of the kind, so the list's order has to follow Clase's
// numbering. ITV, Sello and Seguros share the GastosImpuestos table and differ only in their
// amount, flag and date fields.
const Definicion &definicion(Clase c) {
    static const QList<Definicion> defs = {
        {Clase::Varios, "GastosVarios", "Importe", "Cargado", "FechaCarga", true, "Gastos varios",
         " **GASTOS VARIOS:", " ** GASTOS VARIOS: ", "Gastos Varios", "Gastos varios"},
        {Clase::Telefono, "GastosTelefono", "Importe", "Cargado", "FechaCarga", true, "Telefono",
         " **GASTOS TELÉFONO:", " ** GASTOS TELÉFONO: ", "Gastos Teléfono", "Gastos Teléfono"},
        {Clase::Taller, "GastosTaller", "Importe", "Cargado", "FechaCarga", true, QString(),
         " **GASTOS TALLER:", " ** GASTOS TALLER: ", "Gastos Taller", "Gastos Taller"},
        {Clase::SeguridadSocial, "GastosSeguridadSocial", "Importe", "Cargado", "FechaCarga", true,
         "Seguridad Social", " **GASTOS SEGURIDAD SOCIAL:", " ** GASTOS SEGURIDAD SOCIAL: ",
         "Gastos Seguridad Social", "Gastos Seguridad Social"},
        {Clase::Itv, "GastosImpuestos", "ImporteITV", "CargadoITV", "FechaCargaITV", false,
         "Gastos varios", " **GASTOS ITV:", " ** GASTOS ITV: ", "Gastos ITV", "Gastos ITV"},
        {Clase::Sello, "GastosImpuestos", "ImporteSello", "CargadoSELLO", "FechaCargaSELLO", false,
         "Impuestos", " **GASTOS SELLO:", " ** GASTOS SELLO: ", "Gastos SELLO", "Gastos SELLO"},
        {Clase::Seguros, "GastosImpuestos", "ImporteSeguro", "CargadoSeguro", "FechaCargaSeguro",
         false, QString(), " **GASTOS SEGUROS:", " ** GASTOS SEGUROS: ", "Gastos SEGUROS",
         "Gastos SEGUROS"},
    };
    return defs[int(c)];
}

// The second insurance amount; Seguros adds it to its own amount field.
const QString kTodoRiesgo = QStringLiteral("ImporteSeguroTodoRiesgo");

// Keeps the marked kinds in the order of `orden`, each once even when it is repeated in
// `marcadas`; a kind not in `orden` is dropped. precarga and cargar pass different orders, so
// Taller comes third in the preview and last in the load.
QList<Clase> enOrden(const QList<Clase> &marcadas, const QList<Clase> &orden) {
    QList<Clase> r;
    for (Clase c : orden)
        if (marcadas.contains(c))
            r << c;
    return r;
}

// The date condition keeps both days whole, whatever time of day the source holds.
bool enPeriodo(const Fila &f, const Opciones &o) {
    // A missing or invalid date is never in the period; both bounds are inclusive.
    const QDate d = f.fecha(QStringLiteral("Fecha"));
    return d.isValid() && d >= o.desde && d <= o.hasta;
}

bool pendiente(const Fila &f, const Definicion &d, const Opciones &o) {
    // With recargar every row is pending, whatever its loaded flag.
    return o.recargar || !f.marcado(d.marca);
}

// The rows the first count of the pre-load counts: the period (for the dated kinds) and, unless
// reloading, not yet loaded.
bool enRecuento(const Fila &f, const Definicion &d, const Opciones &o) {
    // Every row that seleccionada takes also passes here, so the selected count never exceeds this
    // one.
    return (!d.porFecha || enPeriodo(f, o)) && pendiente(f, d, o);
}

// The rows a load takes.
bool seleccionada(const Fila &f, const Definicion &d, const Opciones &o) {
    // A row without a plate, or one already loaded when not reloading, is never taken. Seguros
    // needs only one of its two amounts and ignores dates; the other kinds need their amount and,
    // when dated, a date inside the period.
    if (f.texto(QStringLiteral("Matricula")).isEmpty() || !pendiente(f, d, o))
        return false;
    if (d.clase == Clase::Seguros)
        return !f.vacio(d.importe) || !f.vacio(kTodoRiesgo);
    if (f.vacio(d.importe))
        return false;
    return !d.porFecha || enPeriodo(f, o);
}

// An empty part of the insurance counts 0.
double importe(const Fila &f, const Definicion &d) {
    // Example: an ImporteSeguro of 600 and an ImporteSeguroTodoRiesgo of 120 give 720.
    if (d.clase == Clase::Seguros)
        return f.numero(d.importe) + f.numero(kTodoRiesgo);
    return f.numero(d.importe);
}

// Any source type other than these two gives an empty type, which the Taller load writes as NULL.
QString tipoTaller(const QString &origen) {
    if (origen == QLatin1String("Rotura"))
        return QStringLiteral("Taller (Roturas)");
    if (origen == QLatin1String("Mantenimiento"))
        return QStringLiteral("Taller (Mantenimiento)");
    return QString();
}

bool existeCamion(Connection &db, const QString &matricula) {
    Statement &st = db.cached(QStringLiteral("SELECT 1 FROM camiones WHERE Matricula = ?"));
    st.bind(1, matricula);
    const bool hay = st.step();
    st.reset();
    return hay;
}

// The first column of the first matching row, or no value when nothing matches.
std::optional<qint64> buscar(Connection &db, const QString &sql, const QVariantList &valores) {
    Statement &st = db.cached(sql);
    st.bindAll(valores);
    std::optional<qint64> r;
    if (st.step())
        r = st.columnInt64(0);
    st.reset();
    return r;
}

void ejecutar(Connection &db, const QString &sql, const QVariantList &valores) {
    Statement &st = db.cached(sql);
    st.bindAll(valores);
    st.exec();
    st.reset();
}

QVariant nulo() {
    return QVariant();
}

// Writes one target record by its duplicate key; true when it was inserted or overwritten.
enum class Escrito { Nuevo, Recargado, NoRecargado };

// `clave` is an SQL condition whose placeholders are filled from `valoresClave`. With no match the
// six `campos` are inserted. With a match and no reload nothing is written. With a reload, the
// matched record's plate, total, date and type are overwritten and its IDCarga and TipoCarga are
// kept.
Escrito escribirGasto(Connection &db, const Opciones &o, const QString &clave,
                      const QVariantList &valoresClave, const QVariantList &campos) {
    // campos: Matricula, ImporteTotal, Fecha, Tipo, IDCarga, TipoCarga
    const auto numero = buscar(
        db, QStringLiteral("SELECT Numero FROM Gastos WHERE ") + clave + QStringLiteral(" LIMIT 1"),
        valoresClave);
    if (!numero) {
        ejecutar(
            db,
            QStringLiteral("INSERT INTO Gastos (Matricula, ImporteTotal, Fecha, Tipo, IDCarga, "
                           "TipoCarga) VALUES (?, ?, ?, ?, ?, ?)"),
            campos);
        return Escrito::Nuevo;
    }
    if (!o.recargar)
        return Escrito::NoRecargado;
    ejecutar(
        db,
        QStringLiteral("UPDATE Gastos SET Matricula = ?, ImporteTotal = ?, Fecha = ?, Tipo = ? "
                       "WHERE Numero = ?"),
        {campos[0], campos[1], campos[2], campos[3], *numero});
    return Escrito::Recargado;
}

Escrito escribirSeguro(Connection &db, const Opciones &o, const Fila &f, qint64 id,
                       const QString &matricula, QDate pago, double importe) {
    // Keyed by load ID, the 'SEGURO' kind, plate and payment date, so each of the twelve monthly
    // records of a row has its own key.
    const auto registro = buscar(db,
                                 QStringLiteral("SELECT NumRegistro FROM Seguros WHERE IDCarga = ? "
                                                "AND TipoCarga = 'SEGURO' AND Matricula = ? AND "
                                                "FechaPago = ? LIMIT 1"),
                                 {id, matricula, pago});
    if (registro && !o.recargar)
        return Escrito::NoRecargado;
    // The company, expiry and type only when the source holds them; texts cut to their fields.
    QStringList nombres{QStringLiteral("Matricula"), QStringLiteral("Importe"),
                        QStringLiteral("FechaPago")};
    QVariantList valores{matricula, importe, pago};
    // On reload, a column the source leaves empty is absent from the SET list, so the record keeps
    // its stored value.
    if (!f.vacio(QStringLiteral("Compañia"))) {
        nombres << QStringLiteral("\"Compañia\"");
        valores << f.texto(QStringLiteral("Compañia")).left(25);
    }
    if (!f.vacio(QStringLiteral("FechaITV"))) {
        nombres << QStringLiteral("Vencimiento");
        valores << f.fecha(QStringLiteral("FechaITV"));
    }
    if (!f.vacio(QStringLiteral("TipoSeguro"))) {
        nombres << QStringLiteral("Tipo");
        valores << f.texto(QStringLiteral("TipoSeguro")).left(25);
    }
    nombres << QStringLiteral("TipoCarga") << QStringLiteral("IDCarga");
    valores << QStringLiteral("SEGURO") << id;
    if (!registro) {
        QStringList marcas;
        // One placeholder for each column gathered above.
        for (int i = 0; i < nombres.size(); ++i)
            marcas << QStringLiteral("?");
        ejecutar(db,
                 QStringLiteral("INSERT INTO Seguros (%1) VALUES (%2)")
                     .arg(nombres.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                 valores);
        return Escrito::Nuevo;
    }
    QStringList asignaciones;
    for (const QString &n : nombres)
        asignaciones << n + QStringLiteral(" = ?");
    // Bound last, for the WHERE placeholder that follows the SET values.
    valores << *registro;
    ejecutar(db,
             QStringLiteral("UPDATE Seguros SET %1 WHERE NumRegistro = ?")
                 .arg(asignaciones.join(QStringLiteral(", "))),
             valores);
    return Escrito::Recargado;
}

void contar(Cuenta &c, Escrito e) {
    if (e == Escrito::Nuevo)
        ++c.nuevos;
    else if (e == Escrito::Recargado)
        ++c.recargados;
    else
        ++c.noRecargados;
}

// A source row to flag after the commit: its table, ID, flag field and load date field.
struct Marca {
    QString tabla;
    qint64 id;
    QString campo;
    QString fecha;
};

// One kind of a definitive load: its target records written, the marks it asks for added.
Cuenta cargarClase(Connection &db, const Opciones &o, const Definicion &d, const Seguimiento &s,
                   QList<Marca> &marcas) {
    // The whole table is read and filtered first, so the phase callback gets the number of rows
    // before the progress steps start.
    QList<Fila> filas;
    for (const Fila &f : FicheroAccess::leerTabla(o.ruta, d.tabla))
        if (seleccionada(f, d, o))
            filas << f;
    const QString prefijo = QStringLiteral("Importando carga de ") + d.progreso;
    if (s.fase)
        s.fase(prefijo + QStringLiteral("..."), int(filas.size()));
    Cuenta cuenta;
    int n = 0;
    for (const Fila &f : filas) {
        ++n;
        if (s.paso)
            s.paso(prefijo + QStringLiteral(": ") + QString::number(n), n);
        const QString matricula = f.texto(QStringLiteral("Matricula"));
        // A missing or non-numeric ID gives 0.
        const qint64 id = f.valor(QStringLiteral("ID")).toLongLong();
        // Sello and Seguros spread the yearly amount over the twelve months of o.ejercicio, each
        // dated the first of its month: an ImporteSello of 1200 gives twelve records of 100.
        const bool mensual = d.clase == Clase::Sello || d.clase == Clase::Seguros;
        // A row whose plate has no truck still adds its 1 or 12 records to total but to no other
        // count, so total can exceed the sum of the other three; the row is neither written nor
        // marked.
        if (!existeCamion(db, matricula)) {
            cuenta.total += mensual ? 12 : 1;
            if (s.aviso)
                s.aviso(QStringLiteral("La matrícula de la carga actual de ") + d.aviso +
                        QStringLiteral(": \r\r     ") + matricula +
                        QStringLiteral("\r\r NO existe en Velmora. Este gasto no se cargará."));
            continue;
        }
        bool marcar = false;
        if (mensual) {
            for (int mes = 1; mes <= 12; ++mes) {
                const QDate dia(o.ejercicio, mes, 1);
                ++cuenta.total;
                Escrito e;
                if (d.clase == Clase::Sello) {
                    e = escribirGasto(db, o,
                                      QStringLiteral("IDCarga = ? AND TipoCarga = 'SELLO' AND "
                                                     "Matricula = ? AND Fecha = ?"),
                                      {id, matricula, dia},
                                      {matricula, f.numero(d.importe) / 12, dia, d.tipoGasto, id,
                                       QStringLiteral("SELLO")});
                } else {
                    e = escribirSeguro(db, o, f, id, matricula, dia,
                                       f.numero(d.importe) / 12 + f.numero(kTodoRiesgo) / 12);
                }
                contar(cuenta, e);
            }
            // Monthly kinds mark their row even when all twelve months were left as duplicates.
            marcar = true;
        } else {
            ++cuenta.total;
            QDate fecha = f.fecha(d.clase == Clase::Itv ? QStringLiteral("FechaITV")
                                                        : QStringLiteral("Fecha"));
            // An ITV row with no ITV date is dated o.hoy.
            if (d.clase == Clase::Itv && !fecha.isValid())
                fecha = o.hoy;
            Escrito e;
            if (d.clase == Clase::Itv) {
                // ITV's key is only the ID and its load kind, so a reload overwrites the date and
                // amount of the existing record.
                e = escribirGasto(db, o, QStringLiteral("IDCarga = ? AND TipoCarga = 'ITV'"), {id},
                                  {matricula, f.numero(d.importe), fecha, d.tipoGasto, id,
                                   QStringLiteral("ITV")});
            } else {
                // A kind finds only its own records: a record an ITV row left (of type "Gastos
                // varios" as well) carries its load kind and is no duplicate of a
                // miscellaneous expense with the same number.
                const QString tipo = d.clase == Clase::Taller
                                         ? tipoTaller(f.texto(QStringLiteral("Tipo")))
                                         : d.tipoGasto;
                const QString sinClase =
                    QStringLiteral(" AND (TipoCarga IS NULL OR TipoCarga = '')");
                // An empty type is matched with IS NULL, since comparing NULL with = finds no row.
                if (tipo.isEmpty())
                    e = escribirGasto(
                        db, o, QStringLiteral("IDCarga = ? AND Tipo IS NULL") + sinClase, {id},
                        {matricula, f.numero(d.importe), fecha, nulo(), id, nulo()});
                else
                    e = escribirGasto(db, o, QStringLiteral("IDCarga = ? AND Tipo = ?") + sinClase,
                                      {id, tipo},
                                      {matricula, f.numero(d.importe), fecha, tipo, id, nulo()});
            }
            contar(cuenta, e);
            // The other kinds mark their row only when a record was inserted or overwritten.
            marcar = e != Escrito::NoRecargado;
        }
        if (marcar)
            marcas << Marca{d.tabla, id, d.marca, d.fechaMarca};
    }
    return cuenta;
}

// The four counts are the ones cargarClase returns: total, new, overwritten and untouched
// duplicates.
QString seccionInforme(const Definicion &d, const Cuenta &c) {
    return d.tituloInforme + kSalto + QStringLiteral("   · Total registros de la carga externa: ") +
           QString::number(c.total) + kSalto + QStringLiteral("   · Total nuevos cargados: ") +
           QString::number(c.nuevos) + kSalto +
           QStringLiteral("   · Total duplicados recargados: ") + QString::number(c.recargados) +
           kSalto + QStringLiteral("   · Total duplicados no recargados: ") +
           QString::number(c.noRecargados);
}

} // namespace

QString rutaPredeterminada(const QString &carpetaPrograma) {
    // The default load file sits in a folder under the program folder.
    return QDir(carpetaPrograma).filePath(QStringLiteral("CARGAS DE GASTOS/Gastos camiones.mdb"));
}

QString precarga(const Opciones &o) {
    QString texto =
        QStringLiteral("La carga seleccionada tiene los siguientes datos:") + kSalto + kSalto;
    bool primera = true;
    const QList<Clase> orden{Clase::Varios, Clase::Telefono, Clase::Taller, Clase::SeguridadSocial,
                             Clase::Itv,    Clase::Sello,    Clase::Seguros};
    // Each table is read once per call: ITV, Sello and Seguros share GastosImpuestos, so it is
    // read for the first of them and reused.
    QHash<QString, QList<Fila>> leidas;
    for (Clase c : enOrden(o.clases, orden)) {
        const Definicion &d = definicion(c);
        if (!leidas.contains(d.tabla))
            leidas.insert(d.tabla, FicheroAccess::leerTabla(o.ruta, d.tabla));
        int todos = 0, elegidos = 0;
        double suma = 0;
        for (const Fila &f : leidas.value(d.tabla)) {
            if (enRecuento(f, d, o))
                ++todos;
            // The sum covers only the selected rows, through importe, so Seguros adds both of its
            // amounts.
            if (seleccionada(f, d, o)) {
                ++elegidos;
                suma += importe(f, d);
            }
        }
        // Two separators go before each section. They are left out only when the first section is
        // Varios, so any other first section starts after an extra blank line.
        if (!(primera && c == Clase::Varios))
            texto += kSalto + kSalto;
        primera = false;
        texto += d.tituloPrecarga + kSalto + QStringLiteral("   · Número gastos: ") +
                 QString::number(elegidos) + QStringLiteral(" de ") + QString::number(todos) +
                 kSalto + QStringLiteral("   · Importe total: ") +
                 Formato::formatFloat(Formato::kMoneda, suma);
    }
    return texto;
}

Resultado cargar(Connection &db, const Opciones &o, const Seguimiento &s) {
    // A year that yields no valid 1 January, or an invalid bound, stops the load before anything
    // is read.
    if (!QDate(o.ejercicio, 1, 1).isValid() || !o.desde.isValid() || !o.hasta.isValid())
        throw StoreError(StoreError::InvalidValue,
                         QStringLiteral("Las fechas o el ejercicio de la carga no son válidos."));
    // Checked before anything is written; the source file is written to later, when rows are
    // marked.
    if (FicheroAccess::enUso(o.ruta))
        throw StoreError(StoreError::Database,
                         QStringLiteral("El fichero %1 está abierto en otro programa. Ciérrelo y "
                                        "vuelva a intentarlo.")
                             .arg(QDir::toNativeSeparators(o.ruta)));
    Resultado r;
    r.informe = QStringLiteral("La carga ha finalizado correctamente:") + kSalto;
    const QList<Clase> orden{Clase::Varios, Clase::Telefono, Clase::SeguridadSocial, Clase::Itv,
                             Clase::Sello,  Clase::Seguros,  Clase::Taller};
    QList<Marca> marcas;
    if (s.fase)
        s.fase(QStringLiteral("Importando carga de Gastos..."), 0);
    {
        const QString inicio = r.informe;
        // All marked kinds are written in one transaction, and the source is read again inside the
        // body, so each pass works from the file's rows afresh.
        Transaction::run(db, [&] {
            // Run again after a conflict: the counts and marks start afresh.
            r.cuentas.clear();
            r.informe = inicio;
            marcas.clear();
            for (Clase c : enOrden(o.clases, orden)) {
                const Definicion &d = definicion(c);
                const Cuenta cuenta = cargarClase(db, o, d, s, marcas);
                r.cuentas << qMakePair(c, cuenta);
                // Varios, when marked, is always first in the load order, so this puts one kSalto
                // between sections; without Varios the first section gets a second one after the
                // heading's.
                if (c != Clase::Varios)
                    r.informe += kSalto;
                r.informe += seccionInforme(d, cuenta);
            }
        });

        // Reached only after the transaction returned, so the database already holds the loads;
        // copying and marking are skipped when no row asked for a mark.
        if (!marcas.isEmpty()) {
            const QFileInfo fi(o.ruta);
            // The copy sits beside the source, so "Gastos camiones.mdb" gives "Gastos camiones
            // (antes de la carga).mdb"; an earlier copy of that name is removed first.
            r.copia = fi.dir().filePath(fi.completeBaseName() +
                                        QStringLiteral(" (antes de la carga).") + fi.suffix());
            QFile::remove(r.copia);
            if (!QFile::copy(o.ruta, r.copia))
                throw StoreError(StoreError::Database,
                                 QStringLiteral("Los gastos se han cargado, pero no se ha podido "
                                                "copiar el fichero %1 antes de marcarlos: no se "
                                                "ha marcado ninguno.")
                                     .arg(QDir::toNativeSeparators(o.ruta)));
            // A failure partway through may leave some rows marked and others not. The error is
            // rethrown with its kind and a prefix saying that the expenses were loaded.
            try {
                for (const Marca &m : marcas)
                    FicheroAccess::marcarFila(o.ruta, m.tabla, QStringLiteral("ID"), m.id, m.campo,
                                              m.fecha, o.hoy);
            } catch (const StoreError &e) {
                throw StoreError(e.kind(), QStringLiteral("Los gastos se han cargado en la "
                                                          "empresa, pero no se han podido marcar "
                                                          "todos en el fichero de la carga:\r\r") +
                                               e.message());
            }
        }
    }
    return r;
}

} // namespace CargaGastos
