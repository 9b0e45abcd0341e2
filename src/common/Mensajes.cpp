/*
 * Implements the message service with Qt's own dialogs and sends every ms* helper and pedirTexto
 * through whichever service is installed. A file-level CajasDeMensaje is the default; instalar
 * swaps a global pointer, and actual hands out the object it points to, so a test double installed
 * there receives every box. Each helper fixes an icon type and a button set, and mostrar reports
 * whether the affirmative button was the one clicked.
 */
#include "common/Mensajes.h"

#include "common/Programa.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class CajasDeMensaje : public ServicioMensajes {
public:
    bool mostrar(TipoMensaje tipo, const QString &titulo, const QString &texto,
                 Botones botones) override {
        QMessageBox::Icon icono = QMessageBox::NoIcon;
        switch (tipo) {
        case TipoMensaje::Error:
            icono = QMessageBox::Critical;
            break;
        case TipoMensaje::Informacion:
            icono = QMessageBox::Information;
            break;
        case TipoMensaje::Atencion:
            icono = QMessageBox::Warning;
            break;
        case TipoMensaje::Confirmacion:
            icono = QMessageBox::Question;
            break;
        case TipoMensaje::Plano:
            break;
        }
        QString lineas = texto;
        // Pairs are replaced before lone carriage returns, so "a\r\nb" becomes "a\nb" and not two
        // line breaks.
        lineas.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lineas.replace('\r', '\n');
        // The box starts with no buttons because Spanish-captioned ones are added below; it is
        // parented to the active window, which may be null.
        QMessageBox caja(icono, titulo, lineas, QMessageBox::NoButton,
                         QApplication::activeWindow());
        // si remembers the affirmative button so the result can be told from the button actually
        // clicked.
        QPushButton *si = nullptr;
        switch (botones) {
        case Botones::Aceptar:
            si = caja.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
            break;
        case Botones::SiNo:
            // The ampersand gives the button an Alt+S shortcut.
            si = caja.addButton(QStringLiteral("&Sí"), QMessageBox::YesRole);
            // Escape presses No, so dismissing the box counts as a refusal.
            caja.setEscapeButton(caja.addButton(QStringLiteral("&No"), QMessageBox::NoRole));
            break;
        case Botones::AceptarCancelar:
            si = caja.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
            caja.setEscapeButton(
                caja.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole));
            break;
        }
        // Enter picks the affirmative button.
        caja.setDefaultButton(si);
        caja.exec();
        return caja.clickedButton() == si;
    }

    std::optional<QString> pedirTexto(const QString &titulo, const QString &pregunta,
                                      const QString &propuesto) override {
        QInputDialog dialogo(QApplication::activeWindow());
        dialogo.setWindowTitle(titulo);
        dialogo.setLabelText(pregunta);
        dialogo.setTextValue(propuesto);
        dialogo.setOkButtonText(QStringLiteral("Aceptar"));
        dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
        // Cancel or closing the dialog gives nothing; an accepted empty answer is an empty string,
        // which callers can tell apart from a cancel.
        if (dialogo.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialogo.textValue();
    }
};

// The default service has static storage; g_servicio starts at it and instalar replaces a null
// argument with it, so actual never dereferences null.
CajasDeMensaje g_cajas;
ServicioMensajes *g_servicio = &g_cajas;

} // namespace

ServicioMensajes &ServicioMensajes::actual() {
    return *g_servicio;
}

// Ownership stays with the caller: the previous pointer is only returned, never deleted, so a test
// can pass it back to restore what was there.
ServicioMensajes *ServicioMensajes::instalar(ServicioMensajes *servicio) {
    ServicioMensajes *anterior = g_servicio;
    g_servicio = servicio ? servicio : &g_cajas;
    return anterior;
}

void msError(const QString &texto, const QString &titulo) {
    ServicioMensajes::actual().mostrar(TipoMensaje::Error, titulo, texto, Botones::Aceptar);
}

void msInfo(const QString &texto, const QString &titulo) {
    ServicioMensajes::actual().mostrar(TipoMensaje::Informacion, titulo, texto, Botones::Aceptar);
}

void msAtencion(const QString &texto, const QString &titulo) {
    ServicioMensajes::actual().mostrar(TipoMensaje::Atencion, titulo, texto, Botones::Aceptar);
}

bool msSi(const QString &texto, const QString &titulo) {
    return ServicioMensajes::actual().mostrar(TipoMensaje::Confirmacion, titulo, texto,
                                              Botones::SiNo);
}

// Unlike msSi, this shows the warning icon with Aceptar and Cancelar.
bool msOK(const QString &texto, const QString &titulo) {
    return ServicioMensajes::actual().mostrar(TipoMensaje::Atencion, titulo, texto,
                                              Botones::AceptarCancelar);
}

void msPlano(const QString &texto) {
    ServicioMensajes::actual().mostrar(TipoMensaje::Plano, Programa::titulo(), texto,
                                       Botones::Aceptar);
}

std::optional<QString> pedirTexto(const QString &titulo, const QString &pregunta,
                                  const QString &propuesto) {
    return ServicioMensajes::actual().pedirTexto(titulo, pregunta, propuesto);
}
