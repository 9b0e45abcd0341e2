#pragma once

#include "common/VentanaListado.h"
#include "invoicing/ListadoFacturas.h"

class ListaBusqueda;
class QLabel;

// The invoices listing ("FormLFacturas"): the invoices not collected or not booked, of every
// client or of one, one at a time with its client, lines and totals, their count and total
// amount; printed with each invoice's head and lines, grouped under their clients or under the
// one client.
class TFormLFacturas : public VentanaListado {
    Q_OBJECT
public:
    explicit TFormLFacturas(QWidget *parent = nullptr);

    const ListadoFacturas::Modo &modoFacturas() const { return m_modo; }
    // "Factura n de m"
    QString posicionFactura() const;
    Listado listado() const override;
    void filtrar() override;
    DataSet *datosImpresion() override;
    Table *lineas() const { return m_lineas; }
    Table *cliente() const { return m_cliente; }

protected:
    void antesDeAbrir(int modo) override;
    void aplicarModo(int modo) override;
    void abrirTablas() override;
    void cerrarTablas() override;

private:
    static DeclaracionVentana declaracion();
    QWidget *crearPanel();
    void actualizarPosicion();

    ListadoFacturas::Modo m_modo;
    Table *m_lineas;
    Table *m_cliente;
    Table *m_clientes;
    Query *m_impresion;
    ListaBusqueda *m_selector;
    QWidget *m_panel;
    QLabel *m_posicion;
};
