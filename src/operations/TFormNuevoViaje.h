#pragma once

#include "operations/NuevoViaje.h"

#include <QDialog>

class CajaDatos;
class CajaFecha;
class CajaFechaDatos;
class CajaImporteDatos;
class DataSource;
class ListaBusqueda;
class ListaBusquedaDatos;
class MemoDatos;
class QGroupBox;
class QLineEdit;
class QPushButton;
class RejillaEdicion;
class Table;

// The new-trip wizard: a driver's job typed in one pass, the haul, then its report, then the
// trip with its arrival, kilometres, trailer and fuel. Each step is stored when it is left;
// "Validar" ends the cycle and offers another, "Cancelar" takes back what the cycle stored.
class TFormNuevoViaje : public QDialog {
    Q_OBJECT
public:
    explicit TFormNuevoViaje(QWidget *parent = nullptr);
    ~TFormNuevoViaje() override;

    void reject() override;
    const NuevoViaje &ciclo() const { return m_ciclo; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *e) override;

private:
    QGroupBox *crearPanelPorte();
    QGroupBox *crearPanelReporte();
    QGroupBox *crearPanelViaje();
    void empezarCiclo();
    void pasoReporte();
    void pasoViaje();
    // Stores the trip when it is new or changed; false (and the error shown) when it cannot.
    bool grabarViaje();
    bool validar();
    void nuevoLugar();
    void ajustarTamano();
    void recuperarFoco();
    LlegadaViaje llegada() const;

    NuevoViaje m_ciclo;
    Table *m_portes;
    Table *m_reportes;
    Table *m_viaje;
    Table *m_combustible;
    DataSource *m_fuentePorte;
    DataSource *m_fuenteReporte;

    QGroupBox *m_panelPorte;
    CajaDatos *m_numero = nullptr;
    QPushButton *m_siguientePorte = nullptr;

    QGroupBox *m_panelReporte;
    CajaFechaDatos *m_fechaReporte = nullptr;
    QPushButton *m_siguienteReporte = nullptr;

    QGroupBox *m_panelViaje;
    CajaFecha *m_llegada = nullptr;
    QLineEdit *m_dias = nullptr;
    QLineEdit *m_kmSalida = nullptr;
    QLineEdit *m_kmLlegada = nullptr;
    QLineEdit *m_kmTotales = nullptr;
    ListaBusqueda *m_remolque = nullptr;
    RejillaEdicion *m_rejilla = nullptr;

    QPushButton *m_cancelar;
    QPushButton *m_validar;
    bool m_empezado = false;
    // The trip step changed since the trip was stored.
    bool m_viajeCambiado = false;
    bool m_cerrando = false;
};
