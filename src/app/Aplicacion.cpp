#include "app/Aplicacion.h"

#include "common/EstiloPrograma.h"
#include "common/Mensajes.h"
#include "store/StoreError.h"

#include <QDebug>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <exception>

Aplicacion::Aplicacion(int &argc, char **argv) : QApplication(argc, argv) {
    setStyle(new EstiloPrograma);
    // Qt's own dialogs (files, printing, the print preview, colours) speak the program's
    // language; without the translations installed they stay in English.
    auto *traductor = new QTranslator(this);
    if (traductor->load(QStringLiteral("qtbase_es"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(traductor);
    else
        delete traductor;
}

bool Aplicacion::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const StoreError &e) {
        mostrarFallo(e.message());
    } catch (const std::exception &e) {
        mostrarFallo(QString::fromUtf8(e.what()));
    } catch (...) {
        mostrarFallo(QStringLiteral("Se ha producido un error inesperado."));
    }
    return false;
}

// The box waits for the event loop: the handler that failed (a paint, often) unwinds first. A
// failure that repeats while its box is pending or just closed (every repaint of the same grid)
// is not shown again.
void Aplicacion::mostrarFallo(const QString &texto) {
    qWarning().noquote() << "Error:" << texto;
    const bool repetido =
        texto == m_ultimo &&
        (m_pendiente || m_mostrando || (m_desdeUltimo.isValid() && m_desdeUltimo.elapsed() < 2000));
    if (repetido || m_mostrando)
        return;
    m_ultimo = texto;
    m_pendiente = true;
    QTimer::singleShot(0, this, [this, texto] {
        m_pendiente = false;
        m_mostrando = true;
        msError(texto);
        m_mostrando = false;
        m_desdeUltimo.start();
    });
}
