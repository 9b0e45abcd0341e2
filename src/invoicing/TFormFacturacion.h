#pragma once

#include "common/VentanaRegistro.h"

#include <functional>

class CajaDatos;
class ListaBusquedaDatos;
class QLabel;
class RejillaEdicion;

// The invoices window: the record window of "facturas.DB" with its lines ("detalle.DB") edited
// below the invoice, "Calcular factura" and "Cobrada Sí".
class TFormFacturacion : public VentanaRegistro {
    Q_OBJECT
public:
    explicit TFormFacturacion(QWidget *parent = nullptr);

    void calcularFactura();
    void cobrada();
    void imprimirEuros();
    void imprimirSobre();
    void imprimirListado();
    // Where the envelope's PDF goes when there is no printer; by default the user chooses.
    void fijarElegirPdf(std::function<QString()> elegir) { m_elegirPdf = std::move(elegir); }

    Table *lineas() const { return m_lineas; }
    RejillaEdicion *rejillaLineas() const { return m_rejillaLineas; }
    QString textoPais() const;
    QString etiquetaOtroImporte() const;

protected:
    QWidget *crearEdicion() override;
    void abrirTablas() override;
    void calcular() override { calcularFactura(); }
    void imprimir() override;
    void estado() override { cobrada(); }
    bool grabarDetalles() override;
    QString preguntaEliminar() const override;
    void eliminarRegistro() override;
    void closeEvent(QCloseEvent *e) override;

private:
    static DeclaracionVentana declaracion();
    void seguirCliente();
    // The current invoice's number once pending edits are stored; empty when there is none.
    QString facturaAImprimir();

    Table *m_lineas;
    Table *m_clientes;
    RejillaEdicion *m_rejillaLineas = nullptr;
    CajaDatos *m_numero = nullptr;
    ListaBusquedaDatos *m_cliente = nullptr;
    QLabel *m_pais = nullptr;
    QLabel *m_etiquetaOtro = nullptr;
    std::function<QString()> m_elegirPdf;
};
