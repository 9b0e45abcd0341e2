/*
 * Runs the opening check on the invoice register. A quick test on the caller's connection decides
 * whether anything starts. The check then runs on a QThread that receives only the file name and
 * server parameters, and its outcome comes back through shared pointers that are read once the
 * thread has finished.
 */
#include "invoicing/VerificacionRegistro.h"

#include "common/Mensajes.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QPointer>
#include <QThread>
#include <memory>

void verificarRegistroAlAbrir(Connection &db, QObject *contexto) {
    try {
        // A StoreError during this test means no check is run and no message is shown.
        if (!db.isOpen() || !RegistroFacturacion(db).existe())
            return;
    } catch (const StoreError &) {
        return;
    }
    const QString fichero = db.databaseFile();
    const ServerParams servidor = db.serverParams();
    auto resultado = std::make_shared<ComprobacionRegistro>();
    auto error = std::make_shared<QString>();
    QThread *hilo = QThread::create([fichero, servidor, resultado, error] {
        try {
            *resultado = RegistroFacturacion::verificarAparte(fichero, servidor);
        } catch (const StoreError &e) {
            *error = e.message();
        }
    });
    // The thread deletes itself once it has finished.
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // With contexto as receiver, the handler runs in contexto's thread and is dropped if contexto
    // is gone. An error text takes precedence over the check result.
    QObject::connect(hilo, &QThread::finished, contexto, [resultado, error] {
        if (!error->isEmpty())
            msError(QStringLiteral("No se ha podido comprobar el registro de facturación:\r\r") +
                    *error);
        else if (!resultado->correcta())
            msError(resultado->texto(), QStringLiteral("Registro de facturación"));
    });
    hilo->start(QThread::LowPriority);
}
