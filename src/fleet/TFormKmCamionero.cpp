/*
 * Builds the kilometres window for one driver on the same VentanaKilometros base as the vehicle
 * window. The picker reads Camioner.DB ordered by Apellidos and keyed by CIF. The figures add a
 * driver's pay computed from the chosen record and the selected period. The overrides mirror the
 * vehicle window: textosCifras fills the figure texts, lineaElegido and completarListado describe
 * the chosen driver, and the sheet lists arrival dates but not fuel or price columns.
 */
#include "fleet/TFormKmCamionero.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"

DeclaracionKilometros TFormKmCamionero::declaracion() {
    DeclaracionKilometros d;
    d.por = KilometrosViajes::Por::Camionero;
    d.nombre = QStringLiteral("FormKmCamionero");
    d.titulo = QStringLiteral("Kilómetros realizados por un camionero");
    d.tablaElegir = QStringLiteral("Camioner.DB");
    d.ordenElegir = QStringLiteral("Apellidos");
    d.columnasElegir = {{QStringLiteral("Apellidos"), QStringLiteral("Apellidos"), 160},
                        {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 120},
                        {QStringLiteral("CIF"), QStringLiteral("N.I.F."), 90}};
    d.claveElegir = QStringLiteral("CIF");
    d.etiquetaElegir = QStringLiteral("&Seleccione el camionero:");
    d.ayudaElegir = QStringLiteral("Seleccione el camionero");
    d.sinElegir = QStringLiteral("Seleccione el camionero a filtrar.");
    d.ayudaCalcular = QStringLiteral(
        "Calcula los km realizados por el camionero seleccionado en el período seleccionado");
    d.ayudaImprimir = QStringLiteral("Imprime el listado de portes actual");
    d.pestanaGrafico = QStringLiteral("Gráfico");
    d.tituloGrafico = QStringLiteral("KILÓMETROS REALIZADOS POR CAMIONERO");
    d.tituloListado = QStringLiteral("LISTADO DE KILÓMETROS REALIZADOS POR UN CAMIONERO");
    // The label "Total Kilómetros:" appears twice. Only the keys TxtKm and TxtKmTodos tell the two
    // figures apart, so code must always refer to figures by key.
    d.cifras = {
        {QStringLiteral("Total Kilómetros:"), QStringLiteral("TxtKm")},
        {QStringLiteral("Total días:"), QStringLiteral("TxtDias")},
        {QStringLiteral("Total Ingresos:"), QStringLiteral("TxtIngresos")},
        {QStringLiteral("Total Gastos:"), QStringLiteral("TxtGastos")},
        {QStringLiteral("Total beneficios:"), QStringLiteral("TxtBeneficios")},
        {QStringLiteral("Total Kilómetros:"), QStringLiteral("TxtKmTodos")},
        {QStringLiteral("% respecto al total:"), QStringLiteral("TxtPorcentaje")},
        {QStringLiteral("T. Ing. camionero:"), QStringLiteral("TxtSueldo")},
    };
    const auto derecha = Qt::AlignRight | Qt::AlignVCenter;
    // This grid has no PtaKm or ConsumoMedio columns, unlike the vehicle grid.
    d.columnasViajes = {
        {QStringLiteral("Numero"), QStringLiteral("Número Viaje"), 85},
        {QStringLiteral("Salida"), QStringLiteral("F. Salida"), 80},
        {QStringLiteral("Llegada"), QStringLiteral("F. Llegada"), 80},
        {QStringLiteral("Origen"), QStringLiteral("Origen"), 140},
        {QStringLiteral("Destino"), QStringLiteral("Destino"), 140},
        {QStringLiteral("Dias"), QStringLiteral("Días"), 45, derecha, false, Formato::kEntero},
        {QStringLiteral("KmViaje"), QStringLiteral("Km. Viaje"), 70, derecha, false,
         Formato::kEntero},
        {QStringLiteral("Ingresos"), QStringLiteral("Ingresos"), 90, derecha, false,
         Formato::kMoneda},
        {QStringLiteral("Gastos"), QStringLiteral("Gastos"), 90, derecha, false, Formato::kMoneda},
        {QStringLiteral("Ganancias"), QStringLiteral("Ganancias"), 90, derecha, false,
         Formato::kMoneda},
    };
    // Only this declaration sets menuContextual. The vehicle window keeps the field's default.
    d.menuContextual = true;
    return d;
}

// The default period comes from the shared settings. If instancia returns null, both date controls
// keep whatever the base set.
TFormKmCamionero::TFormKmCamionero(QWidget *parent) : VentanaKilometros(declaracion(), parent) {
    if (const ValoresPrincipales *v = ValoresPrincipales::instancia()) {
        desde()->setFecha(v->ajustes.inicio);
        hasta()->setFecha(v->ajustes.fin);
    }
}

QHash<QString, QString> TFormKmCamionero::textosCifras(const KilometrosViajes::Resultado &r) const {
    // Amounts here use FormatoKilometros::kNegativoEntero and Formato::kEntero, where the vehicle
    // window uses money formats.
    QHash<QString, QString> t =
        textosComunes(r, FormatoKilometros::kNegativoEntero, Formato::kEntero);
    // The period length passed is daysTo, which excludes the start day. A range ending on its
    // start day gives 0, and the first to the last day of a thirty-one-day month gives 30.
    // SueldoBase and PtsKm come from the chosen driver's record.
    const double sueldo = KilometrosViajes::sueldo(elegido(QStringLiteral("SueldoBase")),
                                                   elegido(QStringLiteral("PtsKm")),
                                                   fechaDesde().daysTo(fechaHasta()), r.km);
    t.insert(QStringLiteral("TxtSueldo"), importe(FormatoKilometros::kNegativoEntero, sueldo));
    return t;
}

// A chosen driver with Apellidos "Ruiz Gil" and Nombre "Ana" gives "Nombre: Ruiz Gil, Ana".
QString TFormKmCamionero::lineaElegido() const {
    return QStringLiteral("Nombre: ") + elegido(QStringLiteral("Apellidos")).toString() +
           QStringLiteral(", ") + elegido(QStringLiteral("Nombre")).toString();
}

void TFormKmCamionero::completarListado(Listado &l) const {
    using V = Listado::Valor;
    Listado::Bloque camionero;
    // The sheet prints the name first, followed by the NIF from CIF. The on-screen line built by
    // lineaElegido puts the surname first.
    camionero.texto =
        V::texto(QStringLiteral("Camionero: ") + elegido(QStringLiteral("Nombre")).toString() +
                 QStringLiteral("  ") + elegido(QStringLiteral("Apellidos")).toString() +
                 QStringLiteral("    NIF: ") + elegido(QStringLiteral("CIF")).toString());
    camionero.rect = QRectF(0, 2, 0, 5);
    l.bloquesTitulo << camionero;
    // The titles here are the ones l.columna looks up below, so renaming a column means renaming
    // it in the totals line too.
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")), 1);
    l.anadirColumna(QStringLiteral("F. Salida"), V::deCampo(QStringLiteral("Salida")), 1);
    l.anadirColumna(QStringLiteral("F. Llegada"), V::deCampo(QStringLiteral("Llegada")), 1);
    l.anadirColumna(QStringLiteral("Origen"), V::deCampo(QStringLiteral("Origen")), 1.6);
    l.anadirColumna(QStringLiteral("Destino"), V::deCampo(QStringLiteral("Destino")), 1.6);
    l.anadirColumna(QStringLiteral("Días"), V::deCampo(QStringLiteral("Dias"), Formato::kEntero),
                    0.5, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Km."), V::deCampo(QStringLiteral("KmViaje"), Formato::kEntero),
                    0.8, Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Ganancias"),
                    V::deCampo(QStringLiteral("Ganancias"), Formato::kMoneda), 1.1, Qt::AlignRight);
    // Days and km are summed as whole numbers and earnings as money. Each value sits under the
    // column with the matching title.
    Listado::LineaResumen totales;
    totales.etiqueta = QStringLiteral("Totales:");
    totales.valores << Listado::ValorResumen{QString(), sumaEntera(QStringLiteral("Dias")),
                                             l.columna(QStringLiteral("Días"))}
                    << Listado::ValorResumen{QString(), sumaEntera(QStringLiteral("KmViaje")),
                                             l.columna(QStringLiteral("Km."))}
                    << Listado::ValorResumen{
                           QString(),
                           Listado::Total::suma(QStringLiteral("Ganancias"), Formato::kMoneda),
                           l.columna(QStringLiteral("Ganancias"))};
    l.resumen << totales;
}
