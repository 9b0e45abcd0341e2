#pragma once

#include "common/VentanaRegistro.h"

class RejillaEdicion;

// "Vencimientos de seguros": every insurance policy of every vehicle, corrected in place,
// filtered by expiry state, vehicle and expiry period, with their number and premium total, and
// printed. A policy has expired when the user says so in "Vencido"; no date decides it.
class TFormVencimientosSeguros : public VentanaRegistro {
    Q_OBJECT
public:
    explicit TFormVencimientosSeguros(QWidget *parent = nullptr);

    RejillaEdicion *rejillaSeguros() const { return m_rejilla; }
    // "LISTADO DE SEGUROS" of the policies as filtered, with the bottom bar's filter and totals.
    Listado listado() const;

protected:
    QWidget *crearEdicion() override { return nullptr; }
    void imprimir() override;
    void closeEvent(QCloseEvent *e) override;

private:
    static DeclaracionVentana declaracion();
    // The search box: the first policy, in the list's order, whose plate begins with the text.
    void buscarMatricula(const QString &texto);

    RejillaEdicion *m_rejilla = nullptr;
};
