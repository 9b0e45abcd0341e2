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
    // The invoice register of companies that keep one.
    void emitirFactura();
    void anularFactura();
    void facturaRectificativa();
    void verificarRegistro();
    // Whether the current invoice has its record in the register: its fiscal data are locked.
    bool facturaRegistrada() const;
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
    bool puedeEliminar() override;
    void comprobarRegistro() override;
    QString preguntaEliminar() const override;
    void eliminarRegistro() override;
    void closeEvent(QCloseEvent *e) override;

private:
    static DeclaracionVentana declaracion();
    void seguirCliente();
    // The current invoice's number once pending edits are stored; empty when there is none.
    QString facturaAImprimir();
    // Before an invoice of a company with the register prints: issued, or issued now if the
    // user agrees. False: nothing is printed.
    bool emitidaParaImprimir(const QString &numero);
    bool registroActivo() const;
    // The register commands shown as the company keeps a register, and the invoice's fiscal
    // data read-only once it has its record.
    void seguirRegistro();
    QString nifEmpresa() const;

    Table *m_lineas;
    Table *m_clientes;
    RejillaEdicion *m_rejillaLineas = nullptr;
    CajaDatos *m_numero = nullptr;
    ListaBusquedaDatos *m_cliente = nullptr;
    QLabel *m_pais = nullptr;
    QLabel *m_etiquetaOtro = nullptr;
    QLabel *m_estadoRegistro = nullptr;
    // What the register locks once the invoice is issued.
    QList<QWidget *> m_fiscales;
    QString m_numeroRegistrado; // the current invoice's number while it is locked
    std::function<QString()> m_elegirPdf;
};
