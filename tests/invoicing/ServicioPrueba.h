#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <functional>

class QSslSocket;

// The keys of a stand-in for the tax agency's service, made with openssl in one folder: an
// authority, the server's certificate for localhost and 127.0.0.1 signed by it, and a client
// certificate signed by it, also as a PKCS#12 file with its password. A folder that holds them
// all is used as it is.
struct CertificadosPrueba {
    QString carpeta;
    QString clave; // the password of cliente.p12
    QSslCertificate autoridad;
    QSslCertificate servidor;
    QSslKey claveServidor;
    QSslCertificate cliente;

    QString ficheroAutoridad() const;
    QString ficheroCliente() const;

    // False, with the reason, when openssl is missing or fails. A new client file gets
    // `claveNueva` as its password, or a made-up one when it is empty.
    bool preparar(const QString &carpeta, const QString &claveNueva, QString *error);
};

// A stand-in for the tax agency's service on this machine: HTTPS, requiring a client
// certificate signed by the given authority, answering every message with the text `respuesta`
// builds from the request, or not at all while `callar` is set.
class ServicioLocal : public QObject {
public:
    std::function<QByteArray(const QByteArray &peticion)> respuesta;
    bool callar = false;
    QList<QByteArray> peticiones;
    QList<QSslCertificate> certificadosCliente;
    // Told of every message received, answered or not.
    std::function<void(const QByteArray &peticion)> alRecibir;
    // Told of a connection that could not be set up (the client refused the server's
    // certificate, or presented none), with the reason.
    std::function<void(const QString &motivo)> alFallar;

    // Listens on 127.0.0.1 at `puerto` (any free one for 0).
    bool iniciar(const QSslCertificate &certificado, const QSslKey &clave,
                 const QSslCertificate &autoridadCliente, quint16 puerto = 0);
    QString error() const;
    QString direccion() const;

private:
    void atender(QSslSocket *s);
    QSslServer m_servidor;
};

// The service's answer to a request, as its documentation shows it: one line per record of the
// request with the state `estado` gives its invoice number (Correcto, AceptadoConErrores with
// code 2000, Incorrecto with code 1100), and the wait `espera` in seconds. `resumen`, when
// given, gets one text per record: "<number> <operation>: <state>".
QByteArray contestar(const QByteArray &peticion, int espera,
                     const std::function<QString(const QString &numero)> &estado,
                     QStringList *resumen = nullptr);

// How many records a request carries.
int registrosEn(const QByteArray &peticion);
