// velmora_servicio_prueba: a stand-in for the tax agency's records service on this machine, to
// try the sending of the invoice register's records without the agency. It answers as the
// service's documentation shows: every record accepted unless told otherwise.

#include "ServicioPrueba.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QSslSocket>
#include <QTextStream>
#include <QTime>

namespace {

// One stream on standard output, shared by every message and created on first use.
QTextStream &salida() {
    static QTextStream s(stdout);
    return s;
}

// Each line is prefixed with the time of day and flushed at once, so the log shows up live even
// when piped.
void anotar(const QString &texto) {
    salida() << QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) << texto << '\n';
    salida().flush();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser opciones;
    opciones.setApplicationDescription(
        QStringLiteral("Servicio de prueba de envío de registros de facturación (VERI*FACTU) en "
                       "este equipo: HTTPS con certificado de cliente, contesta como el servicio "
                       "de la Agencia Tributaria."));
    opciones.addHelpOption();
    // Defaults to an aeat folder in the system temporary directory, so the certificates and
    // password persist between runs until it is removed.
    const QCommandLineOption carpeta(
        QStringLiteral("carpeta"),
        QStringLiteral("Carpeta de los certificados; se crean con openssl si no están."),
        QStringLiteral("carpeta"), QDir::temp().filePath(QStringLiteral("aeat")));
    const QCommandLineOption puerto(QStringLiteral("puerto"),
                                    QStringLiteral("Puerto en el que escucha (8443)."),
                                    QStringLiteral("puerto"), QStringLiteral("8443"));
    // Can be repeated: values() later collects every occurrence.
    const QCommandLineOption rechazar(
        QStringLiteral("rechazar"),
        QStringLiteral("Rechaza (Incorrecto, código 1100) los registros de la factura con ese "
                       "número. Se puede repetir."),
        QStringLiteral("número"));
    const QCommandLineOption errores(
        QStringLiteral("errores"),
        QStringLiteral("Acepta con errores (AceptadoConErrores, código 2000) los registros de la "
                       "factura con ese número. Se puede repetir."),
        QStringLiteral("número"));
    const QCommandLineOption espera(
        QStringLiteral("espera"),
        QStringLiteral("Segundos de espera entre envíos que pide cada respuesta (60)."),
        QStringLiteral("segundos"), QStringLiteral("60"));
    const QCommandLineOption callar(
        QStringLiteral("callar"),
        QStringLiteral("Acepta los mensajes y no contesta nunca: el programa agota su espera."));
    opciones.addOptions({carpeta, puerto, rechazar, errores, espera, callar});
    // process handles --help and unknown options by printing and exiting, before any check below
    // runs.
    opciones.process(app);

    QTextStream error(stderr);
    bool bien = false;
    // Bad arguments exit with 2; a missing environment or failed setup exits with 1. Port 0 is
    // refused here although iniciar would accept it.
    const uint numeroPuerto = opciones.value(puerto).toUInt(&bien);
    if (!bien || numeroPuerto == 0 || numeroPuerto > 65535) {
        error << "El puerto debe ser un número entre 1 y 65535: " << opciones.value(puerto) << '\n';
        return 2;
    }
    const int segundos = opciones.value(espera).toInt(&bien);
    if (!bien || segundos < 0) {
        error << "La espera debe ser un número de segundos: " << opciones.value(espera) << '\n';
        return 2;
    }
    // Checked before preparar, so no certificates are made on a machine that could not serve them.
    if (!QSslSocket::supportsSsl()) {
        error << "Qt no tiene TLS en este equipo: no se puede ofrecer HTTPS.\n";
        return 1;
    }
    CertificadosPrueba certificados;
    QString motivo;
    // An empty claveNueva makes preparar invent a password when it creates the folder; a reused
    // folder keeps its own.
    if (!certificados.preparar(opciones.value(carpeta), QString(), &motivo)) {
        error << motivo << '\n';
        return 1;
    }
    const QStringList rechazadas = opciones.values(rechazar);
    const QStringList conErrores = opciones.values(errores);
    // Sets give exact lookups and collapse repeated numbers. A number given to both options is
    // rejected, because rechazo is checked first.
    const QSet<QString> rechazo(rechazadas.begin(), rechazadas.end());
    const QSet<QString> aviso(conErrores.begin(), conErrores.end());

    ServicioLocal servicio;
    servicio.callar = opciones.isSet(callar);
    servicio.alFallar = [](const QString &razon) {
        anotar(QStringLiteral("Conexión fallida: %1").arg(razon));
    };
    // Captures servicio by reference, so each log line reads callar as it is when the request
    // arrives; servicio outlives app.exec.
    servicio.alRecibir = [&servicio](const QByteArray &peticion) {
        anotar(
            QStringLiteral("Mensaje recibido con %1 registros%2")
                .arg(registrosEn(peticion))
                .arg(servicio.callar ? QStringLiteral(": no se contesta.") : QStringLiteral(".")));
    };
    // Captures main's locals by reference; they stay alive while the event loop runs. Incoming
    // invoice numbers are trimmed before lookup, but option values are not.
    servicio.respuesta = [&](const QByteArray &peticion) {
        QStringList lineas;
        const QByteArray texto = contestar(
            peticion, segundos,
            [&](const QString &numero) {
                const QString n = numero.trimmed();
                if (rechazo.contains(n))
                    return QStringLiteral("Incorrecto");
                if (aviso.contains(n))
                    return QStringLiteral("AceptadoConErrores");
                return QStringLiteral("Correcto");
            },
            &lineas);
        // contestar fills lineas with one entry per record, and each entry is logged on its own
        // indented line.
        anotar(QStringLiteral("Contestado:\n    %1").arg(lineas.join(QStringLiteral("\n    "))));
        return texto;
    };
    if (!servicio.iniciar(certificados.servidor, certificados.claveServidor, certificados.autoridad,
                          quint16(numeroPuerto))) {
        error << "No se puede escuchar en el puerto " << numeroPuerto << ": " << servicio.error()
              << ".\nElija otro con --puerto.\n";
        return 1;
    }

    // Prints the values to enter in the program's settings, with native path separators and the
    // client password in clear.
    QTextStream &s = salida();
    s << "Servicio de prueba de la Agencia Tributaria escuchando.\n\n"
      << "En el programa: Configuración, pestaña \"Opciones de datos\", grupo \"Envío de "
         "registros a la Agencia Tributaria\":\n"
      << "  Servicio:                   Pruebas\n"
      << "  Dirección:                  " << servicio.direccion() << '\n'
      << "  Certificado:                " << QDir::toNativeSeparators(certificados.ficheroCliente())
      << '\n'
      << "  Contraseña:                 " << certificados.clave << '\n'
      << "  Autoridad de certificación: "
      << QDir::toNativeSeparators(certificados.ficheroAutoridad()) << "\n\n";
    if (!rechazadas.isEmpty())
        s << "Facturas cuyos registros se rechazan (1100): "
          << rechazadas.join(QStringLiteral(", ")) << '\n';
    if (!conErrores.isEmpty())
        s << "Facturas cuyos registros se aceptan con errores (2000): "
          << conErrores.join(QStringLiteral(", ")) << '\n';
    s << "Espera entre envíos que pide cada respuesta: " << segundos << " segundos\n";
    if (servicio.callar)
        s << "No se contesta a ningún mensaje (--callar).\n";
    s << "Ctrl+C para terminar.\n\n";
    s.flush();
    // Serves requests from the event loop until the process is stopped.
    return app.exec();
}
