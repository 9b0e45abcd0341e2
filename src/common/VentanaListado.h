#pragma once

#include "common/VentanaRegistro.h"

#include <QDate>

class CajaFecha;
class ModeloConsulta;
class QHBoxLayout;
class QPushButton;

// A listing window: a record window of one page whose selection the main window's listing mode
// chooses when it is shown. Over the record-window machinery it adds the row of selection
// controls, the selections that run as a query shown in the same grid, the period checks and
// the preview of what the grid shows.
class VentanaListado : public VentanaRegistro {
    Q_OBJECT
public:
    explicit VentanaListado(const DeclaracionVentana &decl, QWidget *parent = nullptr);

    // Reads the listing mode, opens the tables and applies the mode: once, when first shown
    // (tests call it directly).
    void prepararListado();
    int modo() const { return m_modo; }
    // Whether the grid and its records are shown (selections made in the window hide them
    // until the user filters).
    bool datosVisibles() const;
    // What the grid and the printed listing read: the selection's query once it runs one,
    // otherwise the window's table.
    DataSet *datosListado() const;
    // "&Filtrar"
    QPushButton *botonFiltrar() const { return m_filtrar; }
    // "&Filtrar": the selection chosen in the window.
    virtual void filtrar() = 0;
    // The printed listing of what the grid shows.
    virtual Listado listado() const = 0;
    // What the printed listing walks, opened: by default what the grid shows.
    virtual DataSet *datosImpresion() { return datosListado(); }

    // The common parts of a listing's declaration: one "Lista" page, the commands "Imprimir
    // listado" (F11) and "Cerrar ventana" (F12) on the bar, in " Fichero " and in the context
    // menu, nothing stored on close.
    static DeclaracionVentana declaracion(const QString &nombre, const QString &titulo,
                                          const QString &tabla, const QString &ayudaImprimir);

protected:
    // Before the tables open and after, with the mode read.
    virtual void antesDeAbrir(int modo) { Q_UNUSED(modo) }
    virtual void aplicarModo(int modo) = 0;
    // Previews listado(); a selection the user has not made yet is filtered first.
    void imprimir() override;
    // Closes what the window opened besides its table.
    virtual void cerrarTablas() {}
    QWidget *crearEdicion() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    // The selection row, where windows put their controls.
    QHBoxLayout *capaSeleccion() const { return m_capa; }
    // A label with its buddy in the selection row; returns the label.
    QLabel *anadirEtiquetado(const QString &texto, QWidget *control);
    CajaFecha *crearFecha(const QString &nombre);
    void mostrarDatos(bool visibles);
    // What mostrarDatos() shows and hides, instead of the grid.
    void setVistaDatos(QWidget *vista) { m_vista = vista; }
    // The table within `filtro`, its total computed and the grid shown.
    void filtrarTabla(const QString &filtro);
    // The grid shows `consulta` from now on; the table is closed.
    void mostrarConsulta(Query *consulta);
    // The period of two date boxes. A box left empty: "Seleccione el intervalo de fechas a
    // filtrar." and the focus on `desde`; a date that cannot be read: its own message. False
    // when the period is not complete.
    bool leerPeriodo(CajaFecha *desde, CajaFecha *hasta, QDate &inicio, QDate &fin);

private:
    QWidget *m_seleccion;
    QHBoxLayout *m_capa;
    QPushButton *m_filtrar;
    QWidget *m_vista = nullptr;
    Query *m_consulta = nullptr;
    ModeloConsulta *m_modeloConsulta = nullptr;
    int m_modo = 0;
    bool m_listo = false;
};
