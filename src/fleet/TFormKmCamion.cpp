/*
 * Builds the kilometres window for one vehicle. declaracion fills a DeclaracionKilometros that the
 * constructor hands to VentanaKilometros: a picker on camiones.DB keyed and ordered by Matricula,
 * labelled figures with their text keys, and the trip grid columns. The overrides add the
 * vehicle-specific parts. textosCifras turns a KilometrosViajes::Resultado into texts for the
 * figure keys, lineaElegido labels the chosen vehicle, and completarListado adds its title block,
 * printed columns and totals line to the sheet. Matricula, Tipo and Descripcion, listed in
 * columnasElegir, are the same fields read back through elegido.
 */
#include "fleet/TFormKmCamion.h"

#include "common/ControlesDatos.h"
#include "common/Formato.h"

#include <QDate>

// Every value here is a fixed literal, so each call returns an identical declaration.
DeclaracionKilometros TFormKmCamion::declaracion() {
    DeclaracionKilometros d;
    d.por = KilometrosViajes::Por::Camion;
    d.nombre = QStringLiteral("FormKmCamion");
    d.titulo = QStringLiteral("Kilómetros realizados por un camión");
    d.tablaElegir = QStringLiteral("camiones.DB");
    d.ordenElegir = QStringLiteral("Matricula");
    // Each picker column is given as field, header text and width, and claveElegir names the field
    // that identifies the chosen row.
    d.columnasElegir = {{QStringLiteral("Matricula"), QStringLiteral("Matrícula"), 80},
                        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 70},
                        {QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 180}};
    d.claveElegir = QStringLiteral("Matricula");
    d.etiquetaElegir = QStringLiteral("&Seleccione el camión:");
    d.ayudaElegir = QStringLiteral("Seleccione el camión");
    d.sinElegir = QStringLiteral("Seleccione la matrícula a filtrar.");
    d.ayudaCalcular = QStringLiteral(
        "Calcula los km realizados por el camión seleccionado en el período seleccionado");
    d.ayudaImprimir = QStringLiteral("Imprime el listado actual");
    d.pestanaGrafico = QStringLiteral("Gráficos");
    d.tituloGrafico = QStringLiteral("KILÓMETROS REALIZADOS POR CAMIÓN");
    d.tituloListado = QStringLiteral("LISTADO DE KILÓMETROS REALIZADOS POR UN CAMIÓN");
    // Each pair ties a visible label to a text key. A figure shows the text that textosCifras
    // stores under its key, so a new figure needs both a pair here and an insert there, unless
    // textosComunes already supplies that key.
    d.cifras = {
        {QStringLiteral("Total Kilómetros:"), QStringLiteral("TxtKm")},
        {QStringLiteral("Total días:"), QStringLiteral("TxtDias")},
        {QStringLiteral("Total Ingresos:"), QStringLiteral("TxtIngresos")},
        {QStringLiteral("Total Gastos:"), QStringLiteral("TxtGastos")},
        {QStringLiteral("Total beneficios:"), QStringLiteral("TxtBeneficios")},
        {QStringLiteral("T. combustible:"), QStringLiteral("TxtCombustible")},
        {QStringLiteral("T. gastos autopista:"), QStringLiteral("TxtAutopista")},
        {QStringLiteral("Total Kilómetros todos:"), QStringLiteral("TxtKmTodos")},
        {QStringLiteral("T. combust. todos:"), QStringLiteral("TxtCombustibleTodos")},
        {QStringLiteral("T. g. autop. todos:"), QStringLiteral("TxtAutopistaTodos")},
        {QStringLiteral("% respecto al total:"), QStringLiteral("TxtPorcentaje")},
    };
    // Only numeric columns get the extra alignment, flag and format values. Text and date columns
    // use the short three-value form.
    const auto derecha = Qt::AlignRight | Qt::AlignVCenter;
    d.columnasViajes = {
        {QStringLiteral("Numero"), QStringLiteral("Número Viaje"), 85},
        {QStringLiteral("Salida"), QStringLiteral("F. Salida"), 80},
        {QStringLiteral("Llegada"), QStringLiteral("F. Llegada"), 80},
        {QStringLiteral("Origen"), QStringLiteral("Origen"), 130},
        {QStringLiteral("Destino"), QStringLiteral("Destino"), 130},
        {QStringLiteral("Dias"), QStringLiteral("Días"), 45, derecha, false, Formato::kEntero},
        {QStringLiteral("KmViaje"), QStringLiteral("Km. Viaje"), 70, derecha, false,
         Formato::kEntero},
        {QStringLiteral("Ingresos"), QStringLiteral("Ingresos"), 90, derecha, false,
         Formato::kMoneda},
        {QStringLiteral("Gastos"), QStringLiteral("Gastos"), 90, derecha, false, Formato::kMoneda},
        {QStringLiteral("Ganancias"), QStringLiteral("Ganancias"), 90, derecha, false,
         Formato::kMoneda},
        {QStringLiteral("PtaKm"), QStringLiteral("Precio Km"), 70, derecha, false,
         Formato::kMoneda},
        {QStringLiteral("ConsumoMedio"), QStringLiteral("Consumo M."), 75, derecha, false,
         Formato::kMoneda},
    };
    return d;
}

// declaracion is static, so it can be called in the base initializer before any member of this
// window exists.
TFormKmCamion::TFormKmCamion(QWidget *parent) : VentanaKilometros(declaracion(), parent) {
    // The default period goes back 365 days rather than one calendar year. When the span holds a
    // 29 February, it starts one day after the same date of the previous year.
    desde()->setFecha(QDate::currentDate().addDays(-365));
    hasta()->setFecha(QDate::currentDate());
}

QHash<QString, QString> TFormKmCamion::textosCifras(const KilometrosViajes::Resultado &r) const {
    // textosComunes supplies the shared figure texts. The four inserts add the fuel and toll
    // amounts, both for this vehicle and for the others, all formatted as money.
    QHash<QString, QString> t = textosComunes(r, Formato::kMoneda, FormatoKilometros::kGastos);
    t.insert(QStringLiteral("TxtCombustible"), importe(Formato::kMoneda, r.combustible));
    t.insert(QStringLiteral("TxtAutopista"), importe(Formato::kMoneda, r.autopista));
    t.insert(QStringLiteral("TxtCombustibleTodos"), importe(Formato::kMoneda, r.combustibleOtros));
    t.insert(QStringLiteral("TxtAutopistaTodos"), importe(Formato::kMoneda, r.autopistaOtros));
    return t;
}

// A chosen vehicle whose Matricula is 1234ABC gives "Matrícula: 1234ABC".
QString TFormKmCamion::lineaElegido() const {
    return QStringLiteral("Matrícula: ") + elegido(QStringLiteral("Matricula")).toString();
}

void TFormKmCamion::completarListado(Listado &l) const {
    using V = Listado::Valor;
    // The printed title carries plate, type and description of the chosen row in one text block.
    // It uses the same rect as the driver sheet's block.
    Listado::Bloque camion;
    camion.texto = V::texto(
        QStringLiteral("Camión: ") + elegido(QStringLiteral("Matricula")).toString() +
        QStringLiteral("  Tipo:  ") + elegido(QStringLiteral("Tipo")).toString() +
        QStringLiteral("   Descripción: ") + elegido(QStringLiteral("Descripcion")).toString());
    camion.rect = QRectF(0, 2, 0, 5);
    l.bloquesTitulo << camion;
    // Text columns come first with plain field values. The numeric ones follow and are
    // right-aligned.
    l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")), 1);
    l.anadirColumna(QStringLiteral("F. Salida"), V::deCampo(QStringLiteral("Salida")), 1);
    l.anadirColumna(QStringLiteral("Origen"), V::deCampo(QStringLiteral("Origen")), 1.6);
    l.anadirColumna(QStringLiteral("Destino"), V::deCampo(QStringLiteral("Destino")), 1.6);
    // The four numeric columns share one call. Titles pass through fromUtf8 because "Días" has a
    // non-ASCII letter, while field names are plain ASCII. All four print as whole numbers,
    // including consumption and price per km.
    for (const auto &[titulo, campo, ancho] :
         {std::tuple{"Días", "Dias", 0.5}, std::tuple{"Km.", "KmViaje", 0.8},
          std::tuple{"Consumo", "ConsumoMedio", 0.8}, std::tuple{"Precio Km", "PtaKm", 0.8}})
        l.anadirColumna(QString::fromUtf8(titulo),
                        V::deCampo(QString::fromLatin1(campo), Formato::kEntero), ancho,
                        Qt::AlignRight);
    l.anadirColumna(QStringLiteral("Ganancias"),
                    V::deCampo(QStringLiteral("Ganancias"), Formato::kMoneda), 1.1, Qt::AlignRight);
    // Each summary value is placed under the column that l.columna finds by title. These titles
    // must match the ones passed to anadirColumna above, and the columns must already be added.
    // Days and km are summed, consumption and price per km are averaged, and earnings are summed
    // as money.
    Listado::LineaResumen totales;
    totales.etiqueta = QStringLiteral("Totales:");
    totales.valores << Listado::ValorResumen{QString(), sumaEntera(QStringLiteral("Dias")),
                                             l.columna(QStringLiteral("Días"))}
                    << Listado::ValorResumen{QString(), sumaEntera(QStringLiteral("KmViaje")),
                                             l.columna(QStringLiteral("Km."))}
                    << Listado::ValorResumen{QString(),
                                             Listado::Total::media(QStringLiteral("ConsumoMedio"),
                                                                   Formato::kEntero),
                                             l.columna(QStringLiteral("Consumo"))}
                    << Listado::ValorResumen{QString(),
                                             Listado::Total::media(QStringLiteral("PtaKm"),
                                                                   Formato::kEntero),
                                             l.columna(QStringLiteral("Precio Km"))}
                    << Listado::ValorResumen{
                           QString(),
                           Listado::Total::suma(QStringLiteral("Ganancias"), Formato::kMoneda),
                           l.columna(QStringLiteral("Ganancias"))};
    // This sheet has one totals line.
    l.resumen << totales;
}
