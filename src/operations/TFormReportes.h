#pragma once

#include <QKeySequence>
#include <QWidget>

class PaginaGrafico;
class QAction;
class QMenu;
class QTabWidget;
class QToolBar;
class RejillaAgrupada;
class Table;

// The reports window: every report in a grid that sorts, groups, filters and sums, with the
// commands that add, change, delete, print and export them, and a chart of their amounts.
class TFormReportes : public QWidget {
    Q_OBJECT
public:
    explicit TFormReportes(QWidget *parent = nullptr);
    ~TFormReportes() override;

    Table *reportes() const { return m_reportes; }
    RejillaAgrupada *rejilla() const { return m_rejilla; }
    PaginaGrafico *grafico() const { return m_grafico; }
    QTabWidget *paginas() const { return m_paginas; }
    // Where the grid keeps its layout: the user's settings, not the program's.
    static QString ficheroDiseno();

    void nuevo();
    void modificar();
    void eliminar();
    void imprimir();
    void cerrar();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QAction *crearAccion(const QString &nombre, const QString &texto, const QString &ayuda,
                         const QKeySequence &tecla = QKeySequence());
    void crearBarra();
    void mostrarEditor();
    void exportar(int formato);
    void marcarVista();

    Table *m_reportes;
    Table *m_reportesGrafico;
    RejillaAgrupada *m_rejilla;
    PaginaGrafico *m_grafico;
    QTabWidget *m_paginas;
    QToolBar *m_barra = nullptr;
    QMenu *m_fichero;
    QMenu *m_vista;
    QMenu *m_exportar;
    QAction *m_actFiltros;
    QAction *m_actAgrupaciones;
    QAction *m_actSumario;
    bool m_disenoLeido = false;
};
