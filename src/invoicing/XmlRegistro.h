#pragma once

#include "invoicing/RegistroFacturacion.h"

#include <QList>
#include <QString>

class Connection;

// Who issues the invoices and keeps this installation: the company's NIF and name, and the
// number that tells this installation of the program from others of the same firm.
struct EmisorRegistro {
    QString nif;
    QString nombre;
    QString instalacion = QStringLiteral("1");
};

// The XML of the register's records as the tax agency's service takes them: each record alone
// (RegistroAlta or RegistroAnulacion) and the message that carries up to 1,000 of them
// (RegFactuSistemaFacturacion with its Cabecera), inside its SOAP envelope. Identification,
// amounts, chain and fingerprint come from the register record as stored; the breakdown of base
// and tax, the client and the corrected invoice come from the invoice. Throws StoreError when
// the invoice or the record before it cannot be found.
class XmlRegistro {
public:
    static inline const QString NsLR = QStringLiteral(
        "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/"
        "aeat/tike/cont/ws/SuministroLR.xsd");
    static inline const QString NsSF = QStringLiteral(
        "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/"
        "aeat/tike/cont/ws/SuministroInformacion.xsd");
    static inline const QString NsSoap =
        QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

    XmlRegistro(Connection &db, const EmisorRegistro &emisor) : m_db(db), m_emisor(emisor) {}

    // The record's element, declaring its own namespace.
    QString registro(const RegistroFiscal &r) const;
    // The message of `registros` (1 to 1,000) in the order given.
    QString mensaje(const QList<RegistroFiscal> &registros) const;
    // The message of records whose elements are already written.
    QString mensajeDe(const QStringList &elementos) const;
    static QString sobreSoap(const QString &mensaje);

private:
    Connection &m_db;
    EmisorRegistro m_emisor;
};
