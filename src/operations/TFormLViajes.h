#pragma once

#include "common/VentanaListado.h"
#include "operations/ListadosOperaciones.h"

class CajaFecha;
class ListaBusqueda;
class QCheckBox;
class QLineEdit;

// The trips listing ("FormLViajes"): the trips of a driver, not collected, from or to a place,
// or loading and/or unloading at a place or country within a period of departures, with their
// count and total profit; printed in landscape with the sums of days, kilometres, costs,
// income and profit.
class TFormLViajes : public VentanaListado {
    Q_OBJECT
public:
    using Estado = ListadosOperaciones::Estado;

    explicit TFormLViajes(QWidget *parent = nullptr);

    Estado estado() const { return m_estado; }
    QString rotulo() const { return m_rotulo; }
    Listado listado() const override;
    void filtrar() override;

protected:
    void antesDeAbrir(int modo) override;
    void aplicarModo(int modo) override;
    void abrirTablas() override;
    void cerrarTablas() override;

private:
    static DeclaracionVentana declaracion();

    Estado m_estado = Estado::NoCobrados;
    QString m_rotulo;
    Table *m_lugares;
    Table *m_camioneros;
    Query *m_c;
    ListaBusqueda *m_lugar;
    ListaBusqueda *m_camionero;
    QLineEdit *m_pais;
    CajaFecha *m_desde;
    CajaFecha *m_hasta;
    QCheckBox *m_carga;
    QCheckBox *m_descarga;
    QList<QWidget *> m_controlesPais;
};
