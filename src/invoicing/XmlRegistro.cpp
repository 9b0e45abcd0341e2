/*
 * Builds the XML text of invoice register records, plus the message and SOAP envelope that carry
 * them. registro writes one RegistroAlta or RegistroAnulacion element from a RegistroFiscal and
 * completes it from the facturas, cliente and RegistroFacturas tables through m_db. mensaje wraps
 * each such element in sfLR:RegistroFactura after a header that names the issuer, and sobreSoap
 * places a message inside a SOAP body. A missing invoice, a missing corrected invoice, or a
 * previous record without the chained hash throws a StoreError of kind NotFound, and no XML is
 * returned.
 */
#include "invoicing/XmlRegistro.h"

#include "common/Programa.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QXmlStreamWriter>

namespace {

// Elements are written with their prefix in the name: the prefixes are declared once, on the
// outermost element of what is written.
class Escritor {
public:
    explicit Escritor(QString *destino) : w(destino) {}
    void abrir(const QString &nombre) { w.writeStartElement(QStringLiteral("sf:") + nombre); }
    void cerrar() { w.writeEndElement(); }
    void campo(const QString &nombre, const QString &valor) {
        // Every value is trimmed, so padded database text never reaches the XML. An empty value
        // still writes an empty element.
        w.writeTextElement(QStringLiteral("sf:") + nombre, valor.trimmed());
    }
    QXmlStreamWriter w;
};

// A NULL column gives an empty string; any other value is converted to text and trimmed.
QString texto(const Statement &st, int i) {
    return st.columnIsNull(i) ? QString() : st.column(i).toString().trimmed();
}

QString tipoImpositivo(double iva) {
    return RegistroFacturacion::textoImporte(iva);
}

// Only builds the error; each caller throws it.
StoreError falta(const QString &motivo) {
    return StoreError(StoreError::NotFound, motivo);
}

} // namespace

QString XmlRegistro::registro(const RegistroFiscal &r) const {
    QString out;
    Escritor e(&out);
    // Every tipoRegistro other than Anulacion is written as an alta.
    const bool alta = r.tipoRegistro != RegistroFiscal::Anulacion;
    e.abrir(alta ? QStringLiteral("RegistroAlta") : QStringLiteral("RegistroAnulacion"));
    // The prefix is declared only on this outermost element, so each record stands alone;
    // mensajeDe's root declares the same prefix again.
    e.w.writeAttribute(QStringLiteral("xmlns:sf"), NsSF);
    e.campo(QStringLiteral("IDVersion"), QStringLiteral("1.0"));
    e.abrir(QStringLiteral("IDFactura"));
    // For an annulment the three identity fields get the suffix, for example
    // NumSerieFacturaAnulada.
    const QString sufijo = alta ? QString() : QStringLiteral("Anulada");
    e.campo(QStringLiteral("IDEmisorFactura") + sufijo, r.idEmisor);
    e.campo(QStringLiteral("NumSerieFactura") + sufijo, r.numSerie);
    e.campo(QStringLiteral("FechaExpedicionFactura") + sufijo, r.fechaExpedicion);
    e.cerrar();

    if (alta) {
        // The invoice is matched by its trimmed number. The LEFT JOIN keeps the invoice even when
        // no client matches, leaving Apellidos NULL, and the tax number is taken from the invoice
        // itself.
        Statement f(m_db,
                    QStringLiteral("SELECT f.Base, f.Iva, f.TotalIva, c.Apellidos, f.CIF FROM "
                                   "facturas f LEFT JOIN cliente c ON IDENTITY_KEY(c.CIF) = "
                                   "IDENTITY_KEY(f.CIF) WHERE trim(f.NumFactura) = ?"));
        f.bind(1, r.numSerie.trimmed());
        // Only the first matching row is used. If no row matches, the error names both the invoice
        // number and the register number.
        if (!f.step())
            throw falta(QStringLiteral("No se encuentra la factura nº: %1 del registro nº %2.")
                            .arg(r.numSerie.trimmed())
                            .arg(r.numero));
        const double base = f.columnDouble(0);
        const double iva = f.columnDouble(1);
        const double cuota = f.columnDouble(2);
        const QString cliente = texto(f, 3);
        const QString cifCliente = texto(f, 4);

        e.campo(QStringLiteral("NombreRazonEmisor"), m_emisor.nombre);
        e.campo(QStringLiteral("TipoFactura"), r.tipoFactura);
        if (!r.facturaRectificada.isEmpty()) {
            if (!r.tipoRectificativa.isEmpty())
                e.campo(QStringLiteral("TipoRectificativa"), r.tipoRectificativa);
            // The corrected invoice's issuer and date come from its earliest alta in the register,
            // the one with the lowest NumRegistro, not from facturas.
            Statement o(m_db, QStringLiteral("SELECT IDEmisorFactura, FechaExpedicionFactura FROM "
                                             "RegistroFacturas WHERE NumSerieFactura = ? AND "
                                             "TipoRegistro = ? ORDER BY NumRegistro LIMIT 1"));
            o.bindAll({r.facturaRectificada.trimmed(), RegistroFiscal::Alta});
            if (!o.step())
                throw falta(QStringLiteral("No se encuentra en el registro la factura nº: %1 "
                                           "que rectifica la factura nº: %2.")
                                .arg(r.facturaRectificada.trimmed(), r.numSerie.trimmed()));
            e.abrir(QStringLiteral("FacturasRectificadas"));
            e.abrir(QStringLiteral("IDFacturaRectificada"));
            e.campo(QStringLiteral("IDEmisorFactura"), texto(o, 0));
            e.campo(QStringLiteral("NumSerieFactura"), r.facturaRectificada);
            e.campo(QStringLiteral("FechaExpedicionFactura"), texto(o, 1));
            e.cerrar();
            e.cerrar();
            if (r.tipoRectificativa == QStringLiteral("S")) {
                // By substitution the service is told what the corrected invoice declared.
                Statement b(m_db, QStringLiteral("SELECT Base, TotalIva FROM facturas "
                                                 "WHERE trim(NumFactura) = ?"));
                b.bind(1, r.facturaRectificada.trimmed());
                // Unlike the lookups above, a corrected invoice missing from facturas is not an
                // error here: both amounts are written as textoImporte(0).
                const bool hay = b.step();
                e.abrir(QStringLiteral("ImporteRectificacion"));
                e.campo(QStringLiteral("BaseRectificada"),
                        RegistroFacturacion::textoImporte(hay ? b.columnDouble(0) : 0));
                e.campo(QStringLiteral("CuotaRectificada"),
                        RegistroFacturacion::textoImporte(hay ? b.columnDouble(1) : 0));
                e.cerrar();
            }
        }
        e.campo(QStringLiteral("DescripcionOperacion"),
                QStringLiteral("Transporte de mercancías por carretera"));
        // Recipients are written only when the invoice carries a tax number, and the name is cut
        // to 120 characters.
        if (!cifCliente.isEmpty()) {
            e.abrir(QStringLiteral("Destinatarios"));
            e.abrir(QStringLiteral("IDDestinatario"));
            e.campo(QStringLiteral("NombreRazon"), cliente.left(120));
            // Hyphens and spaces are removed before the length test: "B-1234 5678" becomes
            // "B12345678", 9 characters, and is written uppercased as NIF. Any other length goes
            // to IDOtro with the unmodified text cut to 20 characters.
            const QString nif = QString(cifCliente).remove(QLatin1Char('-')).remove(' ');
            if (nif.size() == 9) {
                e.campo(QStringLiteral("NIF"), nif.toUpper());
            } else {
                // Not a Spanish tax number: named as another identity document.
                e.abrir(QStringLiteral("IDOtro"));
                e.campo(QStringLiteral("IDType"), QStringLiteral("06"));
                e.campo(QStringLiteral("ID"), cifCliente.left(20));
                e.cerrar();
            }
            e.cerrar();
            e.cerrar();
        }
        e.abrir(QStringLiteral("Desglose"));
        e.abrir(QStringLiteral("DetalleDesglose"));
        e.campo(QStringLiteral("Impuesto"), QStringLiteral("01"));
        e.campo(QStringLiteral("ClaveRegimen"), QStringLiteral("01"));
        // The rate read from facturas chooses the branch by exact comparison with zero. A nonzero
        // rate writes the rate, base and cuota; zero writes the base only.
        if (iva != 0) {
            e.campo(QStringLiteral("CalificacionOperacion"), QStringLiteral("S1"));
            e.campo(QStringLiteral("TipoImpositivo"), tipoImpositivo(iva));
            e.campo(QStringLiteral("BaseImponibleOimporteNoSujeto"),
                    RegistroFacturacion::textoImporte(base));
            e.campo(QStringLiteral("CuotaRepercutida"), RegistroFacturacion::textoImporte(cuota));
        } else {
            // Haulage invoiced without VAT is transport exempt as tied to exports.
            e.campo(QStringLiteral("OperacionExenta"), QStringLiteral("E2"));
            e.campo(QStringLiteral("BaseImponibleOimporteNoSujeto"),
                    RegistroFacturacion::textoImporte(base));
        }
        e.cerrar();
        e.cerrar();
        // Both totals come from the register record as stored and are not recomputed from
        // facturas.
        e.campo(QStringLiteral("CuotaTotal"), r.cuotaTotal);
        e.campo(QStringLiteral("ImporteTotal"), r.importeTotal);
    }

    e.abrir(QStringLiteral("Encadenamiento"));
    // An empty previous hash, after trimming, marks the first record of the chain.
    if (r.huellaAnterior.trimmed().isEmpty()) {
        e.campo(QStringLiteral("PrimerRegistro"), QStringLiteral("S"));
    } else {
        // The previous record is the one with the highest NumRegistro below r.numero. Its Huella
        // must equal the chained hash, so a deleted or altered record in between stops the XML
        // with an error.
        Statement a(m_db,
                    QStringLiteral("SELECT IDEmisorFactura, NumSerieFactura, "
                                   "FechaExpedicionFactura, Huella FROM RegistroFacturas WHERE "
                                   "NumRegistro < ? ORDER BY NumRegistro DESC LIMIT 1"));
        a.bind(1, r.numero);
        if (!a.step() || texto(a, 3) != r.huellaAnterior.trimmed())
            throw falta(QStringLiteral("No se encuentra el registro anterior al nº %1 con la "
                                       "huella que este encadena.")
                            .arg(r.numero));
        e.abrir(QStringLiteral("RegistroAnterior"));
        e.campo(QStringLiteral("IDEmisorFactura"), texto(a, 0));
        e.campo(QStringLiteral("NumSerieFactura"), texto(a, 1));
        e.campo(QStringLiteral("FechaExpedicionFactura"), texto(a, 2));
        e.campo(QStringLiteral("Huella"), r.huellaAnterior);
        e.cerrar();
    }
    e.cerrar();

    e.abrir(QStringLiteral("SistemaInformatico"));
    // The program is the firm's own: the firm is named as the one that keeps it.
    e.campo(QStringLiteral("NombreRazon"), m_emisor.nombre);
    e.campo(QStringLiteral("NIF"), m_emisor.nif);
    // The program title is cut to 30 characters and the version to 50.
    e.campo(QStringLiteral("NombreSistemaInformatico"), Programa::titulo().left(30));
    e.campo(QStringLiteral("IdSistemaInformatico"), QStringLiteral("01"));
    e.campo(QStringLiteral("Version"), Programa::version().left(50));
    e.campo(QStringLiteral("NumeroInstalacion"), m_emisor.instalacion);
    e.campo(QStringLiteral("TipoUsoPosibleSoloVerifactu"), QStringLiteral("N"));
    e.campo(QStringLiteral("TipoUsoPosibleMultiOT"), QStringLiteral("S"));
    e.campo(QStringLiteral("IndicadorMultiplesOT"), QStringLiteral("S"));
    e.cerrar();
    e.campo(QStringLiteral("FechaHoraHusoGenRegistro"), r.fechaHora);
    e.campo(QStringLiteral("TipoHuella"), QStringLiteral("01"));
    e.campo(QStringLiteral("Huella"), r.huella);
    // Closes the outer RegistroAlta or RegistroAnulacion; each abrir above has its matching
    // cerrar.
    e.cerrar();
    return out;
}

// Records are written in list order; an empty list gives a message with only the header. A
// StoreError on any one record aborts the whole message.
QString XmlRegistro::mensaje(const QList<RegistroFiscal> &registros) const {
    QStringList elementos;
    for (const RegistroFiscal &r : registros)
        elementos << registro(r);
    return mensajeDe(elementos);
}

// The root element is assembled as text, with the header and each record fragment pasted inside
// it. The header's writer lives in its own block, so it is gone before cabecera is used.
QString XmlRegistro::mensajeDe(const QStringList &elementos) const {
    QString cabecera;
    {
        QXmlStreamWriter w(&cabecera);
        w.writeStartElement(QStringLiteral("sfLR:Cabecera"));
        w.writeStartElement(QStringLiteral("sf:ObligadoEmision"));
        // The issuer's name is trimmed and cut to 120 characters; its NIF is trimmed.
        w.writeTextElement(QStringLiteral("sf:NombreRazon"), m_emisor.nombre.trimmed().left(120));
        w.writeTextElement(QStringLiteral("sf:NIF"), m_emisor.nif.trimmed());
        w.writeEndElement();
        w.writeEndElement();
    }
    QString out = QStringLiteral("<sfLR:RegFactuSistemaFacturacion xmlns:sfLR=\"%1\" "
                                 "xmlns:sf=\"%2\">")
                      .arg(NsLR, NsSF) +
                  cabecera;
    for (const QString &e : elementos)
        out += QStringLiteral("<sfLR:RegistroFactura>") + e +
               QStringLiteral("</sfLR:RegistroFactura>");
    return out + QStringLiteral("</sfLR:RegFactuSistemaFacturacion>");
}

// Adds the XML declaration and an empty SOAP header. The message is inserted as given, with no
// escaping.
QString XmlRegistro::sobreSoap(const QString &mensaje) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<soapenv:Envelope xmlns:soapenv=\"%1\"><soapenv:Header/>"
                          "<soapenv:Body>")
               .arg(NsSoap) +
           mensaje + QStringLiteral("</soapenv:Body></soapenv:Envelope>");
}
