#pragma once

#include "common/ColumnaRejilla.h"
#include "common/Listado.h"
#include "fleet/KilometrosViajes.h"

#include <QWidget>

class CajaFecha;
class ListaBusqueda;
class PaginaGrafico;
class QLabel;
class QTabWidget;
class QTableWidget;
class Table;

// The forms in which the kilometre windows show their figures, besides Formato's.
namespace FormatoKilometros {
// Positive amounts without cents.
inline const QString kGastos = QStringLiteral("###,###,###,##0;-###,###,###,##0.00;0");
// Negative amounts without cents.
inline const QString kNegativoEntero = QStringLiteral("###,###,###,##0.00;-###,###,###,##0;0");
inline const QString kPorcentaje = QStringLiteral("##0.00;-##0.00;0");
} // namespace FormatoKilometros

// What one of the kilometre windows is made of besides what they share.
struct DeclaracionKilometros {
    KilometrosViajes::Por por = KilometrosViajes::Por::Camion;
    QString nombre; // the window's objectName
    QString titulo;
    QString tablaElegir; // the chooser's table, one of the window's own
    QString ordenElegir; // its order
    QList<ColumnaRejilla> columnasElegir;
    QString claveElegir;
    QString etiquetaElegir;
    QString ayudaElegir;
    QString sinElegir; // the message when nothing is chosen
    QString ayudaCalcular;
    QString ayudaImprimir;
    QString pestanaGrafico;
    QString tituloGrafico; // the chart's first title line
    QString tituloListado;
    // The labels of the "Totales" page in their order: caption and objectName.
    QList<QPair<QString, QString>> cifras;
    // The grid of the trips: field, head and width.
    QList<ColumnaRejilla> columnasViajes;
    bool menuContextual = false;
};

// The window of the kilometres of one vehicle or one driver over a period: the chooser, the
// period, "Calcular" and the pages "Totales", "Listado de viajes" and the chart. The trips it
// counts are kept by the window itself and written into the work table
// "KmCamioneroListadoViajes.DB", which both kilometre windows share, before the chart or the
// listing reads it: each prints its own trips whatever the other one calculated since.
class VentanaKilometros : public QWidget {
    Q_OBJECT
public:
    VentanaKilometros(const DeclaracionKilometros &decl, QWidget *parent = nullptr);
    ~VentanaKilometros() override;

    ListaBusqueda *elegir() const { return m_elegir; }
    CajaFecha *desde() const { return m_desde; }
    CajaFecha *hasta() const { return m_hasta; }
    QTableWidget *rejilla() const { return m_rejilla; }
    PaginaGrafico *grafico() const { return m_grafico; }
    Table *trabajo() const { return m_trabajo; }
    const KilometrosViajes::Resultado &resultado() const { return m_resultado; }
    // The text of a label of the "Totales" page, by objectName.
    QString cifra(const QString &nombre) const;

    // Opens the window's tables and empties the work table; runs once, on the first show.
    void preparar();
    // "Calcular": false (and the message shown) when it could not run.
    bool calcular();
    // The listing of the last calculation, over the work table.
    Listado listado() const;
    void imprimir();
    // Writes the trips of the last calculation into the work table again.
    bool volcarTrabajo();

protected:
    const DeclaracionKilometros &decl() const { return m_decl; }
    // A field of the chosen vehicle or driver, as the chooser's table holds it.
    QVariant elegido(const QString &campo) const;
    QString textoDesde() const { return m_textoDesde; }
    QString textoHasta() const { return m_textoHasta; }
    QDate fechaDesde() const { return m_fechaDesde; }
    QDate fechaHasta() const { return m_fechaHasta; }
    // The value in the format followed by a blank and the company currency.
    QString importe(const QString &formato, double valor) const;
    // The kilometres in the format followed by " Km.".
    static QString kilometros(const QString &formato, double valor);
    // The texts every kilometre window shows: kilometres, days, income, expenses, others'
    // kilometres (in `formatoOtros`) and the share; profit in `formatoBeneficio`.
    // The printed sum of a whole-number column: of its lines as printed, rounded each, so that
    // it is the total on screen.
    static Listado::Total sumaEntera(const QString &campo);
    QHash<QString, QString> textosComunes(const KilometrosViajes::Resultado &r,
                                          const QString &formatoBeneficio,
                                          const QString &formatoOtros) const;

    // The texts of the "Totales" labels after a calculation, by objectName.
    virtual QHash<QString, QString> textosCifras(const KilometrosViajes::Resultado &r) const = 0;
    // The chart's second title line, naming the chosen one.
    virtual QString lineaElegido() const = 0;
    // The listing's title band about the chosen one, its columns and its summary.
    virtual void completarListado(Listado &l) const = 0;

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void mostrarViajes();

    DeclaracionKilometros m_decl;
    Table *m_tablaElegir;
    Table *m_trabajo;
    ListaBusqueda *m_elegir;
    CajaFecha *m_desde;
    CajaFecha *m_hasta;
    QTabWidget *m_paginas;
    QTableWidget *m_rejilla;
    PaginaGrafico *m_grafico;
    QHash<QString, QLabel *> m_cifras;
    KilometrosViajes::Resultado m_resultado;
    QMap<QString, QVariant> m_elegido;
    QString m_textoDesde;
    QString m_textoHasta;
    QDate m_fechaDesde;
    QDate m_fechaHasta;
    bool m_calculado = false;
    bool m_abierta = false;
};
