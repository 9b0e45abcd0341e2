#pragma once

#include <QDialog>

class CajaDatos;
class CajaFechaDatos;
class CajaImporteDatos;
class DataSource;
class ListaBusquedaDatos;
class MemoDatos;
class QCheckBox;
class QPushButton;
class Table;

// The report editor: adds, changes or shows one report of the shared report cursor, in the edit
// mode the caller leaves in the main window ("nuevo", "modificar" with the cursor on the report
// in edit state, or "zoom" for the report whose ID is the edit key). A report stored here is
// linked to the trip of its number, or, when there is none, the trip is made from it if the
// user wants, in the same change.
class TFormReportesG : public QDialog {
    Q_OBJECT
public:
    explicit TFormReportesG(QWidget *parent = nullptr);
    ~TFormReportesG() override;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void empezar();
    void cerrarCursor();
    void nuevoLugar();

    Table *m_reportes;
    DataSource *m_fuente;
    QString m_modo;
    CajaDatos *m_numero;
    CajaFechaDatos *m_fecha;
    ListaBusquedaDatos *m_cliente;
    CajaImporteDatos *m_precio;
    ListaBusquedaDatos *m_camion;
    ListaBusquedaDatos *m_carga;
    ListaBusquedaDatos *m_descarga;
    QCheckBox *m_facturado;
    QCheckBox *m_pagado;
    MemoDatos *m_notas;
    QPushButton *m_aceptar;
    QPushButton *m_cancelar;
    bool m_empezado = false;
};
