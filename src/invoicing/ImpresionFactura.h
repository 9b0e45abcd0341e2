#pragma once

#include "common/Listado.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

class Connection;
class DataSet;
class QTemporaryFile;
class Table;

// The printed documents of one invoice, declared over the listing engine: the invoice on the
// firm's stationery (values only, at fixed places), the same in euros, the whole invoice on
// plain paper, and the envelope of its client. It reads the invoice, its client and its lines
// with cursors of its own, so the invoices window keeps its filter, order and current invoice.
class ImpresionFactura {
public:
    ImpresionFactura(Connection *db, const QString &numero);
    ~ImpresionFactura();

    bool existe() const { return !m_factura.isEmpty(); }
    bool tieneCliente() const { return !m_cliente.isEmpty(); }
    // The tax agency's address in the QR code of an invoice issued in the company's register;
    // empty for an invoice without its record.
    QString direccionQR() const { return m_direccionQR; }
    // The invoice's lines in the lines index order: the records the invoice documents walk.
    DataSet *lineas() const;

    // The invoice on stationery, or whole on plain paper with the company's details.
    Listado factura(bool papelBlanco) const;
    Listado facturaEuros() const;
    // The four lines of the client's address; the client must exist.
    QStringList lineasSobre() const;
    static Listado sobre(const QStringList &lineas);

    // The amount in the invoice's other currency, "1.375,55 USD"; empty without a currency.
    static QString etiquetaOtroImporte(const QVariant &importe, const QString &moneda);
    // The listing of the invoices a data set holds, in its order and filter ("facturas.DB"
    // with the client's name as `LCliente`).
    static Listado listadoFacturas();

private:
    QString factura(const char *campo) const;
    QString cliente(const char *campo) const;
    QString importe(const char *campo, double divisor = 1) const;
    QList<Listado::Bloque> cabeceraPreimpresa() const;
    QList<Listado::Bloque> totalesPreimpresos(bool euros) const;
    Listado papelBlanco() const;
    // The QR code from (x, y) and, when the company sends its records, "VERI*FACTU" beside or
    // under it; nothing for an invoice without its record.
    QList<Listado::Bloque> bloquesQR(double x, double y, bool rotuloAlLado) const;

    QVariantMap m_factura;
    QVariantMap m_cliente;
    std::unique_ptr<Table> m_lineas;
    QString m_direccionQR;
    bool m_envia = false;
    std::unique_ptr<QTemporaryFile> m_imagenQR;
};
