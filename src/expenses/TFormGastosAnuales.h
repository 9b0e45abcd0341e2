#pragma once

#include <QWidget>

struct Listado;
class DataSource;
class ListaBusqueda;
class ModeloConsulta;
class PaginaGrafico;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableView;
class Query;
class Table;

// "Totales gastos e ingresos anuales de camiones": the monthly lines summed per truck and year,
// listed, filtered by truck and year, printed with each truck's description, drawn as bars
// across the trucks and passed to a spreadsheet. It reads the annual query only.
class TFormGastosAnuales : public QWidget {
    Q_OBJECT
public:
    enum class Vista { Lista, Filtrar, Graficos };

    explicit TFormGastosAnuales(QWidget *parent = nullptr);

    // Opens the query and reads the column widths: once, when first shown (tests call it).
    void preparar();
    Query *consulta() const { return m_consulta; }
    QAction *accion(const QString &nombre) const;
    void mostrar(Vista v);

    // The filters of the filter page: the truck of the drop-down, the year of its box.
    void filtrarMatricula();
    void filtrarAno();
    void quitarFiltros();
    QString textoFiltro() const;

    Listado listado() const;
    void imprimir();
    // "Pasar a Excel" asks for the file; pasarAExcel(fichero) writes it.
    void pasarAExcel();
    bool pasarAExcel(const QString &fichero);
    void actualizarGrafico();

    ListaBusqueda *camion() const { return m_camion; }
    QComboBox *ano() const { return m_ano; }
    QCheckBox *acumular() const { return m_acumular; }
    PaginaGrafico *grafico() const { return m_grafico; }
    QTableView *rejilla() const { return m_rejilla; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QAction *crearAccion(const char *nombre, const char *titulo, const char *ayuda,
                         const QKeySequence &tecla);
    QWidget *crearLista();
    QWidget *crearFiltro();
    QWidget *crearGraficos();
    void aplicarFiltro(const QString &expresion);
    void seguirConsulta();

    Query *m_consulta;
    DataSource *m_fuente;
    ModeloConsulta *m_modelo;
    QTabWidget *m_paginas;
    QTabWidget *m_inferior = nullptr;
    QTableView *m_rejilla = nullptr;
    QLabel *m_camionSeleccionado = nullptr;
    QLabel *m_estado;
    ListaBusqueda *m_camion = nullptr;
    QComboBox *m_ano = nullptr;
    QCheckBox *m_acumular = nullptr;
    PaginaGrafico *m_grafico = nullptr;
    QList<QRadioButton *> m_medidas;
    bool m_preparada = false;
    bool m_siguiendo = false;
};
