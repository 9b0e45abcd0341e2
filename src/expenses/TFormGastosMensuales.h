#pragma once

#include "common/VentanaRegistro.h"

#include <QDialog>

class ListaBusqueda;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableWidget;

// The monthly totals window: the lines of "gastomes.DB", each one truck's results in one month,
// added by the calculation for one truck or for many (TformSeleccionCamionesGastosMensuales),
// filtered by truck or by month and year, printed, drawn per truck and year and passed to a
// spreadsheet.
class TFormGastosMensuales : public VentanaRegistro {
    Q_OBJECT
public:
    explicit TFormGastosMensuales(QWidget *parent = nullptr);

    // "Añadir total mensual" with the truck, driver, month and year of the new-line page.
    void anadirTotalMensual();
    // "Añadir total varios camiones": the selection window, modal.
    void anadirVariosCamiones();
    // The month-and-year filter with the filter page's boxes.
    void filtrarMesAno();
    // "Pasar a Excel" asks for the file; pasarAExcel(fichero) writes it.
    void pasarAExcel();
    bool pasarAExcel(const QString &fichero);
    Listado listado() const;
    // The chart of the truck and year chosen on the chart page.
    void actualizarGrafico();
    void nuevo() override;

protected:
    QWidget *crearEdicion() override;
    void abrirTablas() override;
    void imprimir() override;
    void closeEvent(QCloseEvent *e) override;

private:
    static DeclaracionVentana declaracion();
    void crearFiltroMesAno();
    // "Camión seleccionado:" and the plate of the current line, following it.
    void crearCamionSeleccionado();
    // The figures of a line can be corrected in place in the list.
    void permitirCorreccion();
    void prepararGrafico();

    Table *m_camiones;
    Table *m_camioneros;
    Query *m_consultaGrafico;
    QLabel *m_camionSeleccionado = nullptr;
    ListaBusqueda *m_camion = nullptr;
    ListaBusqueda *m_camionero = nullptr;
    QComboBox *m_mes = nullptr;
    QComboBox *m_ano = nullptr;
    QComboBox *m_filtroMes = nullptr;
    QComboBox *m_filtroAno = nullptr;
    ListaBusqueda *m_camionGrafico = nullptr;
    QComboBox *m_anoGrafico = nullptr;
    QRadioButton *m_beneficio = nullptr;
    QRadioButton *m_consumo = nullptr;
    QRadioButton *m_kilometros = nullptr;
};

// The truck selection of the multi-truck run: every truck, several selectable, and the month and
// year for which their lines are added.
class TformSeleccionCamionesGastosMensuales : public QDialog {
    Q_OBJECT
public:
    explicit TformSeleccionCamionesGastosMensuales(QWidget *parent = nullptr);

    // "Realizar cálculo": checks, confirmation, the run with its progress and the final message.
    void realizarCalculo();
    void seleccionarTodos();
    void quitarSeleccion();
    QTableWidget *rejilla() const { return m_rejilla; }
    QComboBox *mes() const { return m_mes; }
    QComboBox *ano() const { return m_ano; }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QTableWidget *m_rejilla;
    QComboBox *m_mes;
    QComboBox *m_ano;
};
