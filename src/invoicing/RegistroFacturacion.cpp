/*
 * Keeps a chained register of issued and cancelled invoices in RegistroFacturas, with its settings
 * and the corrective-invoice links in their own tables. Each record's fingerprint is the uppercase
 * hex SHA-256 of a text built from its fields and the previous record's fingerprint. For that
 * reason `anadir` reads the last record before inserting, and `comprobar` walks the records in
 * number order and recomputes both links. `emitir` and `anular` check the invoice's state through
 * `estado`, and `emitir` also through `motivoNoEmitible`. Each of them writes inside a
 * transaction. The file readers open a different database, either through a separate connection or
 * immutably with SQLite itself.
 */
#include "invoicing/RegistroFacturacion.h"

#include "common/Formato.h"
#include "invoicing/CalculoFactura.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>
#include <cmath>
#include <functional>
#include <sqlite3.h>

namespace {

// leerRegistro reads these columns by index, so their order matters. Callers append ORDER BY or
// WHERE to this text.
const QString kSelectRegistro = QStringLiteral(
    "SELECT NumRegistro, TipoRegistro, IDEmisorFactura, NumSerieFactura, "
    "FechaExpedicionFactura, TipoFactura, TipoRectificativa, FacturaRectificada, CuotaTotal, "
    "ImporteTotal, HuellaAnterior, FechaHoraHusoGenRegistro, Huella FROM RegistroFacturas");

// NULL reads as an empty string, which is the same form that nulo turns back into NULL on writing.
QString texto(const Statement &st, int i) {
    return st.columnIsNull(i) ? QString() : st.column(i).toString();
}

RegistroFiscal leerRegistro(const Statement &st) {
    RegistroFiscal r;
    r.numero = st.columnInt64(0);
    r.tipoRegistro = texto(st, 1);
    r.idEmisor = texto(st, 2);
    r.numSerie = texto(st, 3);
    r.fechaExpedicion = texto(st, 4);
    r.tipoFactura = texto(st, 5);
    r.tipoRectificativa = texto(st, 6);
    r.facturaRectificada = texto(st, 7);
    r.cuotaTotal = texto(st, 8);
    r.importeTotal = texto(st, 9);
    r.huellaAnterior = texto(st, 10);
    r.fechaHora = texto(st, 11);
    r.huella = texto(st, 12);
    return r;
}

// Empty strings are stored as NULL, the inverse of texto. A record read back therefore has the
// same empty fields that went into its fingerprint.
QVariant nulo(const QString &s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

StoreError rechazo(const QString &motivo) {
    return StoreError(StoreError::InvalidValue, motivo);
}

// Takes the first ten characters as a yyyy-MM-dd date, which drops any time part, and rewrites the
// date day first. An unreadable date gives an empty string.
QString fechaExpedicion(const QVariant &iso) {
    const QDate d = QDate::fromString(iso.toString().left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

bool tablaExiste(Connection &db, const QString &nombre) {
    return db.tableExists(nombre);
}

// Records are checked in the order given. Each one must carry the previous record's stored
// fingerprint as HuellaAnterior (empty for the first), and its stored fingerprint must equal the
// one recomputed from its fields. The first failure sets primerRoto and motivo and stops the walk.
// An empty list passes with zero records.
ComprobacionRegistro comprobar(const QList<RegistroFiscal> &registros) {
    ComprobacionRegistro c;
    c.registros = int(registros.size());
    QString anterior;
    for (const RegistroFiscal &r : registros) {
        const QString cual =
            QStringLiteral("registro nº %1 (factura %2)").arg(r.numero).arg(r.numSerie.trimmed());
        // The link is tested first, so a record that was removed, moved or inserted is reported as
        // a broken chain before its own fields are checked.
        if (r.huellaAnterior != anterior) {
            c.primerRoto = r.numero;
            c.motivo = QStringLiteral("el ") + cual +
                       QStringLiteral(" no enlaza con el registro anterior");
            return c;
        }
        if (r.calcularHuella() != r.huella) {
            c.primerRoto = r.numero;
            c.motivo = QStringLiteral("la huella del ") + cual +
                       QStringLiteral(" no corresponde a sus datos");
            return c;
        }
        anterior = r.huella;
    }
    return c;
}

QList<RegistroFiscal> leerTodos(Connection &db) {
    QList<RegistroFiscal> out;
    // A database without the register reads as an empty list, and comprobar reports that list as
    // correct.
    if (!tablaExiste(db, QStringLiteral("RegistroFacturas")))
        return out;
    Statement st(db, kSelectRegistro + QStringLiteral(" ORDER BY NumRegistro"));
    while (st.step())
        out << leerRegistro(st);
    return out;
}

} // namespace

QString RegistroFiscal::cadena() const {
    // A cancellation's text carries only the cancelled invoice's identity, with no types or
    // amounts. Both forms put the previous fingerprint under the Huella key and trim every field,
    // so padding in stored values leaves the result unchanged.
    if (tipoRegistro == Anulacion)
        return QStringLiteral("IDEmisorFacturaAnulada=%1&NumSerieFacturaAnulada=%2&"
                              "FechaExpedicionFacturaAnulada=%3&Huella=%4&"
                              "FechaHoraHusoGenRegistro=%5")
            .arg(idEmisor.trimmed(), numSerie.trimmed(), fechaExpedicion.trimmed(),
                 huellaAnterior.trimmed(), fechaHora.trimmed());
    return QStringLiteral("IDEmisorFactura=%1&NumSerieFactura=%2&FechaExpedicionFactura=%3&"
                          "TipoFactura=%4&CuotaTotal=%5&ImporteTotal=%6&Huella=%7&"
                          "FechaHoraHusoGenRegistro=%8")
        .arg(idEmisor.trimmed(), numSerie.trimmed(), fechaExpedicion.trimmed(),
             tipoFactura.trimmed(), cuotaTotal.trimmed(), importeTotal.trimmed(),
             huellaAnterior.trimmed(), fechaHora.trimmed());
}

QString RegistroFiscal::calcularHuella() const {
    return RegistroFacturacion::huella(cadena());
}

QString ComprobacionRegistro::texto() const {
    if (correcta())
        return QStringLiteral("El registro de facturación es correcto: %1 registros comprobados.")
            .arg(registros);
    return QStringLiteral("El registro de facturación está roto: %1.\r\rLos registros de "
                          "facturación no deben modificarse fuera del programa.")
        .arg(motivo);
}

QString RegistroFacturacion::textoImporte(double importe) {
    const double r = Formato::round2(importe);
    // Rounded to cents. A zero of either sign is replaced by positive 0.0, so a tiny negative
    // amount prints as 0.00. Example: 1375.554 gives "1375.55".
    return QString::number(r == 0 ? 0.0 : r, 'f', 2);
}

QString RegistroFacturacion::textoFechaHora(const QDateTime &momento) {
    // offsetFromUtc is in seconds. Its absolute value in minutes is split into hours and minutes.
    // Examples: +3600 gives 60 and prints +01:00; -16200 gives 270 and prints -04:30; zero prints
    // +00:00.
    const int desfase = momento.offsetFromUtc();
    const int absoluto = std::abs(desfase) / 60;
    return momento.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (desfase < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(absoluto / 60, 2, 10, QLatin1Char('0'))
               .arg(absoluto % 60, 2, 10, QLatin1Char('0'));
}

QString RegistroFacturacion::huella(const QString &cadena) {
    // The text is hashed as UTF-8, so a non-ASCII character affects the fingerprint through its
    // UTF-8 bytes. The hex digits are uppercase.
    return QString::fromLatin1(
        QCryptographicHash::hash(cadena.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

QString RegistroFacturacion::direccionQR(const QString &nif, const QString &numero,
                                         const QDate &fecha, double importeTotal, bool envia) {
    // The base address depends on envia. The query then carries the trimmed, percent-encoded tax
    // id and invoice number, the date day first and the total with two decimals.
    const QString base =
        envia ? QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR")
              : QStringLiteral(
                    "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu");
    const auto cod = [](const QString &v) {
        return QString::fromLatin1(QUrl::toPercentEncoding(v.trimmed()));
    };
    return base + QStringLiteral("?nif=") + cod(nif) + QStringLiteral("&numserie=") + cod(numero) +
           QStringLiteral("&fecha=") + fecha.toString(QStringLiteral("dd-MM-yyyy")) +
           QStringLiteral("&importe=") + textoImporte(importeTotal);
}

QStringList RegistroFacturacion::tiposRectificativa() {
    return {QStringLiteral("R1 - Error fundado en derecho o causas del artículo 80 Uno, Dos y "
                           "Seis de la Ley del IVA"),
            QStringLiteral("R2 - Concurso de acreedores (artículo 80 Tres)"),
            QStringLiteral("R3 - Deudas incobrables (artículo 80 Cuatro)"),
            QStringLiteral("R4 - Resto de causas"),
            QStringLiteral("R5 - Rectificativa de factura simplificada")};
}

// True once the register table exists in this database, whether or not the register is active.
bool RegistroFacturacion::existe() const {
    return tablaExiste(m_db, Schema::invoiceRegister().sqlName);
}

void RegistroFacturacion::asegurarTablas() {
    m_db.createTables({&Schema::invoiceRegister(), &Schema::invoiceRegisterSettings(),
                       &Schema::correctiveInvoices()});
}

AjustesRegistro RegistroFacturacion::ajustes() const {
    // With no settings table or no row, the AjustesRegistro defaults are returned.
    AjustesRegistro a;
    if (!tablaExiste(m_db, Schema::invoiceRegisterSettings().sqlName))
        return a;
    Statement st(m_db,
                 QStringLiteral("SELECT Activo, FechaInicio, Envia FROM RegistroAjustes LIMIT 1"));
    // Only the first row is read. guardarAjustes keeps a single row by deleting before it inserts.
    if (st.step()) {
        a.activo = st.columnInt64(0) != 0;
        a.inicio = st.columnAs(1, FieldType::Date).toDate();
        a.envia = st.columnInt64(2) != 0;
    }
    return a;
}

void RegistroFacturacion::guardarAjustes(const AjustesRegistro &a) {
    if (!a.activo && !existe())
        return; // a company that never kept a register stays without its tables
    if (a.activo && !a.inicio.isValid())
        throw rechazo(QStringLiteral("Indique la fecha desde la que se registran las facturas."));
    Transaction t(m_db);
    // The record count is read inside the transaction. Deactivating is refused once any record
    // exists, and the throw happens before commit.
    if (!a.activo && numeroRegistros() > 0)
        throw rechazo(
            QStringLiteral("El registro de facturación ya tiene registros: no se puede "
                           "desactivar. Las facturas emitidas deben seguir registrándose."));
    // Creates the tables on the first activation. The settings table is then emptied, so the
    // insert below leaves it with exactly one row.
    asegurarTablas();
    m_db.exec(QStringLiteral("DELETE FROM RegistroAjustes"));
    Statement st(m_db, QStringLiteral("INSERT INTO RegistroAjustes (Activo, FechaInicio, "
                                      "Envia) VALUES (?, ?, ?)"));
    st.bind(1, a.activo ? 1 : 0);
    // A register without a start date stores NULL there.
    st.bind(2, a.inicio.isValid() ? QVariant(a.inicio) : QVariant());
    st.bind(3, a.envia ? 1 : 0);
    st.exec();
    t.commit();
}

EstadoRegistro RegistroFacturacion::estado(const QString &numFactura) const {
    // The latest record for the number decides the state: a cancellation after an issue reads
    // Anulada. A number that was never recorded, or a blank one, reads SinRegistro.
    if (!existe() || numFactura.trimmed().isEmpty())
        return EstadoRegistro::SinRegistro;
    Statement st(m_db, QStringLiteral("SELECT TipoRegistro FROM RegistroFacturas WHERE "
                                      "NumSerieFactura = ? ORDER BY NumRegistro DESC "
                                      "LIMIT 1"));
    st.bind(1, numFactura.trimmed());
    if (!st.step())
        return EstadoRegistro::SinRegistro;
    return st.column(0).toString() == RegistroFiscal::Anulacion ? EstadoRegistro::Anulada
                                                                : EstadoRegistro::Emitida;
}

QList<RegistroFiscal> RegistroFacturacion::registros() const {
    return leerTodos(m_db);
}

int RegistroFacturacion::numeroRegistros() const {
    if (!existe())
        return 0;
    Statement st(m_db, QStringLiteral("SELECT count(*) FROM RegistroFacturas"));
    return st.step() ? int(st.columnInt64(0)) : 0;
}

std::optional<RegistroFiscal> RegistroFacturacion::ultimo() const {
    // The newest record by number is the one the next record links to. An empty register gives
    // nullopt, so the first record's HuellaAnterior is empty.
    Statement st(m_db, kSelectRegistro + QStringLiteral(" ORDER BY NumRegistro DESC "
                                                        "LIMIT 1"));
    if (!st.step())
        return std::nullopt;
    return leerRegistro(st);
}

// Returns the first reason the invoice cannot be issued, or an empty string when it can; emitir
// throws this text. The checks run in order: active register, company tax id, invoice found, not
// yet recorded, dated, not before the start date, client CIF present in the client table, has
// lines, totals match the lines.
QString RegistroFacturacion::motivoNoEmitible(const QString &numFactura, const QString &nif) const {
    const QString numero = numFactura.trimmed();
    const AjustesRegistro a = ajustes();
    if (!a.activo)
        return QStringLiteral("El registro de facturación no está activado en esta empresa.");
    if (nif.trimmed().isEmpty())
        return QStringLiteral("La empresa no tiene CIF/NIF: complete sus datos en la ventana de "
                              "empresas antes de emitir facturas.");
    // The subquery counts clients whose CIF matches the invoice's under IDENTITY_KEY. The client
    // check below therefore fails both for an empty CIF and for a CIF that has no client row.
    Statement f(m_db,
                QStringLiteral("SELECT Fecha, CIF, Tbruto, TotalRecibo, TotalIva, (SELECT "
                               "count(*) FROM cliente WHERE IDENTITY_KEY(cliente.CIF) = "
                               "IDENTITY_KEY(facturas.CIF)) FROM facturas WHERE NumFactura = ?"));
    // The number is bound untrimmed to match the stored key, while the messages and estado use the
    // trimmed number.
    f.bind(1, numFactura);
    if (numero.isEmpty() || !f.step())
        return QStringLiteral("No se encuentra la factura nº: %1.").arg(numero);
    switch (estado(numero)) {
    case EstadoRegistro::Emitida:
        return QStringLiteral("La factura nº: %1 ya está emitida.").arg(numero);
    case EstadoRegistro::Anulada:
        return QStringLiteral("La factura nº: %1 está anulada: no se puede emitir de nuevo.")
            .arg(numero);
    case EstadoRegistro::SinRegistro:
        break;
    }
    const QDate fecha = f.columnAs(0, FieldType::Date).toDate();
    if (!fecha.isValid())
        return QStringLiteral("La factura nº: %1 no tiene fecha.").arg(numero);
    if (a.inicio.isValid() && fecha < a.inicio)
        return QStringLiteral("La factura nº: %1 es anterior al inicio del registro de "
                              "facturación (%2): no se registra.")
            .arg(numero, Dates::shortText(a.inicio));
    if (texto(f, 1).trimmed().isEmpty() || f.columnInt64(5) == 0)
        return QStringLiteral("La factura nº: %1 no tiene un cliente con CIF: elija el cliente "
                              "antes de emitirla.")
            .arg(numero);
    Statement l(m_db, QStringLiteral("SELECT count(*), total(Importe) FROM detalle "
                                     "WHERE NumFactura = ?"));
    l.bind(1, numFactura);
    l.step();
    if (l.columnInt64(0) == 0)
        return QStringLiteral("La factura nº: %1 no tiene líneas.").arg(numero);
    // Totals count as calculated only when all three are set and the sum of the lines, rounded to
    // cents, equals Tbruto rounded the same way. Example: lines summing 100.004 match a Tbruto of
    // 100.00.
    if (f.columnIsNull(2) || f.columnIsNull(3) || f.columnIsNull(4) ||
        Formato::round2(l.columnDouble(1)) != Formato::round2(f.columnDouble(2)))
        return QStringLiteral("Los totales de la factura nº: %1 no están calculados con sus "
                              "líneas: pulse \"Calcular factura\" antes de emitirla.")
            .arg(numero);
    return QString();
}

// Links r to the newest record, stamps it with momento in yyyy-MM-ddTHH:mm:ss±hh:mm form, computes
// its fingerprint and inserts it. emitir and anular call it inside their own transaction, after
// their checks.
RegistroFiscal RegistroFacturacion::anadir(RegistroFiscal r, const QDateTime &momento) {
    const std::optional<RegistroFiscal> anterior = ultimo();
    r.huellaAnterior = anterior ? anterior->huella : QString();
    r.fechaHora = textoFechaHora(momento);
    r.huella = r.calcularHuella();
    Statement st(m_db,
                 QStringLiteral("INSERT INTO RegistroFacturas (TipoRegistro, IDEmisorFactura, "
                                "NumSerieFactura, FechaExpedicionFactura, TipoFactura, "
                                "TipoRectificativa, FacturaRectificada, CuotaTotal, ImporteTotal, "
                                "HuellaAnterior, FechaHoraHusoGenRegistro, Huella) VALUES (?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Optional fields go through nulo, and texto reads them back as empty, so the fingerprint that
    // comprobar recomputes matches this one.
    st.bindAll({r.tipoRegistro, r.idEmisor, r.numSerie, r.fechaExpedicion, nulo(r.tipoFactura),
                nulo(r.tipoRectificativa), nulo(r.facturaRectificada), nulo(r.cuotaTotal),
                nulo(r.importeTotal), nulo(r.huellaAnterior), r.fechaHora, r.huella});
    st.exec();
    // The new record's number is the rowid SQLite just assigned on this connection.
    Statement id(m_db, QStringLiteral("SELECT last_insert_rowid()"));
    id.step();
    r.numero = id.columnInt64(0);
    return r;
}

RegistroFiscal RegistroFacturacion::emitir(const QString &numFactura, const QString &nif,
                                           const QDateTime &momento) {
    // The checks and the insert share one transaction, so the record is written against the state
    // that motivoNoEmitible read.
    Transaction t(m_db);
    const QString motivo = motivoNoEmitible(numFactura, nif);
    if (!motivo.isEmpty())
        throw rechazo(motivo);
    Statement f(m_db, QStringLiteral("SELECT Fecha, TotalIva, TotalRecibo FROM facturas "
                                     "WHERE NumFactura = ?"));
    f.bind(1, numFactura);
    f.step();
    RegistroFiscal r;
    r.tipoRegistro = RegistroFiscal::Alta;
    r.idEmisor = nif.trimmed();
    r.numSerie = numFactura.trimmed();
    r.fechaExpedicion = fechaExpedicion(f.column(0));
    // F1 applies unless the invoice has a Rectificativas row. In that case the row's type, kind
    // and rectified invoice replace it.
    r.tipoFactura = QStringLiteral("F1");
    r.cuotaTotal = textoImporte(f.columnDouble(1));
    r.importeTotal = textoImporte(f.columnDouble(2));
    Statement rect(m_db,
                   QStringLiteral("SELECT FacturaRectificada, TipoFactura, TipoRectificativa FROM "
                                  "Rectificativas WHERE NumFactura = ?"));
    rect.bind(1, numFactura.trimmed());
    if (rect.step()) {
        r.facturaRectificada = texto(rect, 0);
        r.tipoFactura = texto(rect, 1);
        r.tipoRectificativa = texto(rect, 2);
    }
    r = anadir(r, momento);
    t.commit();
    return r;
}

RegistroFiscal RegistroFacturacion::anular(const QString &numFactura, const QString &nif,
                                           const QDateTime &momento) {
    Transaction t(m_db);
    const QString numero = numFactura.trimmed();
    if (estado(numero) == EstadoRegistro::Anulada)
        throw rechazo(QStringLiteral("La factura nº: %1 ya está anulada.").arg(numero));
    if (estado(numero) != EstadoRegistro::Emitida)
        throw rechazo(QStringLiteral("La factura nº: %1 no está emitida: no hay nada que anular.")
                          .arg(numero));
    // The latest issue record for the number supplies the issue date. When nif is blank, it also
    // supplies the issuer id, so the cancellation names the invoice as it was issued.
    Statement alta(m_db, kSelectRegistro + QStringLiteral(" WHERE NumSerieFactura = ? "
                                                          "AND TipoRegistro = ? ORDER "
                                                          "BY NumRegistro DESC LIMIT 1"));
    alta.bind(1, numero);
    alta.bind(2, RegistroFiscal::Alta);
    alta.step();
    const RegistroFiscal emitida = leerRegistro(alta);
    RegistroFiscal r;
    r.tipoRegistro = RegistroFiscal::Anulacion;
    r.idEmisor = nif.trimmed().isEmpty() ? emitida.idEmisor : nif.trimmed();
    r.numSerie = numero;
    r.fechaExpedicion = emitida.fechaExpedicion;
    r = anadir(r, momento);
    t.commit();
    return r;
}

void RegistroFacturacion::crearRectificativa(const QString &original, const QString &nueva,
                                             const QString &tipo, bool sustitucion,
                                             const QDate &fecha) {
    const QString numero = nueva.trimmed();
    // Only R1 to R5 are accepted; these are the codes that begin tiposRectificativa's entries.
    static const QStringList tipos{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"),
                                   QStringLiteral("R4"), QStringLiteral("R5")};
    if (!tipos.contains(tipo))
        throw rechazo(QStringLiteral("El tipo de factura rectificativa debe ser R1, R2, R3, R4 o "
                                     "R5."));
    if (estado(original) != EstadoRegistro::Emitida)
        throw rechazo(QStringLiteral("Sólo se rectifica una factura emitida y no anulada: la "
                                     "factura nº: %1 no lo está.")
                          .arg(original.trimmed()));
    // The new number must be non-blank and at most nine characters once trimmed.
    if (numero.isEmpty() || numero.size() > 9)
        throw rechazo(QStringLiteral("Indique el número de la factura rectificativa (hasta 9 "
                                     "caracteres)."));
    Transaction t(m_db);
    {
        // Stored numbers are compared trimmed, so a padded number still counts as taken. A number
        // already in the register is refused as well.
        Statement existe(m_db, QStringLiteral("SELECT 1 FROM facturas WHERE trim(NumFactura) = ?"));
        existe.bind(1, numero);
        if (existe.step() || estado(numero) != EstadoRegistro::SinRegistro)
            throw StoreError(StoreError::KeyViolation,
                             QStringLiteral("El número de factura ya existe, cámbielo y vuelva a "
                                            "intentarlo."));
    }
    // Copies the original's client, discount, tax, withholding and currency, with nothing paid on
    // account and both flags false. C is FACTURA for a substitution and ABONO otherwise.
    Statement cabecera(
        m_db,
        QStringLiteral("INSERT INTO facturas (NumFactura, Fecha, C, CIF, CodigoCliente, Dto, "
                       "Iva, Acuenta, Retencion, Moneda, Cambio, Pagado, Facturado) SELECT ?, ?, "
                       "?, CIF, CodigoCliente, Dto, Iva, 0, Retencion, Moneda, Cambio, 0, 0 FROM "
                       "facturas WHERE NumFactura = ?"));
    cabecera.bindAll({numero, fecha,
                      sustitucion ? QStringLiteral("FACTURA") : QStringLiteral("ABONO"), original});
    cabecera.exec();
    // An ABONO copies the lines with a minus before Precio and Importe, which negates them. A
    // substitution copies the lines unchanged. Both keep the original's line order.
    const QString signo = sustitucion ? QString() : QStringLiteral("-");
    Statement lineas(m_db,
                     QStringLiteral("INSERT INTO detalle (NumFactura, NumPorte, Fecha, Cantidad, "
                                    "Precio, Importe, Concepto) SELECT ?, NumPorte, Fecha, "
                                    "Cantidad, %1Precio, %1Importe, Concepto FROM detalle WHERE "
                                    "NumFactura = ? ORDER BY NumRegistro")
                         .arg(signo));
    lineas.bindAll({numero, original});
    lineas.exec();
    Statement rect(m_db,
                   QStringLiteral("INSERT INTO Rectificativas (NumFactura, FacturaRectificada, "
                                  "TipoFactura, TipoRectificativa) VALUES (?, ?, ?, ?)"));
    rect.bindAll({numero, original.trimmed(), tipo,
                  sustitucion ? QStringLiteral("S") : QStringLiteral("I")});
    rect.exec();
    // Recalculating fills in the new invoice's totals, which motivoNoEmitible requires before the
    // invoice can be issued.
    CalculoFactura(m_db).calcular(numero, QString(), fecha);
    t.commit();
}

ComprobacionRegistro RegistroFacturacion::verificar() const {
    return comprobar(registros());
}

ComprobacionRegistro RegistroFacturacion::verificarFichero(const QString &fichero) {
    Connection c(QStringLiteral("VERIFICACION_REGISTRO"));
    c.setDatabaseFile(fichero);
    c.open();
    return comprobar(leerTodos(c));
}

ComprobacionRegistro RegistroFacturacion::verificarAparte(const QString &fichero,
                                                          const ServerParams &servidor) {
    // Without server parameters the register is read from the file; otherwise it is read from the
    // server. The same check runs in both cases.
    if (!servidor.isSet())
        return verificarFichero(fichero);
    Connection c(QStringLiteral("VERIFICACION_REGISTRO"));
    c.setServer(servidor);
    c.open();
    return comprobar(leerTodos(c));
}

int RegistroFacturacion::registrosEnFichero(const QString &fichero) {
    // A path that is not a regular file counts as zero records, and nothing is opened.
    if (!QFileInfo(fichero).isFile())
        return 0;
    Connection c(QStringLiteral("REGISTROS_FICHERO"));
    c.setDatabaseFile(fichero);
    c.open();
    return RegistroFacturacion(c).numeroRegistros();
}

namespace {
// Runs `leer` over the closed database `fichero` opened immutable: no lock, journal or header
// written, whatever journal mode the file is in.
void leerInmutable(const QString &fichero, const std::function<void(sqlite3 *)> &leer) {
    if (!QFileInfo(fichero).isFile())
        return;
    sqlite3 *db = nullptr;
    // The absolute path is percent-encoded except for its slashes. immutable=1 makes SQLite read
    // the file without locks or a journal.
    const QByteArray uri = QByteArrayLiteral("file:") +
                           QUrl::toPercentEncoding(QFileInfo(fichero).absoluteFilePath(), "/") +
                           QByteArrayLiteral("?immutable=1");
    const int rc =
        sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // The handle is closed on every path: after the read, or before any error is rethrown.
    try {
        if (rc != SQLITE_OK)
            throwSqliteError(db, rc, fichero);
        // Table names are compared in lowercase. Without the register table, leer never runs and
        // the caller's result stays at its initial value.
        Statement existe(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                            "AND lower(name) = 'registrofacturas'"));
        if (existe.step()) {
            // The check statement is released before leer uses the same handle.
            existe = Statement();
            leer(db);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}
} // namespace

QStringList RegistroFacturacion::huellasEnFichero(const QString &fichero) {
    QStringList out;
    // Fingerprints come back in record order. The list is empty for a missing file or a file
    // without the register.
    leerInmutable(fichero, [&out](sqlite3 *db) {
        Statement st(db,
                     QStringLiteral("SELECT Huella FROM RegistroFacturas ORDER BY NumRegistro"));
        while (st.step())
            out << st.column(0).toString();
    });
    return out;
}

AjustesRegistro RegistroFacturacion::ajustesEnFichero(const QString &fichero) {
    AjustesRegistro a;
    // The settings are read only when the register table exists. Otherwise, or when there is no
    // row, the defaults are returned.
    leerInmutable(fichero, [&a](sqlite3 *db) {
        Statement st(db, QStringLiteral("SELECT Activo, FechaInicio, Envia FROM RegistroAjustes "
                                        "LIMIT 1"));
        if (st.step()) {
            a.activo = st.columnInt64(0) != 0;
            a.inicio = st.columnAs(1, FieldType::Date).toDate();
            a.envia = st.columnInt64(2) != 0;
        }
    });
    return a;
}
