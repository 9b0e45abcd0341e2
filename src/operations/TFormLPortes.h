#pragma once

#include "common/VentanaListado.h"
#include "operations/ListadosOperaciones.h"

class CajaFecha;
class ListaBusqueda;
class QComboBox;

// The listing of hauls ("FormLPortes") or of reports ("FormLReportes"): the records not
// invoiced, not reported or not collected, those of one client not invoiced, and those loaded
// or unloaded at a place within a period, with their count and total price; printed in
// landscape.
class TFormLPortes : public VentanaListado {
    Q_OBJECT
public:
    using Documento = ListadosOperaciones::Documento;
    using Estado = ListadosOperaciones::Estado;

    explicit TFormLPortes(Documento documento = Documento::Portes, QWidget *parent = nullptr);

    Estado estado() const { return m_estado; }
    // The printed filter caption of the selection shown.
    QString rotulo() const { return m_rotulo; }
    Listado listado() const override;
    void filtrar() override;

protected:
    void antesDeAbrir(int modo) override;
    void aplicarModo(int modo) override;
    void abrirTablas() override;
    void cerrarTablas() override;

private:
    static DeclaracionVentana declaracion(Documento documento);

    Documento m_documento;
    Estado m_estado = Estado::Directo;
    QString m_rotulo;
    Table *m_clientes;
    Table *m_lugares;
    Query *m_tc;
    CajaFecha *m_desde;
    CajaFecha *m_hasta;
    QList<QWidget *> m_periodo;
    QComboBox *m_lugar;
    ListaBusqueda *m_cliente;
};
