#pragma once

#include "common/VentanaRegistro.h"

class CajaDatos;
class ModeloRegistros;
class Query;
class QLabel;
class QTableView;
class QTableWidget;
class QTabWidget;

// The trucks window: the record window of "camiones.DB" (tractor units and trailers) with three
// inner pages under the vehicle: its insurance policies edited in place, its expenses summed
// per type and its tyre changes. A vehicle that hauls, reports, expenses or trips name cannot
// be deleted; one that goes takes its policies with it.
class TFormCamiones : public VentanaRegistro {
    Q_OBJECT
public:
    explicit TFormCamiones(QWidget *parent = nullptr);

    // "Calcular totales": the sum of the vehicle's premiums after "Total seguros:".
    void calcularTotales();
    // The tyre-change editor for a new change, or to finish the selected one.
    void nuevoCambio();
    void finalizarCambio();
    void nuevo() override;

    QString textoTotalSeguros() const;
    Table *seguros() const { return m_seguros; }
    Table *neumaticos() const { return m_neumaticos; }
    RejillaEdicion *rejillaSeguros() const { return m_rejillaSeguros; }
    QTableWidget *rejillaGastos() const { return m_gastos; }
    QTabWidget *paginasCamion() const { return m_paginasCamion; }

    // The sheet of the current vehicle ("LISTADO DE CAMIÓN") and the policies it lists, read
    // apart from the window's list: printing leaves its filter and vehicle as they were.
    Listado hoja() const;
    DataSet *segurosHoja();

protected:
    QWidget *crearEdicion() override;
    void abrirTablas() override;
    void calcular() override { calcularTotales(); }
    void imprimir() override;
    bool grabarDetalles() override;
    void comprobarRegistro() override;
    bool puedeEliminar() override;
    QString preguntaEliminar() const override;
    void eliminarRegistro() override;
    void closeEvent(QCloseEvent *e) override;

private:
    static DeclaracionVentana declaracion();
    void cambioDeCamion();
    void leerGastos();
    QString matricula() const;
    bool abrirEditorNeumaticos(const QString &modo);

    Table *m_seguros;
    Table *m_neumaticos;
    Table *m_camioneros;
    Query *m_hoja;
    CajaDatos *m_matricula = nullptr;
    RejillaEdicion *m_rejillaSeguros = nullptr;
    QLabel *m_totalSeguros = nullptr;
    QTableWidget *m_gastos = nullptr;
    QTableView *m_rejillaNeumaticos = nullptr;
    ModeloRegistros *m_modeloNeumaticos = nullptr;
    QTabWidget *m_paginasCamion = nullptr;
};
