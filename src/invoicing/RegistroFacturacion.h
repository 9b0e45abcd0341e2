#pragma once

#include "store/PgBackend.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Connection;

// Whether a company keeps the register of its invoices under the billing-software rules, from
// which date, and whether it sends the records to the tax agency itself.
struct AjustesRegistro {
    bool activo = false;
    QDate inicio;
    // The records are sent to the tax agency as they are made (VERI*FACTU).
    bool envia = false;
};

// One record of the register: the issue of an invoice ("Alta") or its cancellation
// ("Anulacion"), with the fingerprint of the record before it.
struct RegistroFiscal {
    static inline const QString Alta = QStringLiteral("Alta");
    static inline const QString Anulacion = QStringLiteral("Anulacion");

    qint64 numero = 0; // order in which the records were made
    QString tipoRegistro = Alta;
    QString idEmisor;
    QString numSerie;
    QString fechaExpedicion; // dd-mm-yyyy
    QString tipoFactura;     // alta only: F1, R1 ... R5
    QString tipoRectificativa;
    QString facturaRectificada;
    QString cuotaTotal;   // alta only, as fingerprinted
    QString importeTotal; // alta only, as fingerprinted
    QString huellaAnterior;
    QString fechaHora; // yyyy-mm-ddThh:mm:ss+hh:mm
    QString huella;

    // The text whose SHA-256 is the record's fingerprint.
    QString cadena() const;
    QString calcularHuella() const;
};

enum class EstadoRegistro { SinRegistro, Emitida, Anulada };

// What "Verificar registro" found: the records read and the first whose fingerprint or link to
// the record before it does not hold (0 when all hold).
struct ComprobacionRegistro {
    int registros = 0;
    qint64 primerRoto = 0;
    QString motivo;
    bool correcta() const { return primerRoto == 0; }
    QString texto() const;
};

// The invoice register of the open company. Each change runs in one transaction and either
// stores everything or nothing; bad input throws StoreError with the reason for the user and
// changes nothing.
class RegistroFacturacion {
public:
    explicit RegistroFacturacion(Connection &db) : m_db(db) {}

    // Amounts as fingerprinted: two decimals and a dot, "-" for negatives ("1234.50", "0.00").
    static QString textoImporte(double importe);
    // The moment with its offset from UTC: "2024-01-01T19:20:30+01:00".
    static QString textoFechaHora(const QDateTime &momento);
    static QString huella(const QString &cadena);
    // The tax agency's address that validates an invoice, with its parameters encoded.
    static QString direccionQR(const QString &nif, const QString &numero, const QDate &fecha,
                               double importeTotal, bool envia);
    // The invoice kinds a corrective invoice may take, with their meaning.
    static QStringList tiposRectificativa();

    // Whether the company database has the register's tables.
    bool existe() const;
    // The company's settings; a company without the register has it switched off.
    AjustesRegistro ajustes() const;
    // Stores the settings, making the register's tables when switched on. A register that holds
    // records cannot be switched off.
    void guardarAjustes(const AjustesRegistro &ajustes);

    EstadoRegistro estado(const QString &numFactura) const;
    QList<RegistroFiscal> registros() const;
    int numeroRegistros() const;

    // Why the invoice cannot be issued; empty when it can.
    QString motivoNoEmitible(const QString &numFactura, const QString &nif) const;
    // Appends the invoice's issue record.
    RegistroFiscal emitir(const QString &numFactura, const QString &nif,
                          const QDateTime &momento = QDateTime::currentDateTime());
    // Appends the cancellation record of an issued invoice.
    RegistroFiscal anular(const QString &numFactura, const QString &nif,
                          const QDateTime &momento = QDateTime::currentDateTime());
    // Makes the corrective invoice `nueva` of the issued invoice `original`, for its client, with
    // its lines as free lines: by substitution the lines as they were, by differences their
    // amounts negated, for the user to leave what changes; the totals are computed. It is issued
    // later with the kind `tipo` (R1 ... R5), naming the invoice it corrects.
    void crearRectificativa(const QString &original, const QString &nueva, const QString &tipo,
                            bool sustitucion, const QDate &fecha = QDate::currentDate());

    ComprobacionRegistro verificar() const;
    // The same over the company database `fichero`, on a connection of its own, so that it can
    // run away from the windows' thread.
    static ComprobacionRegistro verificarFichero(const QString &fichero);
    // The same on a connection of its own to the company database `fichero`, or to the server's
    // when `servidor` is set.
    static ComprobacionRegistro verificarAparte(const QString &fichero,
                                                const ServerParams &servidor);
    // The records of the register in the company database `fichero`; 0 without a register.
    static int registrosEnFichero(const QString &fichero);
    // The fingerprints of the register in the closed database `fichero`, read without writing
    // to it or beside it; empty without a register. Throws StoreError.
    static QStringList huellasEnFichero(const QString &fichero);
    // The settings of the register in the closed database `fichero`, read the same way.
    static AjustesRegistro ajustesEnFichero(const QString &fichero);

private:
    void asegurarTablas();
    std::optional<RegistroFiscal> ultimo() const;
    RegistroFiscal anadir(RegistroFiscal r, const QDateTime &momento);

    Connection &m_db;
};
