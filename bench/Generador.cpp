/*
 * Builds a synthetic haulage company database from a Tamano of row counts and a seed. Empresa
 * first creates the firm's world in memory: places, clients, drivers, vehicles, hauls with their
 * reports and trip flags, and invoices. It then writes the tables step by step, each step in a
 * transaction, through Escritor, which prepares one INSERT checked against Schema. The monthly
 * results come last because they are queried back from rows written earlier. Every random value
 * comes from one Azar, so the same seed and Tamano give the same data, and moving or adding a draw
 * changes everything after it. generarEmpresa recreates the company file and runs Empresa, and
 * prepararDemo wraps a small demo company with program folders, templates, a registry row and INI
 * settings.
 */
#include "Generador.h"

#include "common/Configuracion.h"
#include "common/LibroExcel.h"
#include "expenses/GastosAnuales.h"
#include "expenses/GastosMensuales.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace Generador {

namespace {

// Seed of the demo company, so repeated demo preparations on the same day produce the same rows.
constexpr quint32 kSemillaDemo = 1553;
// A percentage: written as the VAT rate column and divided by 100 wherever VAT is charged.
constexpr double kIva = 16.0;

// Rounds to cents: 7.126 becomes 712.6, then 713, then 7.13.
double redondear2(double v) {
    return std::round(v * 100.0) / 100.0;
}
// Rounds to the nearest multiple of 5 and never goes below 5: 162.4 gives 160, and 1.2 gives 0,
// which is raised to 5.
double redondear5(double v) {
    return std::max(5.0, std::round(v / 5.0) * 5.0);
}

// ---------------------------------------------------------------------------------------------
// Names and places the data is made of.

const char *const kApellidos[] = {
    "GARCÍA",   "FERNÁNDEZ", "GONZÁLEZ", "RODRÍGUEZ", "LÓPEZ",    "MARTÍNEZ",  "SÁNCHEZ",
    "PÉREZ",    "GÓMEZ",     "MARTÍN",   "JIMÉNEZ",   "RUIZ",     "HERNÁNDEZ", "DÍAZ",
    "MORENO",   "ÁLVAREZ",   "MUÑOZ",    "ROMERO",    "ALONSO",   "GUTIÉRREZ", "NAVARRO",
    "TORRES",   "DOMÍNGUEZ", "VÁZQUEZ",  "RAMOS",     "GIL",      "RAMÍREZ",   "SERRANO",
    "BLANCO",   "MOLINA",    "MORALES",  "SUÁREZ",    "ORTEGA",   "DELGADO",   "CASTRO",
    "ORTIZ",    "RUBIO",     "MARÍN",    "SANZ",      "IGLESIAS", "NÚÑEZ",     "MEDINA",
    "GARRIDO",  "CORTÉS",    "CASTILLO", "SANTOS",    "LOZANO",   "GUERRERO",  "CANO",
    "PRIETO",   "MÉNDEZ",    "CALVO",    "CRUZ",      "GALLEGO",  "VIDAL",     "HERRERA",
    "MÁRQUEZ",  "PEÑA",      "CABRERA",  "FLORES",    "CAMPOS",   "VEGA",      "FUENTES",
    "CARRASCO", "AGUILAR",   "LASHERAS", "ARTIGAS",   "LACASA",   "BERNAD",    "ARANDA",
    "LAFUENTE", "BIELSA",    "ESTEBAN",  "PASCUAL",   "LAHOZ",    "BORAU",     "SIMÓN",
};

// Drawn for drivers' first names and clients' contact people.
const char *const kNombres[] = {
    "ANTONIO", "JOSÉ",      "MANUEL",  "FRANCISCO", "JUAN",      "DAVID",  "JOSÉ ANTONIO",
    "JAVIER",  "JOSÉ LUIS", "CARLOS",  "JESÚS",     "ALEJANDRO", "MIGUEL", "RAFAEL",
    "PEDRO",   "ÁNGEL",     "PABLO",   "FERNANDO",  "SERGIO",    "LUIS",   "JORGE",
    "ALBERTO", "RAÚL",      "ENRIQUE", "RAMÓN",     "VÍCTOR",    "DIEGO",  "IVÁN",
    "MARÍA",   "CARMEN",    "ANA",     "PILAR",     "LAURA",     "ISABEL", "ROSA",
};

// Home region of the firm: loads and unloads more often here.
bool esAragon(int provincia) {
    // m_cerca collects the places for which this holds. elegirLugar and the client and driver
    // addresses favour them.
    return provincia == 50 || provincia == 22 || provincia == 44;
}

// One source town. codigo 0 marks a place abroad: crearLugares then uses `provincia` as the
// country, and lugarEspanol and the industrial estates skip it.
struct Poblacion {
    const char *nombre;
    const char *provincia; // the country for places abroad
    int codigo;            // province code, 0 abroad
    double lat;
    double lon;
};

// Entry 0 is always the first place created, so it becomes Lugar Id 1 and guarantees that a
// Spanish place exists.
const Poblacion kPoblaciones[] = {
    {"ZARAGOZA", "ZARAGOZA", 50, 41.65, -0.88},
    {"CALATAYUD", "ZARAGOZA", 50, 41.35, -1.64},
    {"UTEBO", "ZARAGOZA", 50, 41.71, -0.99},
    {"LA ALMUNIA DE DOÑA GODINA", "ZARAGOZA", 50, 41.48, -1.37},
    {"CASPE", "ZARAGOZA", 50, 41.23, -0.04},
    {"EJEA DE LOS CABALLEROS", "ZARAGOZA", 50, 42.13, -1.14},
    {"TARAZONA", "ZARAGOZA", 50, 41.90, -1.72},
    {"HUESCA", "HUESCA", 22, 42.14, -0.41},
    {"MONZÓN", "HUESCA", 22, 41.91, 0.19},
    {"BARBASTRO", "HUESCA", 22, 42.04, 0.13},
    {"FRAGA", "HUESCA", 22, 41.52, 0.35},
    {"TERUEL", "TERUEL", 44, 40.34, -1.11},
    {"ALCAÑIZ", "TERUEL", 44, 41.05, -0.13},
    {"ANDORRA", "TERUEL", 44, 40.98, -0.45},
    {"LOGROÑO", "LA RIOJA", 26, 42.47, -2.45},
    {"CALAHORRA", "LA RIOJA", 26, 42.30, -1.97},
    {"HARO", "LA RIOJA", 26, 42.58, -2.85},
    {"PAMPLONA", "NAVARRA", 31, 42.81, -1.64},
    {"TUDELA", "NAVARRA", 31, 42.06, -1.60},
    {"ESTELLA", "NAVARRA", 31, 42.67, -2.03},
    {"VITORIA-GASTEIZ", "ÁLAVA", 1, 42.85, -2.67},
    {"BILBAO", "BIZKAIA", 48, 43.26, -2.93},
    {"BARAKALDO", "BIZKAIA", 48, 43.30, -2.99},
    {"SAN SEBASTIÁN", "GIPUZKOA", 20, 43.32, -1.98},
    {"IRUN", "GIPUZKOA", 20, 43.34, -1.79},
    {"SANTANDER", "CANTABRIA", 39, 43.46, -3.80},
    {"TORRELAVEGA", "CANTABRIA", 39, 43.35, -4.05},
    {"OVIEDO", "ASTURIAS", 33, 43.36, -5.85},
    {"GIJÓN", "ASTURIAS", 33, 43.54, -5.66},
    {"AVILÉS", "ASTURIAS", 33, 43.56, -5.92},
    {"A CORUÑA", "A CORUÑA", 15, 43.36, -8.41},
    {"SANTIAGO DE COMPOSTELA", "A CORUÑA", 15, 42.88, -8.54},
    {"VIGO", "PONTEVEDRA", 36, 42.24, -8.72},
    {"PONTEVEDRA", "PONTEVEDRA", 36, 42.43, -8.64},
    {"LUGO", "LUGO", 27, 43.01, -7.56},
    {"OURENSE", "OURENSE", 32, 42.34, -7.86},
    {"LEÓN", "LEÓN", 24, 42.60, -5.57},
    {"PONFERRADA", "LEÓN", 24, 42.55, -6.60},
    {"BURGOS", "BURGOS", 9, 42.34, -3.70},
    {"MIRANDA DE EBRO", "BURGOS", 9, 42.69, -2.95},
    {"ARANDA DE DUERO", "BURGOS", 9, 41.67, -3.69},
    {"PALENCIA", "PALENCIA", 34, 42.01, -4.53},
    {"VALLADOLID", "VALLADOLID", 47, 41.65, -4.72},
    {"MEDINA DEL CAMPO", "VALLADOLID", 47, 41.31, -4.91},
    {"ZAMORA", "ZAMORA", 49, 41.50, -5.75},
    {"BENAVENTE", "ZAMORA", 49, 42.00, -5.68},
    {"SALAMANCA", "SALAMANCA", 37, 40.97, -5.66},
    {"ÁVILA", "ÁVILA", 5, 40.66, -4.70},
    {"SEGOVIA", "SEGOVIA", 40, 40.95, -4.12},
    {"SORIA", "SORIA", 42, 41.76, -2.47},
    {"GUADALAJARA", "GUADALAJARA", 19, 40.63, -3.16},
    {"AZUQUECA DE HENARES", "GUADALAJARA", 19, 40.57, -3.27},
    {"MADRID", "MADRID", 28, 40.42, -3.70},
    {"ALCALÁ DE HENARES", "MADRID", 28, 40.48, -3.36},
    {"GETAFE", "MADRID", 28, 40.31, -3.73},
    {"COSLADA", "MADRID", 28, 40.42, -3.56},
    {"FUENLABRADA", "MADRID", 28, 40.28, -3.79},
    {"TORREJÓN DE ARDOZ", "MADRID", 28, 40.46, -3.48},
    {"ARGANDA DEL REY", "MADRID", 28, 40.30, -3.44},
    {"TOLEDO", "TOLEDO", 45, 39.86, -4.02},
    {"TALAVERA DE LA REINA", "TOLEDO", 45, 39.96, -4.83},
    {"ILLESCAS", "TOLEDO", 45, 40.12, -3.85},
    {"CUENCA", "CUENCA", 16, 40.07, -2.13},
    {"ALBACETE", "ALBACETE", 2, 38.99, -1.86},
    {"VILLARROBLEDO", "ALBACETE", 2, 39.27, -2.60},
    {"CIUDAD REAL", "CIUDAD REAL", 13, 38.98, -3.93},
    {"PUERTOLLANO", "CIUDAD REAL", 13, 38.69, -4.11},
    {"VALDEPEÑAS", "CIUDAD REAL", 13, 38.76, -3.38},
    {"BADAJOZ", "BADAJOZ", 6, 38.88, -6.97},
    {"MÉRIDA", "BADAJOZ", 6, 38.92, -6.34},
    {"CÁCERES", "CÁCERES", 10, 39.47, -6.37},
    {"PLASENCIA", "CÁCERES", 10, 40.03, -6.09},
    {"SEVILLA", "SEVILLA", 41, 37.39, -5.98},
    {"DOS HERMANAS", "SEVILLA", 41, 37.28, -5.92},
    {"ÉCIJA", "SEVILLA", 41, 37.54, -5.08},
    {"HUELVA", "HUELVA", 21, 37.26, -6.95},
    {"CÁDIZ", "CÁDIZ", 11, 36.53, -6.29},
    {"JEREZ DE LA FRONTERA", "CÁDIZ", 11, 36.69, -6.14},
    {"ALGECIRAS", "CÁDIZ", 11, 36.13, -5.45},
    {"MÁLAGA", "MÁLAGA", 29, 36.72, -4.42},
    {"ANTEQUERA", "MÁLAGA", 29, 37.02, -4.56},
    {"CÓRDOBA", "CÓRDOBA", 14, 37.89, -4.78},
    {"LUCENA", "CÓRDOBA", 14, 37.41, -4.49},
    {"JAÉN", "JAÉN", 23, 37.77, -3.79},
    {"LINARES", "JAÉN", 23, 38.09, -3.64},
    {"GRANADA", "GRANADA", 18, 37.18, -3.60},
    {"MOTRIL", "GRANADA", 18, 36.75, -3.52},
    {"ALMERÍA", "ALMERÍA", 4, 36.84, -2.46},
    {"EL EJIDO", "ALMERÍA", 4, 36.78, -2.81},
    {"MURCIA", "MURCIA", 30, 37.99, -1.13},
    {"CARTAGENA", "MURCIA", 30, 37.61, -0.99},
    {"LORCA", "MURCIA", 30, 37.68, -1.70},
    {"ALICANTE", "ALICANTE", 3, 38.35, -0.48},
    {"ELCHE", "ALICANTE", 3, 38.27, -0.70},
    {"ALCOY", "ALICANTE", 3, 38.70, -0.47},
    {"VALENCIA", "VALENCIA", 46, 39.47, -0.38},
    {"SAGUNTO", "VALENCIA", 46, 39.68, -0.27},
    {"GANDIA", "VALENCIA", 46, 38.97, -0.18},
    {"ALZIRA", "VALENCIA", 46, 39.15, -0.43},
    {"CASTELLÓN DE LA PLANA", "CASTELLÓN", 12, 39.99, -0.05},
    {"VILA-REAL", "CASTELLÓN", 12, 39.94, -0.10},
    {"VINARÒS", "CASTELLÓN", 12, 40.47, 0.47},
    {"TARRAGONA", "TARRAGONA", 43, 41.12, 1.25},
    {"REUS", "TARRAGONA", 43, 41.16, 1.11},
    {"TORTOSA", "TARRAGONA", 43, 40.81, 0.52},
    {"LLEIDA", "LLEIDA", 25, 41.62, 0.62},
    {"BARCELONA", "BARCELONA", 8, 41.39, 2.17},
    {"SABADELL", "BARCELONA", 8, 41.55, 2.11},
    {"TERRASSA", "BARCELONA", 8, 41.56, 2.01},
    {"MARTORELL", "BARCELONA", 8, 41.47, 1.93},
    {"EL PRAT DE LLOBREGAT", "BARCELONA", 8, 41.33, 2.10},
    {"GRANOLLERS", "BARCELONA", 8, 41.61, 2.29},
    {"GIRONA", "GIRONA", 17, 41.98, 2.82},
    {"FIGUERES", "GIRONA", 17, 42.27, 2.96},
    {"LA JONQUERA", "GIRONA", 17, 42.42, 2.87},
    {"PERPIGNAN", "FRANCIA", 0, 42.70, 2.90},
    {"TOULOUSE", "FRANCIA", 0, 43.60, 1.44},
    {"BORDEAUX", "FRANCIA", 0, 44.84, -0.58},
    {"LYON", "FRANCIA", 0, 45.76, 4.84},
    {"MARSEILLE", "FRANCIA", 0, 43.30, 5.37},
    {"PARIS", "FRANCIA", 0, 48.86, 2.35},
    {"MILANO", "ITALIA", 0, 45.46, 9.19},
    {"TORINO", "ITALIA", 0, 45.07, 7.69},
    {"GENOVA", "ITALIA", 0, 44.41, 8.93},
    {"LISBOA", "PORTUGAL", 0, 38.72, -9.14},
    {"PORTO", "PORTUGAL", 0, 41.15, -8.61},
};

// Estate names, combined with a Spanish town into extra places and used in client addresses.
const char *const kPoligonos[] = {
    "EL PORTAZGO", "LOS LLANOS", "LA ESTACIÓN",   "SAN ISIDRO",    "EL CAMPILLO",
    "LAS NORIAS",  "EL SEQUERO", "SANTA ANA",     "LA CHARCA",     "EL TOLLO",
    "LAS CAÑAS",   "LOS ÁLAMOS", "EL ESPARRAGAL", "SAN CRISTÓBAL", "LA ERMITA",
    "EL PRADO",    "LOS OLIVOS", "LA PAZ",        "EL CERRO",      "CAMINO REAL",
};

// Street names for client and driver addresses.
const char *const kCalles[] = {
    "C/ MAYOR",      "AVDA. DE MADRID", "C/ SAN VICENTE", "PZA. ESPAÑA",
    "C/ DEL COSO",   "AVDA. ARAGÓN",    "C/ REAL",        "C/ LA IGLESIA",
    "AVDA. NAVARRA", "C/ DEL SOL",      "C/ ALFONSO I",   "PASEO DEL EBRO",
};

// Landline prefix of a province (the ones of the places above).
QString prefijoTelefono(int provincia) {
    // Province codes not listed here, including 0 for places abroad, fall to the default. telefono
    // pads the prefix to nine digits, so "91" gets seven random digits and "976" six.
    switch (provincia) {
    case 1:
        return QStringLiteral("945");
    case 2:
        return QStringLiteral("967");
    case 3:
        return QStringLiteral("965");
    case 4:
        return QStringLiteral("950");
    case 5:
        return QStringLiteral("920");
    case 6:
        return QStringLiteral("924");
    case 8:
        return QStringLiteral("93");
    case 9:
        return QStringLiteral("947");
    case 10:
        return QStringLiteral("927");
    case 11:
        return QStringLiteral("956");
    case 12:
        return QStringLiteral("964");
    case 13:
        return QStringLiteral("926");
    case 14:
        return QStringLiteral("957");
    case 15:
        return QStringLiteral("981");
    case 16:
        return QStringLiteral("969");
    case 17:
        return QStringLiteral("972");
    case 18:
        return QStringLiteral("958");
    case 19:
        return QStringLiteral("949");
    case 20:
        return QStringLiteral("943");
    case 21:
        return QStringLiteral("959");
    case 22:
        return QStringLiteral("974");
    case 23:
        return QStringLiteral("953");
    case 24:
        return QStringLiteral("987");
    case 25:
        return QStringLiteral("973");
    case 26:
        return QStringLiteral("941");
    case 27:
        return QStringLiteral("982");
    case 28:
        return QStringLiteral("91");
    case 29:
        return QStringLiteral("952");
    case 30:
        return QStringLiteral("968");
    case 31:
        return QStringLiteral("948");
    case 32:
        return QStringLiteral("988");
    case 33:
        return QStringLiteral("985");
    case 34:
        return QStringLiteral("979");
    case 36:
        return QStringLiteral("986");
    case 37:
        return QStringLiteral("923");
    case 39:
        return QStringLiteral("942");
    case 40:
        return QStringLiteral("921");
    case 41:
        return QStringLiteral("954");
    case 42:
        return QStringLiteral("975");
    case 43:
        return QStringLiteral("977");
    case 44:
        return QStringLiteral("978");
    case 45:
        return QStringLiteral("925");
    case 46:
        return QStringLiteral("96");
    case 47:
        return QStringLiteral("983");
    case 48:
        return QStringLiteral("94");
    case 49:
        return QStringLiteral("980");
    case 50:
        return QStringLiteral("976");
    default:
        return QStringLiteral("976");
    }
}

// One kind of trip cost, drawn uniformly between minimo and maximo. With porDia the amount is
// multiplied by the trip's days.
struct ConceptoViaje {
    const char *concepto;
    double minimo;
    double maximo;
    bool porDia;
};

// Drawn uniformly for the "other cost" lines of a trip. Each concept's last amount also ends up in
// ConGasto.db.
const ConceptoViaje kConceptosViaje[] = {
    {"DIETAS", 28, 45, true},
    {"APARCAMIENTO VIGILADO", 10, 25, false},
    {"LAVADO CAMIÓN", 35, 70, false},
    {"BÁSCULA", 5, 15, false},
    {"DUCHA ÁREA DE SERVICIO", 3, 6, false},
    {"REPARACIÓN PINCHAZO", 40, 120, false},
    {"ESTIBA Y DESESTIBA", 30, 90, false},
    {"PALETS", 20, 80, false},
};

// The index into this array is the expense type used by kPesoTipoGasto and ConceptoGasto::tipo.
// The monthly results look the names up in upper case, such as "TALLER (ROTURAS)" or "TELEFONO",
// so a renamed type drops out of them. The weights add up to 100.
const char *const kTiposGasto[] = {"Gastos varios",          "Impuestos",        "Seguridad Social",
                                   "Taller (Mantenimiento)", "Taller (Roturas)", "Telefono"};
// How often each type above occurs, in percent.
const int kPesoTipoGasto[] = {25, 10, 20, 20, 10, 15};

// An expense line concept. tipo must be a valid index into kTiposGasto.
struct ConceptoGasto {
    int tipo; // index in kTiposGasto
    const char *concepto;
    double minimo;
    double maximo;
};

// Every type from 0 to 5 needs at least one entry here, because escribirGastos draws from the
// concepts of the chosen type and that list must not be empty.
const ConceptoGasto kConceptosGasto[] = {
    {0, "GESTORÍA - CUOTA MENSUAL", 90, 180},
    {0, "MATERIAL DE OFICINA", 15, 120},
    {0, "DESCARGA DATOS TACÓGRAFO", 20, 45},
    {0, "CURSO CAP CONDUCTOR", 180, 320},
    {0, "TARJETA DE TACÓGRAFO", 35, 45},
    {1, "IMPUESTO DE CIRCULACIÓN", 110, 480},
    {1, "VISADO TARJETA DE TRANSPORTE", 40, 60},
    {1, "TASA ITV", 60, 110},
    {2, "CUOTA SEGURIDAD SOCIAL", 380, 620},
    {3, "CAMBIO DE ACEITE Y FILTROS", 280, 520},
    {3, "REVISIÓN PERIÓDICA", 350, 900},
    {3, "ENGRASE GENERAL", 60, 140},
    {3, "PASTILLAS DE FRENO", 240, 480},
    {3, "ALINEACIÓN DE EJES", 90, 160},
    {4, "SUSTITUCIÓN EMBRAGUE", 1200, 2600},
    {4, "REPARACIÓN CAJA DE CAMBIOS", 900, 3800},
    {4, "RADIADOR", 450, 1100},
    {4, "ALTERNADOR", 380, 750},
    {4, "LUNA DELANTERA", 420, 780},
    {5, "FACTURA TELÉFONO MÓVIL", 25, 95},
    {5, "FACTURA LOCALIZADOR GPS", 18, 30},
};

// Insurers drawn for each insurance row.
const char *const kAseguradoras[] = {"MUTUA DEL TRANSPORTE", "SEGUROS LA PREVISORA",
                                     "IBÉRICA DE SEGUROS", "ASEGURADORA DEL EBRO", "UNIÓN MUTUAL"};

// Tyre brands drawn for each tyre row.
const char *const kMarcasNeumatico[] = {"RODASUR", "IBERGOMA", "TRANSRUEDA", "NORTEGOMA",
                                        "CARRETERA PLUS"};
// Tyre sizes, written to the Numeracion column.
const char *const kMedidasNeumatico[] = {"315/80 R22.5", "385/65 R22.5", "295/80 R22.5",
                                         "315/70 R22.5", "385/55 R22.5"};
// Tyre positions on a tractor. The position list is picked by the vehicle's tractor flag.
const char *const kPosicionesTractor[] = {
    "DELANTERA IZQUIERDA",       "DELANTERA DERECHA",           "TRACCIÓN IZQUIERDA EXTERIOR",
    "TRACCIÓN DERECHA EXTERIOR", "TRACCIÓN IZQUIERDA INTERIOR", "TRACCIÓN DERECHA INTERIOR"};
// Tyre positions on a trailer.
const char *const kPosicionesRemolque[] = {"EJE 1 IZQUIERDA", "EJE 1 DERECHA",   "EJE 2 IZQUIERDA",
                                           "EJE 2 DERECHA",   "EJE 3 IZQUIERDA", "EJE 3 DERECHA"};
// "DESGASTE" appears twice, so a uniform draw picks it two times in six.
const char *const kMotivosNeumatico[] = {"DESGASTE", "DESGASTE", "DESGASTE IRREGULAR",
                                         "PINCHAZO", "REVENTÓN", "CORTE LATERAL"};

// Diesel price per litre, roughly as it went.
double precioGasoleo(int ano) {
    // Indexed by year minus 2000 and clamped to the table: 2005 reads index 5, years before 2000
    // read index 0, and years from 2026 on read the last entry, index 26.
    static const double precio[] = {0.72, 0.70, 0.68, 0.70, 0.76, 0.88, 0.94, 0.94, 1.08,
                                    0.88, 1.05, 1.22, 1.30, 1.28, 1.25, 1.05, 0.95, 1.03,
                                    1.15, 1.12, 0.98, 1.18, 1.65, 1.45, 1.38, 1.33, 1.33};
    const int n = int(std::size(precio));
    return precio[std::clamp(ano - 2000, 0, n - 1)];
}

// First letter of the plates registered in a year.
QChar letraMatricula(int ano) {
    // sizeof counts the terminating zero, which is taken off. The year maps to an index as in
    // precioGasoleo, clamped to 0..26.
    static const char letra[] = "BBCCDDFFGGGHHHJJJKKKLLLMMNN";
    const int n = int(sizeof(letra)) - 1;
    return QLatin1Char(letra[std::clamp(ano - 2000, 0, n - 1)]);
}

// The tables hold UTF-8 literals with accented letters, which must be decoded as UTF-8 and not
// Latin-1.
QString utf8(const char *s) {
    return QString::fromUtf8(s);
}

// Only ASCII letters and digits, for e-mail addresses.
QString ascii(const QString &texto) {
    // Decomposition splits an accented letter into its base letter and a combining mark, so the
    // base letter passes the ASCII test: "MUÑOZ" gives "munoz".
    QString out;
    for (QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// ---------------------------------------------------------------------------------------------

class Azar {
public:
    // One generator for the whole company. Every call below advances it, which is why the order of
    // draws fixes the data for a seed.
    explicit Azar(quint32 semilla) : m_gen(semilla) {}

    // A whole number from `desde` to `hasta`, both included.
    int entero(int desde, int hasta) {
        // bounded takes an exclusive upper end, hence hasta + 1. An empty or inverted range
        // returns desde without drawing, so entero(0, -1) is 0.
        return hasta <= desde ? desde : m_gen.bounded(desde, hasta + 1);
    }
    // Uniform in [desde, hasta), because generateDouble never reaches 1.
    double real(double desde, double hasta) {
        return desde + m_gen.generateDouble() * (hasta - desde);
    }
    // si(0) is never true and si(1.0) is always true, since generateDouble lies in [0, 1).
    bool si(double probabilidad) { return m_gen.generateDouble() < probabilidad; }
    // Favours the first of n: a few clients bring most of the work.
    int sesgado(int n) {
        // Squaring a uniform value piles the results near zero. With n = 400 and u = 0.5 the
        // result is 100, so half of all draws fall in the first quarter of the clients.
        const double u = m_gen.generateDouble();
        return std::min(n - 1, int(n * u * u));
    }
    // Both ends are included: the offset runs from 0 up to the full span in days.
    QDate fecha(QDate desde, QDate hasta) {
        return desde.addDays(entero(0, int(desde.daysTo(hasta))));
    }
    // Digits are drawn one by one, so leading zeros are kept: "0042" is a possible result.
    QString digitos(int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + entero(0, 9));
        return s;
    }
    // N is deduced from the array, so only real arrays can be passed, not pointers.
    template <typename T, size_t N> const T &uno(const T (&lista)[N]) {
        return lista[entero(0, int(N) - 1)];
    }
    // Draws x below the sum of the weights and walks along them. With {25, 10, 20, …}, x = 30
    // passes the 25, leaves 5, and stops at index 1.
    int ponderado(const int *pesos, int n) {
        int total = 0;
        for (int i = 0; i < n; ++i)
            total += pesos[i];
        int x = entero(0, total - 1);
        for (int i = 0; i < n; ++i) {
            if (x < pesos[i])
                return i;
            x -= pesos[i];
        }
        return n - 1;
    }

private:
    QRandomGenerator m_gen;
};

// Tax codes with their real check characters.
QString cif(QChar letra, int sieteDigitos) {
    // The number is padded to seven digits. Digits at even positions are doubled and their digit
    // sum added, and the others are added as they are. The last character is (10 − sum mod 10) mod
    // 10. For 0000001, the 1 sits at position 6 and counts 2, so the check digit is 8.
    const QString d = QStringLiteral("%1").arg(sieteDigitos, 7, 10, QLatin1Char('0'));
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int x = d[i].digitValue();
        if (i % 2 == 0) {
            const int doble = 2 * x;
            suma += doble / 10 + doble % 10;
        } else {
            suma += x;
        }
    }
    return letra + d + QString::number((10 - suma % 10) % 10);
}

// As the drivers window's mask "00000000->A" stores it: eight digits, a dash and the letter.
QString nif(int ochoDigitos) {
    // The letter is taken at ochoDigitos mod 23 in this string: 12345678 mod 23 is 14, which gives
    // "12345678-Z".
    static const char letras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    return QStringLiteral("%1-").arg(ochoDigitos, 8, 10, QLatin1Char('0')) +
           QLatin1Char(letras[ochoDigitos % 23]);
}

// Takes exactly ten digit characters. Each digit is multiplied by its weight, and d is 11 minus
// the sum mod 11, with 11 mapped to 0 and 10 to 1. Ten zeros give a sum of 0, so d = 11 and the
// result is 0.
int digitoCuenta(const QString &diez) {
    static const int pesos[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int suma = 0;
    for (int i = 0; i < 10; ++i)
        suma += diez[i].digitValue() * pesos[i];
    const int d = 11 - suma % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

// Great-circle (haversine) distance on a sphere of 6371 km, with the degrees converted to radians
// first.
double distanciaKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double radio = 6371.0;
    constexpr double rad = std::numbers::pi / 180.0;
    const double dlat = (lat2 - lat1) * rad;
    const double dlon = (lon2 - lon1) * rad;
    const double a =
        std::sin(dlat / 2) * std::sin(dlat / 2) +
        std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * radio * std::asin(std::sqrt(a));
}

// Inserts rows into one table through one prepared statement, fields in the given order.
class Escritor {
public:
    // Every table and field name is checked against Schema before anything is prepared, and an
    // unknown one throws NotFound. The SQL uses the schema's sqlName and quoted field names. The
    // placeholders are positional, one per field in `campos` order.
    Escritor(Connection &db, const QString &tabla, const QStringList &campos) {
        const TableDef *def = Schema::find(tabla);
        if (!def)
            throw StoreError(StoreError::NotFound,
                             QStringLiteral("No existe la tabla %1.").arg(tabla));
        QStringList columnas, marcas;
        for (const QString &c : campos) {
            const FieldDef *f = def->field(c);
            if (!f)
                throw StoreError(StoreError::NotFound,
                                 QStringLiteral("La tabla %1 no tiene el campo %2.").arg(tabla, c));
            columnas << Schema::quoteIdent(f->name);
            marcas << QStringLiteral("?");
        }
        m_campos = int(campos.size());
        m_st = Statement(db.handle(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(Schema::quoteIdent(def->sqlName),
                                               columnas.join(QStringLiteral(", ")),
                                               marcas.join(QStringLiteral(", "))));
    }

    // reset lets the one prepared statement be reused for every row. The values must match the
    // constructor's fields in order and number, and the assert checks that only in debug builds.
    // The count feeds the progress report.
    void fila(const QVariantList &valores) {
        Q_ASSERT(valores.size() == m_campos);
        m_st.reset();
        m_st.bindAll(valores);
        m_st.exec();
        ++m_filas;
    }
    qint64 filas() const { return m_filas; }

private:
    Statement m_st;
    int m_campos = 0;
    qint64 m_filas = 0;
};

// An invalid QVariant, passed wherever a column is to be left without a value.
QVariant nulo() {
    return QVariant();
}

// ---------------------------------------------------------------------------------------------

struct Lugar {
    // nombre is unique among the places and is the text that hauls, trips and invoices refer to.
    // pais is "ESPAÑA" for places with a province code. provincia is empty abroad.
    QString nombre;
    QString pais;
    QString ciudad;
    QString provincia;
    int codigoProvincia = 0;
    double lat = 0;
    double lon = 0;
};

// A client's CIF and name, both unique within the company.
struct Cliente {
    QString cif;
    QString nombre;
};

// A driver: NIF, monthly base pay and pay per km, used for the trip and monthly costs.
struct Camionero {
    QString nif;
    double sueldo = 0;
    double ptsKm = 0;
};

// Tractors and trailers share this type. odometro is the tractor's running km, which
// escribirViajes moves forward trip by trip.
struct Vehiculo {
    QString matricula;
    QString conductor; // NIF of the usual driver; tractors only
    bool tractor = true;
    int remolque = -1; // the trailer a tractor usually pulls
    double odometro = 0;
    QString tarjetaCombustible;
    QString tarjetaAutopista;
};

// tractor, cliente, carga and descarga are indices into the in-memory vectors. reporte is an index
// into m_reportes, or −1 when there is none. facturado and pagado are set only by crearFacturas.
struct Porte {
    int id = 0;
    QString numero;
    QDate fecha;
    int tractor = 0;
    int cliente = 0;
    int carga = 0;
    int descarga = 0;
    double km = 0;
    double precio = 0;
    int reporte = -1;
    bool viaje = false;
    QString remolque; // of its trip, for the invoice text
    bool facturado = false;
    bool pagado = false;
};

// porte is the index of its haul in m_portes, and id is its 1-based number in reportes.DB.
struct Reporte {
    int id = 0;
    int porte = 0;
    double precio = 0;
    bool facturado = false;
    bool pagado = false;
};

// One invoice line. indice points into m_reportes when esReporte is set, and into m_portes
// otherwise.
struct Partida {
    bool esReporte = false;
    int indice = 0;
    QDate fecha;
};

// One invoice: a client index, its lines in date order, and the number given after sorting.
struct Factura {
    QString numero;
    QDate fecha;
    int cliente = 0;
    bool pagada = false;
    bool contabilizada = false;
    QVector<Partida> lineas;
};

// The Yes/No text columns of the hauls, reports and insurance tables.
QString siNo(bool v) {
    return v ? QStringLiteral("Sí") : QStringLiteral("No");
}

class Empresa {
public:
    // The connection and the Tamano are held by reference and must outlive generar. The progress
    // callback is copied.
    Empresa(Connection &db, const Tamano &t, quint32 semilla, const Progreso &progreso)
        : m_db(db), m_t(t), m_azar(semilla), m_progreso(progreso) {}

    // Everything is created in memory before any table is written, because the writers
    // cross-reference the vectors. escribirViajes moves the tractors' odometers and fills
    // m_ultimoImporte. The monthly results must run last because they query trips, workshop
    // visits, expenses, insurance and tolls already written. Reordering the create calls changes
    // every random value.
    void generar() {
        crearLugares();
        crearClientes();
        crearCamioneros();
        crearVehiculos();
        crearPortes();
        crearFacturas();
        escribirLugares();
        escribirClientes();
        escribirCamioneros();
        escribirVehiculos();
        escribirPortes();
        escribirReportes();
        escribirViajes();
        escribirFacturas();
        escribirGastos();
        escribirSeguros();
        escribirTalleres();
        escribirNeumaticos();
        escribirResultadosMensuales();
    }

private:
    // The callback is optional: an empty one is skipped.
    void avisar(const QString &tabla, qint64 n) {
        if (m_progreso)
            m_progreso(tabla, n);
    }

    // --- the firm's world, in memory -----------------------------------------------------

    void crearLugares() {
        // A Fisher–Yates shuffle over indices from 1 up, so index 0 can be put in front
        // afterwards.
        QVector<int> orden;
        for (int i = 1; i < int(std::size(kPoblaciones)); ++i)
            orden << i;
        for (int i = int(orden.size()) - 1; i > 0; --i)
            std::swap(orden[i], orden[m_azar.entero(0, i)]);
        orden.prepend(0); // the firm's own town is always there
        QSet<QString> usados;
        // Names over 50 characters and names already used are skipped without drawing, so fewer
        // places than asked can result.
        auto anadir = [&](const Poblacion &p, const QString &nombre) {
            if (nombre.size() > 50 || usados.contains(nombre))
                return;
            usados.insert(nombre);
            Lugar l;
            l.nombre = nombre;
            l.ciudad = utf8(p.nombre);
            l.codigoProvincia = p.codigo;
            l.pais = p.codigo ? QStringLiteral("ESPAÑA") : utf8(p.provincia);
            l.provincia = p.codigo ? utf8(p.provincia) : QString();
            l.lat = p.lat;
            l.lon = p.lon;
            m_lugares << l;
        };
        // A town gets "CALATAYUD (ZARAGOZA)" when its province name differs from it, and just its
        // own name when they match or when it lies abroad.
        for (int i : orden) {
            if (m_lugares.size() >= m_t.lugares)
                break;
            const Poblacion &p = kPoblaciones[i];
            const QString ciudad = utf8(p.nombre), provincia = utf8(p.provincia);
            anadir(p, p.codigo == 0 || ciudad == provincia
                          ? ciudad
                          : QString(ciudad + " (" + provincia + ")"));
        }
        // Beyond the towns, the industrial estates of Spanish towns.
        for (int intento = 0; m_lugares.size() < m_t.lugares && intento < 100000; ++intento) {
            // Further places are estates of Spanish towns, such as "POL. IND. LA PAZ (UTEBO)".
            // Repeated names are rejected by anadir, and the 100000 tries bound the loop when the
            // possible names run out before m_t.lugares.
            const Poblacion &p = kPoblaciones[orden[m_azar.entero(0, int(orden.size()) - 1)]];
            if (p.codigo == 0)
                continue;
            anadir(p, QStringLiteral("POL. IND. %1 (%2)")
                          .arg(utf8(m_azar.uno(kPoligonos)), utf8(p.nombre)));
        }
        // m_cerca stores indices into m_lugares, not copies.
        for (int i = 0; i < m_lugares.size(); ++i)
            if (esAragon(m_lugares[i].codigoProvincia))
                m_cerca << i;
    }

    // Draws until the place has a province code. The loop ends because the first place is always a
    // Spanish town, provided at least one place was asked for.
    const Lugar &lugarEspanol() {
        for (;;) {
            const Lugar &l = m_lugares[m_azar.entero(0, int(m_lugares.size()) - 1)];
            if (l.codigoProvincia)
                return l;
        }
    }

    // b becomes "HIJOS" when it repeats a, so that no name says "GIL Y GIL". Sixteen forms are
    // drawn from 0 to 15, with 15 being the default.
    QString nombreCliente() {
        const QString a = utf8(m_azar.uno(kApellidos));
        QString b = utf8(m_azar.uno(kApellidos));
        if (b == a)
            b = QStringLiteral("HIJOS");
        static const char *const regiones[] = {"EBRO",    "JALÓN", "CINCA",  "MONCAYO", "NORTE",
                                               "LEVANTE", "SUR",   "CENTRO", "DUERO",   "TAJO"};
        const QString region = utf8(m_azar.uno(regiones));
        const QString ciudad = lugarEspanol().ciudad;
        switch (m_azar.entero(0, 15)) {
        case 0:
            return QStringLiteral("TRANSPORTES %1 HERMANOS, S.L.").arg(a);
        case 1:
            return QStringLiteral("TRANSPORTES %1 E HIJOS, S.L.").arg(a);
        case 2:
            return QStringLiteral("%1 Y %2, S.A.").arg(a, b);
        case 3:
            return QStringLiteral("DISTRIBUCIONES %1, S.L.").arg(a);
        case 4:
            return QStringLiteral("FRUTAS %1, S.A.").arg(a);
        case 5:
            return QStringLiteral("CONSERVAS %1 %2, S.L.").arg(a, b);
        case 6:
            return QStringLiteral("MADERAS %1, S.L.").arg(a);
        case 7:
            return QStringLiteral("LOGÍSTICA %1, S.L.").arg(ciudad);
        case 8:
            return QStringLiteral("HIERROS Y ACEROS DEL %1, S.A.").arg(region);
        case 9:
            return QStringLiteral("PIENSOS %1, S.A.").arg(a);
        case 10:
            return QStringLiteral("CEREALES DEL %1, S.COOP.").arg(region);
        case 11:
            return QStringLiteral("CERÁMICAS %1, S.A.").arg(a);
        case 12:
            return QStringLiteral("PAPELERA DEL %1, S.A.").arg(region);
        case 13:
            return QStringLiteral("EMBALAJES %1, S.L.").arg(a);
        case 14:
            return QStringLiteral("MATERIALES DE CONSTRUCCIÓN %1, S.L.").arg(a);
        default:
            return QStringLiteral("QUÍMICAS %1 %2, S.A.").arg(a, b);
        }
    }

    // A repeated name gets a town put before its ", ": "FRUTAS GIL, S.A." becomes "FRUTAS GIL
    // UTEBO, S.A.". The CIF letter follows the suffix: S.A. gives A, S.COOP. gives F, and anything
    // else gives B. Repeated names or CIFs cost an attempt, and a million attempts stop the loop.
    void crearClientes() {
        QSet<QString> nombres, cifs;
        for (int intento = 0; m_clientes.size() < m_t.clientes && intento < 1000000; ++intento) {
            QString nombre = nombreCliente();
            if (nombres.contains(nombre))
                nombre = nombre.replace(QStringLiteral(", "),
                                        QStringLiteral(" %1, ").arg(lugarEspanol().ciudad));
            if (nombres.contains(nombre))
                continue;
            const QChar letra = nombre.endsWith(QLatin1String("S.A."))      ? 'A'
                                : nombre.endsWith(QLatin1String("S.COOP.")) ? 'F'
                                                                            : 'B';
            const QString codigo = cif(letra, m_azar.entero(0, 9999999));
            if (cifs.contains(codigo))
                continue;
            nombres.insert(nombre);
            cifs.insert(codigo);
            m_clientes << Cliente{codigo, nombre};
        }
    }

    // Retries on a repeated NIF until m_t.camioneros distinct drivers exist.
    void crearCamioneros() {
        QSet<QString> nifs;
        while (m_camioneros.size() < m_t.camioneros) {
            const QString n = nif(m_azar.entero(10000000, 79999999));
            if (nifs.contains(n))
                continue;
            nifs.insert(n);
            Camionero c;
            c.nif = n;
            // Pay grows with the years the period covers.
            const double subida = std::pow(1.03, m_t.hasta.year() - 2000);
            // Pay is raised by 3 % for every year from 2000 to the period's end and rounded to
            // tens. For an end in 2009 the factor is about 1.305, so a draw of 800 gives 1044,
            // which becomes 1040. ptsKm is 0.05 to 0.08.
            c.sueldo = std::round(m_azar.real(700, 950) * subida / 10.0) * 10.0;
            c.ptsKm = m_azar.entero(5, 8) / 100.0;
            m_camioneros << c;
        }
    }

    // Four digits, the year's letter and two letters from the 20 listed. m_matriculas is shared by
    // tractors and trailers, so no two vehicles get the same plate.
    QString matricula(int ano) {
        static const char consonantes[] = "BCDFGHJKLMNPRSTVWXYZ";
        const int n = int(sizeof(consonantes)) - 1;
        for (;;) {
            QString m = m_azar.digitos(4) + letraMatricula(ano) +
                        QLatin1Char(consonantes[m_azar.entero(0, n - 1)]) +
                        QLatin1Char(consonantes[m_azar.entero(0, n - 1)]);
            if (!m_matriculas.contains(m)) {
                m_matriculas.insert(m);
                return m;
            }
        }
    }

    void crearVehiculos() {
        // The registration year is up to six years before the period starts, but never before
        // 2000. With a start in 2000 it is always 2000.
        auto alta = [&] { return std::max(2000, m_t.desde.year() - m_azar.entero(0, 6)); };
        for (int i = 0; i < m_t.remolques; ++i) {
            Vehiculo v;
            v.matricula = matricula(alta());
            v.tractor = false;
            m_remolques << v;
        }
        // Drivers and trailers are handed out round-robin: with 50 of each, every tractor has its
        // own driver and its own usual trailer.
        for (int i = 0; i < m_t.tractores; ++i) {
            Vehiculo v;
            v.matricula = matricula(alta());
            v.tractor = true;
            if (!m_camioneros.isEmpty())
                v.conductor = m_camioneros[i % m_camioneros.size()].nif;
            v.remolque = m_remolques.isEmpty() ? -1 : i % int(m_remolques.size());
            // The starting odometer lies between 150000 and 700000 km, in whole thousands.
            v.odometro = m_azar.entero(150, 700) * 1000.0;
            v.tarjetaCombustible =
                QStringLiteral("7078 %1 %2 %3")
                    .arg(m_azar.digitos(4), m_azar.digitos(4), m_azar.digitos(4));
            v.tarjetaAutopista = QStringLiteral("9724 %1 %2 %3")
                                     .arg(m_azar.digitos(4), m_azar.digitos(4), m_azar.digitos(4));
            m_tractores << v;
        }
    }

    // 45 % of the time the place comes from the home region. Otherwise any place is taken, home
    // region included.
    int elegirLugar() {
        if (!m_cerca.isEmpty() && m_azar.si(0.45))
            return m_cerca[m_azar.entero(0, int(m_cerca.size()) - 1)];
        return m_azar.entero(0, int(m_lugares.size()) - 1);
    }

    void crearPortes() {
        // A haul needs a tractor, a client and two distinct places. With a single place, the
        // unloading loop below could never end.
        if (m_tractores.isEmpty() || m_clientes.isEmpty() || m_lugares.size() < 2)
            return;
        m_portes.resize(m_t.portes);
        for (Porte &p : m_portes) {
            // A Sunday moves back to Saturday, or forward to Monday when it is the period's first
            // day, so that no haul falls on a Sunday before desde.
            p.fecha = m_azar.fecha(m_t.desde, m_t.hasta);
            if (p.fecha.dayOfWeek() == Qt::Sunday)
                p.fecha = p.fecha > m_t.desde ? p.fecha.addDays(-1) : p.fecha.addDays(1);
            p.tractor = m_azar.entero(0, int(m_tractores.size()) - 1);
            p.cliente = m_azar.sesgado(int(m_clientes.size()));
            p.carga = elegirLugar();
            do {
                p.descarga = elegirLugar();
            } while (p.descarga == p.carga);
            // Both ends are drawn the same way, and the order is then flipped half of the time.
            if (m_azar.si(0.5))
                std::swap(p.carga, p.descarga);
            const Lugar &a = m_lugares[p.carga], &b = m_lugares[p.descarga];
            // The great-circle distance is multiplied by 1.22 and rounded, with a floor of 25 km:
            // a 100 km straight line gives 122 km.
            p.km = std::max(25.0, std::round(distanciaKm(a.lat, a.lon, b.lat, b.lon) * 1.22));
            // The rate per km grows 2.5 % a year from 0.85 in 2000, scaled by 0.9 to 1.15. The
            // price is at least 160 and rounded to 5: 122 km × 0.85 = 103.7 becomes 160, and 500
            // km × 0.85 = 425 stays 425.
            const double tarifa =
                0.85 * std::pow(1.025, p.fecha.year() - 2000) * m_azar.real(0.9, 1.15);
            p.precio = redondear5(std::max(160.0, p.km * tarifa));
        }
        // Sorting by date, then by tractor, before ids are given makes ids and numbers follow
        // dates, which invoices and trip odometers rely on.
        std::stable_sort(m_portes.begin(), m_portes.end(), [](const Porte &x, const Porte &y) {
            return x.fecha < y.fecha || (x.fecha == y.fecha && x.tractor < y.tractor);
        });
        // These per-haul probabilities make the expected counts match Tamano. In grande, 100000
        // reports over 200000 hauls gives 0.5, and 200000 trips gives 1.0, so every haul is a
        // trip.
        const double pReporte = m_t.portes ? double(m_t.reportes) / m_t.portes : 0;
        const double pViaje = m_t.portes ? double(m_t.viajes) / m_t.portes : 0;
        QMap<int, int> porAno;
        for (int i = 0; i < m_portes.size(); ++i) {
            Porte &p = m_portes[i];
            p.id = i + 1;
            const int ano = p.fecha.year();
            // Numbers restart each year: the third haul of 2003 is "000003/03".
            p.numero = QStringLiteral("%1/%2")
                           .arg(++porAno[ano], 6, 10, QLatin1Char('0'))
                           .arg(ano % 100, 2, 10, QLatin1Char('0'));
            if (m_azar.si(pReporte)) {
                p.reporte = int(m_reportes.size());
                Reporte r;
                r.id = p.reporte + 1;
                r.porte = i;
                r.precio = redondear5(m_azar.real(40, 450));
                m_reportes << r;
            }
            p.viaje = m_azar.si(pViaje);
            if (p.viaje) {
                const Vehiculo &t = m_tractores[p.tractor];
                int remolque = t.remolque;
                // One trip in ten takes a random trailer instead of the tractor's usual one. A
                // tractor without a usual trailer gets an empty trailer plate.
                if (remolque >= 0 && m_azar.si(0.1))
                    remolque = m_azar.entero(0, int(m_remolques.size()) - 1);
                p.remolque = remolque >= 0 ? m_remolques[remolque].matricula : QString();
            }
        }
    }

    // Invoices charge the hauls and reports of one client in date order; the last month's
    // work is still to be invoiced.
    void crearFacturas() {
        // No invoices are made unless some are asked for and clients exist.
        if (m_t.facturas <= 0 || m_clientes.isEmpty())
            return;
        // Work from the last 30 days is never invoiced.
        const QDate limite = m_t.hasta.addDays(-30);
        int elegibles = 0;
        // A haul and its report each count as a possible line. The probability makes the expected
        // number of lines lineasFactura, capped at 1 when there are fewer candidates.
        for (const Porte &p : m_portes)
            elegibles += p.fecha <= limite ? 1 + (p.reporte >= 0) : 0;
        const double prob = elegibles ? std::min(1.0, double(m_t.lineasFactura) / elegibles) : 0;
        QVector<QVector<Partida>> porCliente(m_clientes.size());
        for (int i = 0; i < m_portes.size(); ++i) {
            const Porte &p = m_portes[i];
            if (p.fecha > limite)
                continue;
            if (m_azar.si(prob))
                porCliente[p.cliente] << Partida{false, i, p.fecha};
            if (p.reporte >= 0 && m_azar.si(prob))
                porCliente[p.cliente] << Partida{true, p.reporte, p.fecha};
        }
        // The number of lines per invoice is uniform from 1 to 2·media − 1, which averages media:
        // in grande, 200000 / 50000 = 4 gives a maximum of 7, and the mean of 1..7 is 4.
        const double media = std::max(1.0, double(m_t.lineasFactura) / m_t.facturas);
        const int maximo = std::max(1, int(std::lround(2 * media - 1)));
        for (int c = 0; c < porCliente.size(); ++c) {
            const QVector<Partida> &partidas = porCliente[c];
            for (int pos = 0; pos < partidas.size();) {
                // The client's last invoice takes whatever lines remain, so every chosen Partida
                // goes into exactly one invoice.
                const int n = std::min(int(partidas.size()) - pos, m_azar.entero(1, maximo));
                Factura f;
                f.cliente = c;
                f.lineas = partidas.mid(pos, n);
                // A client's lines are in date order because the hauls are sorted and each report
                // follows its haul. The invoice is dated 1 to 10 days after its last line, but not
                // past the period's end.
                f.fecha = std::min(m_t.hasta, f.lineas.last().fecha.addDays(m_azar.entero(1, 10)));
                const qint64 dias = f.fecha.daysTo(m_t.hasta);
                // Invoices older than 60 days are paid 97 % of the time, newer ones 35 %. Only
                // those more than 20 days old are booked.
                f.pagada = m_azar.si(dias > 60 ? 0.97 : 0.35);
                f.contabilizada = dias > 20;
                m_facturas << f;
                pos += n;
            }
        }
        // Numbers are given only after the invoices are sorted by date and client, so they rise
        // with the date within each year.
        std::stable_sort(
            m_facturas.begin(), m_facturas.end(), [](const Factura &x, const Factura &y) {
                return x.fecha < y.fecha || (x.fecha == y.fecha && x.cliente < y.cliente);
            });
        QMap<int, int> porAno;
        for (Factura &f : m_facturas) {
            const int ano = f.fecha.year();
            f.numero = QStringLiteral("%1/%2")
                           .arg(++porAno[ano], 6, 10, QLatin1Char('0'))
                           .arg(ano % 100, 2, 10, QLatin1Char('0'));
            // The invoice's flags are copied onto each haul and report it charges, which is what
            // the haul and report rows later show.
            for (const Partida &l : f.lineas) {
                bool &facturado =
                    l.esReporte ? m_reportes[l.indice].facturado : m_portes[l.indice].facturado;
                bool &pagado =
                    l.esReporte ? m_reportes[l.indice].pagado : m_portes[l.indice].pagado;
                facturado = true;
                pagado = f.pagada;
            }
        }
    }

    // --- writing ---------------------------------------------------------------------------

    void escribirLugares() {
        // Ids are 1-based positions. Hauls and trips refer to places by name, not by id.
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("Lugar.db"), {"Id", "Lugar", "Pais"});
        for (int i = 0; i < m_lugares.size(); ++i)
            e.fila({i + 1, m_lugares[i].nombre, m_lugares[i].pais});
        tx.commit();
        avisar(QStringLiteral("Lugar.db"), e.filas());
    }

    // Always nine digits: the prefix plus as many random digits as it lacks.
    QString telefono(int provincia) {
        const QString prefijo = prefijoTelefono(provincia);
        return prefijo + m_azar.digitos(9 - int(prefijo.size()));
    }

    void escribirClientes() {
        static const char *const notas[] = {"PAGO A 60 DÍAS.", "DESCARGA SÓLO POR LA MAÑANA.",
                                            "ENVIAR LAS FACTURAS POR CORREO.",
                                            "PEDIR CITA PREVIA PARA DESCARGAR."};
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("cliente.DB"),
                   {"CIF", "Apellidos", "Direccion", "CP", "Ciudad", "Provincia", "Pais",
                    "Telefono1", "Telefono2", "Fax", "EMail", "PContacto", "Observacion",
                    "CCCEntidad", "CCCAgencia", "CCCDC", "CCCCuenta"});
        for (const Cliente &c : m_clientes) {
            // Half of the clients are placed in the home region when it has places, and the rest
            // in any Spanish place.
            const Lugar &l = !m_cerca.isEmpty() && m_azar.si(0.5)
                                 ? m_lugares[m_cerca[m_azar.entero(0, int(m_cerca.size()) - 1)]]
                                 : lugarEspanol();
            const QString direccion = m_azar.si(0.6) ? QStringLiteral("POL. IND. %1, NAVE %2")
                                                           .arg(utf8(m_azar.uno(kPoligonos)))
                                                           .arg(m_azar.entero(1, 60))
                                                     : QStringLiteral("%1, %2")
                                                           .arg(utf8(m_azar.uno(kCalles)))
                                                           .arg(m_azar.entero(1, 120));
            // The postal code is the province code × 1000 plus 1 to 999, padded to five digits:
            // code 1 gives "01xxx", and code 50 gives 50001 to 50999.
            const QString cp = QStringLiteral("%1").arg(
                l.codigoProvincia * 1000 + m_azar.entero(1, 999), 5, 10, QLatin1Char('0'));
            const QStringList palabras = c.nombre.split(QLatin1Char(' '));
            // The domain is built from the first two words of the name without their comma:
            // "FRUTAS GIL, S.A." gives "frutasgil". value() gives an empty word when the name is
            // shorter.
            const QString dominio =
                ascii(palabras.value(0) + palabras.value(1).remove(QLatin1Char(',')));
            const QString entidad = m_azar.digitos(4), agencia = m_azar.digitos(4),
                          cuenta = m_azar.digitos(10);
            // Two check digits: the first over "00" + entidad + agencia, and the second over
            // cuenta, ten digits each as digitoCuenta needs.
            const QString dc =
                QString::number(digitoCuenta(QStringLiteral("00") + entidad + agencia)) +
                QString::number(digitoCuenta(cuenta));
            const QString contacto =
                utf8(m_azar.uno(kNombres)) + ' ' + utf8(m_azar.uno(kApellidos));
            // The 17 values follow the field list above. The mobile number is filled 40 % of the
            // time, the fax 50 % and the note 20 %.
            e.fila({c.cif, c.nombre, direccion, cp, l.ciudad.left(25), l.provincia.left(25),
                    QStringLiteral("ESPAÑA"), telefono(l.codigoProvincia),
                    m_azar.si(0.4) ? QVariant(QString(QStringLiteral("6") + m_azar.digitos(8)))
                                   : nulo(),
                    m_azar.si(0.5) ? QVariant(telefono(l.codigoProvincia)) : nulo(),
                    QStringLiteral("administracion@%1.es").arg(dominio), contacto,
                    m_azar.si(0.2) ? QVariant(utf8(m_azar.uno(notas))) : nulo(), entidad, agencia,
                    dc, cuenta});
        }
        tx.commit();
        avisar(QStringLiteral("cliente.DB"), e.filas());
    }

    void escribirCamioneros() {
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("Camioner.DB"),
                   {"CIF", "Apellidos", "Nombre", "Direccion", "CP", "Ciudad", "Provincia",
                    "Telefono", "SueldoBase", "PtsKm"});
        for (const Camionero &c : m_camioneros) {
            // Drivers always live in the home region when it has places.
            const Lugar &l = !m_cerca.isEmpty()
                                 ? m_lugares[m_cerca[m_azar.entero(0, int(m_cerca.size()) - 1)]]
                                 : lugarEspanol();
            const QString apellidos =
                utf8(m_azar.uno(kApellidos)) + ' ' + utf8(m_azar.uno(kApellidos));
            // Text columns are cut to 25 characters, as are the city and province.
            e.fila({c.nif, apellidos.left(25), utf8(m_azar.uno(kNombres)),
                    QStringLiteral("%1, %2")
                        .arg(utf8(m_azar.uno(kCalles)))
                        .arg(m_azar.entero(1, 90))
                        .left(25),
                    QStringLiteral("%1").arg(l.codigoProvincia * 1000 + m_azar.entero(1, 999), 5,
                                             10, QLatin1Char('0')),
                    l.ciudad.left(25), l.provincia.left(25),
                    QString(QStringLiteral("6") + m_azar.digitos(8)), c.sueldo, c.ptsKm});
        }
        tx.commit();
        avisar(QStringLiteral("Camioner.DB"), e.filas());
    }

    void escribirVehiculos() {
        static const char *const tractoras[] = {"TRACTORA 440 CV", "TRACTORA 460 CV",
                                                "TRACTORA 480 CV", "TRACTORA 500 CV",
                                                "CABEZA TRACTORA 420 CV"};
        static const char *const remolques[] = {"SEMIRREMOLQUE FRIGORÍFICO", "SEMIRREMOLQUE LONAS",
                                                "SEMIRREMOLQUE BASCULANTE",  "CISTERNA ALIMENTARIA",
                                                "PORTACONTENEDORES",         "PLATAFORMA"};
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("camiones.DB"),
                   {"Matricula", "CIF", "Descripcion", "Tipo", "FechaITV"});
        // Only tractors have a driver's NIF. Every inspection date falls 10 to 365 days after the
        // period's end.
        for (const Vehiculo &v : m_tractores)
            e.fila({v.matricula, v.conductor.isEmpty() ? nulo() : QVariant(v.conductor),
                    utf8(m_azar.uno(tractoras)), QStringLiteral("Cabeza"),
                    m_t.hasta.addDays(m_azar.entero(10, 365))});
        // Trailer descriptions are cut to 25 characters. No driver is written for trailers.
        for (const Vehiculo &v : m_remolques)
            e.fila({v.matricula, nulo(), utf8(m_azar.uno(remolques)).left(25),
                    QStringLiteral("Remolque"), m_t.hasta.addDays(m_azar.entero(10, 365))});
        tx.commit();
        avisar(QStringLiteral("camiones.DB"), e.filas());
    }

    void escribirPortes() {
        static const char *const notas[] = {"CARGA PALETIZADA.", "ENTREGA ANTES DE LAS 8:00.",
                                            "MERCANCÍA REFRIGERADA.", "CITA PREVIA EN DESCARGA.",
                                            "LLEVAR CINCHAS Y CANTONERAS."};
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("portes.DB"),
                   {"ID", "Numero", "Fecha", "Matricula", "Transportista", "Carga", "Descarga",
                    "Precio", "Facturado", "Pagado", "Reportado", "Observaciones"});
        // The Transportista column gets the client's name. Reportado is "Sí" when the haul has a
        // report, and about one haul in ten gets a note.
        for (const Porte &p : m_portes)
            e.fila({p.id, p.numero, p.fecha, m_tractores[p.tractor].matricula,
                    m_clientes[p.cliente].nombre, m_lugares[p.carga].nombre,
                    m_lugares[p.descarga].nombre, p.precio, siNo(p.facturado), siNo(p.pagado),
                    siNo(p.reporte >= 0),
                    m_azar.si(0.1) ? QVariant(utf8(m_azar.uno(notas))) : nulo()});
        tx.commit();
        avisar(QStringLiteral("portes.DB"), e.filas());
    }

    void escribirReportes() {
        static const char *const notas[] = {"PARALIZACIÓN EN DESTINO.", "SEGUNDA DESCARGA.",
                                            "CARGA ADICIONAL EN RUTA.", "ESPERA EN ADUANA.",
                                            "DEVOLUCIÓN DE PALETS."};
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("reportes.DB"),
                   {"NumREgistro", "Numero", "Fecha", "Transportista", "Matricula", "Carga",
                    "Descarga", "Precio", "Facturado", "Pagado", "Notas"});
        for (const Reporte &r : m_reportes) {
            // A report repeats its haul's number, date, client, tractor and places under its own
            // number and price.
            const Porte &p = m_portes[r.porte];
            e.fila({r.id, p.numero, p.fecha, m_clientes[p.cliente].nombre,
                    m_tractores[p.tractor].matricula, m_lugares[p.carga].nombre,
                    m_lugares[p.descarga].nombre, r.precio, siNo(r.facturado), siNo(r.pagado),
                    m_azar.si(0.6) ? QVariant(utf8(m_azar.uno(notas))) : nulo()});
        }
        tx.commit();
        avisar(QStringLiteral("reportes.DB"), e.filas());
    }

    // Tolls by the countries the route crosses.
    QString autopista(const Porte &p) {
        // Italy is checked first, then France, then Portugal. A purely Spanish route is "A.
        // Espana" 7 times in 10, "Otras autopistas" 2 in 10 and "Tasas" 1 in 10.
        const QString a = m_lugares[p.carga].pais, b = m_lugares[p.descarga].pais;
        auto por = [&](const char *pais) {
            return a == QLatin1String(pais) || b == QLatin1String(pais);
        };
        if (por("ITALIA"))
            return m_azar.si(0.5) ? QStringLiteral("A. Italia") : QStringLiteral("A. Francia");
        if (por("FRANCIA"))
            return m_azar.si(0.6) ? QStringLiteral("A. Francia") : QStringLiteral("A. Espana");
        if (por("PORTUGAL"))
            return m_azar.si(0.6) ? QStringLiteral("A. Portugal") : QStringLiteral("A. Espana");
        const int x = m_azar.entero(0, 9);
        return x < 7   ? QStringLiteral("A. Espana")
               : x < 9 ? QStringLiteral("Otras autopistas")
                       : QStringLiteral("Tasas");
    }

    // Each trip with its fuel, toll and other-cost lines, and the result the trips window
    // computes from them.
    void escribirViajes() {
        // Trips, their three line tables and ConGasto share one transaction.
        Transaction tx(m_db);
        Escritor viajes(m_db, QStringLiteral("viaje.DB"),
                        {"NumViaje",
                         "NumeroPorte",
                         "NumeroReporte",
                         "NumPorte",
                         "CondCIF",
                         "MatricTractor",
                         "MatricRemolque",
                         "Origen",
                         "Destino",
                         "FechaSalida",
                         "FechaLlegada",
                         "NumDias",
                         "Kmsalida",
                         "Kmllegada",
                         "KmtTotales",
                         "Anticipo",
                         "Pagado",
                         "NumTarjetaCombustible",
                         "NumTarjetaAutopista",
                         "TotalIngresos",
                         "TotalCombustible",
                         "TotalLitros",
                         "PtaLitro",
                         "TotalAutopista",
                         "TotalOtrosGastos",
                         "TotalCosteCamionero",
                         "TotalGastos",
                         "Beneficios",
                         "PorcentajeBeneficio",
                         "PrecioKm",
                         "Consumo"});
        Escritor combustible(
            m_db, QStringLiteral("gascombu.DB"),
            {"NumViaje", "Matricula", "Mes", "Ano", "Lugar", "Litros", "Precio", "Importe"});
        Escritor otros(m_db, QStringLiteral("gasviaje.DB"),
                       {"NumViaje", "Matricula", "Mes", "Ano", "Concepto", "Importe"});
        Escritor peajes(m_db, QStringLiteral("gasautop.DB"),
                        {"NumViaje", "Matricula", "Mes", "Ano", "Autopista", "Tramo", "Importe"});
        // Trips look up the tractor's driver by NIF. value() gives a zero Camionero when the
        // tractor has no driver, so the pay costs are 0.
        QHash<QString, Camionero> camioneros;
        for (const Camionero &c : m_camioneros)
            camioneros.insert(c.nif, c);

        for (const Porte &p : m_portes) {
            if (!p.viaje)
                continue;
            Vehiculo &t = m_tractores[p.tractor];
            const Lugar &origen = m_lugares[p.carga], &destino = m_lugares[p.descarga];
            const QDate salida = p.fecha;
            // One day per 650 km, plus one extra day 30 % of the time, capped at the period's end:
            // 1300 km takes 2 or 3 days.
            const QDate llegada =
                std::min(m_t.hasta, salida.addDays(int(p.km / 650) + (m_azar.si(0.3) ? 1 : 0)));
            const double kmSalida = t.odometro;
            // The trip runs 0 to 8 % over the haul's km. Hauls are in date order, so each trip
            // starts at or beyond the previous trip's arrival odometer plus a 0 to 250 km gap.
            const double km = std::round(p.km * m_azar.real(1.0, 1.08));
            const double kmLlegada = kmSalida + km;
            t.odometro = kmLlegada + m_azar.entero(0, 250);
            // Every line of a trip is filed under the month and year of arrival.
            const int mes = llegada.month(), ano = llegada.year();

            // One fuel line always, and one toll line when there are at least two lines. Each
            // further line is fuel 45 %, toll 30 % or other 25 % of the time. In grande, 4 to 6
            // lines average five.
            const int lineas = m_azar.entero(m_t.lineasPorViajeMin, m_t.lineasPorViajeMax);
            int nCombustible = 1, nPeajes = lineas > 1 ? 1 : 0, nOtros = 0;
            for (int i = 2; i < lineas; ++i) {
                const int x = m_azar.entero(0, 99);
                (x < 45 ? nCombustible : x < 75 ? nPeajes : nOtros)++;
            }

            double litrosTotal = 0, combustibleTotal = 0;
            // The trip burns 29 to 36 litres per 100 km, split evenly over the fuel lines with ±15
            // % each. The price is the year's table value ±0.04, rounded to three decimals.
            const double litrosViaje = km * m_azar.real(29, 36) / 100.0;
            for (int i = 0; i < nCombustible; ++i) {
                const double litros =
                    redondear2(litrosViaje / nCombustible * m_azar.real(0.85, 1.15));
                const double precio =
                    std::round((precioGasoleo(llegada.year()) + m_azar.real(-0.04, 0.04)) *
                               1000.0) /
                    1000.0;
                const double importe = redondear2(litros * precio);
                // The fuel place alternates between origin and destination, starting with the
                // origin.
                combustible.fila({p.numero, t.matricula, mes, ano,
                                  (i % 2 ? destino : origen).nombre, litros, precio, importe});
                litrosTotal += litros;
                combustibleTotal += importe;
            }

            double peajesTotal = 0;
            for (int i = 0; i < nPeajes; ++i) {
                const QString categoria = autopista(p);
                // Tolls cost 0.03 to 0.12 per km, but never less than 3.5.
                const double importe = redondear2(std::max(3.5, km * m_azar.real(0.03, 0.12)));
                peajes.fila({p.numero, t.matricula, mes, ano, categoria,
                             QStringLiteral("%1 - %2").arg(origen.ciudad, destino.ciudad),
                             importe});
                peajesTotal += importe;
            }

            // At least one day, even when the trip arrives the day it leaves, so per-day costs and
            // pay always count.
            const int dias = std::max<int>(1, int(salida.daysTo(llegada)));
            double otrosTotal = 0;
            for (int i = 0; i < nOtros; ++i) {
                const ConceptoViaje &c = m_azar.uno(kConceptosViaje);
                const double importe =
                    redondear2(m_azar.real(c.minimo, c.maximo) * (c.porDia ? dias : 1));
                otros.fila({p.numero, t.matricula, mes, ano, utf8(c.concepto), importe});
                // Only the last amount of each concept is kept. These amounts become the ConGasto
                // rows, in key order.
                m_ultimoImporte.insert(utf8(c.concepto), importe);
                otrosTotal += importe;
            }

            const Camionero conductor = camioneros.value(t.conductor);
            const double ingresos = p.precio + (p.reporte >= 0 ? m_reportes[p.reporte].precio : 0);
            // Driver cost is pay per km plus daily pay at a 30-day month: 0.06 × 600 + 2 × 1200 /
            // 30 = 36 + 80 = 116. The expenses add tolls, other costs and fuel to that.
            const double costeCamionero = conductor.ptsKm * km + dias * conductor.sueldo / 30.0;
            const double gastos = conductor.ptsKm * km + peajesTotal + otrosTotal +
                                  dias * conductor.sueldo / 30.0 + combustibleTotal;
            const double beneficio = ingresos - gastos;
            // The 31 values follow the field list. NumViaje and NumPorte both hold the haul's
            // number text, and NumeroPorte its id. The ratios are guarded to 0 when their divisor
            // is zero.
            viajes.fila({p.numero,
                         p.id,
                         p.reporte >= 0 ? QVariant(m_reportes[p.reporte].id) : nulo(),
                         p.numero,
                         t.conductor.isEmpty() ? nulo() : QVariant(t.conductor),
                         t.matricula,
                         p.remolque.isEmpty() ? nulo() : QVariant(p.remolque),
                         origen.nombre,
                         destino.nombre,
                         salida,
                         llegada,
                         dias,
                         kmSalida,
                         kmLlegada,
                         km,
                         m_azar.si(0.15) ? QVariant(double(m_azar.entero(1, 6) * 50)) : nulo(),
                         p.pagado,
                         t.tarjetaCombustible,
                         t.tarjetaAutopista,
                         ingresos,
                         combustibleTotal,
                         redondear2(litrosTotal),
                         litrosTotal > 0 ? redondear2(combustibleTotal / litrosTotal) : 0.0,
                         peajesTotal,
                         otrosTotal,
                         redondear2(costeCamionero),
                         gastos,
                         beneficio,
                         ingresos != 0 ? redondear2(beneficio * 100 / ingresos) : 0.0,
                         km > 0 && ingresos > 0 ? redondear2(ingresos / km) : 0.0,
                         km > 0 && litrosTotal > 0 ? redondear2(litrosTotal * 100 / km) : 0.0});
        }
        // Written inside the trips' transaction, after all trips have filled m_ultimoImporte.
        Escritor conceptos(m_db, QStringLiteral("ConGasto.db"), {"Concepto", "Importe"});
        for (auto it = m_ultimoImporte.cbegin(); it != m_ultimoImporte.cend(); ++it)
            conceptos.fila({it.key(), it.value()});
        tx.commit();
        avisar(QStringLiteral("viaje.DB"), viajes.filas());
        avisar(QStringLiteral("gascombu.DB"), combustible.filas());
        avisar(QStringLiteral("gasautop.DB"), peajes.filas());
        avisar(QStringLiteral("gasviaje.DB"), otros.filas());
        avisar(QStringLiteral("ConGasto.db"), conceptos.filas());
    }

    // Invoice lines carry what "Calcular factura" would fill in, and the totals at 16 % VAT.
    void escribirFacturas() {
        Transaction tx(m_db);
        Escritor facturas(m_db, QStringLiteral("facturas.DB"),
                          {"NumFactura", "Fecha", "C", "CIF", "Tbruto", "Dto", "Base", "Iva",
                           "TotalIva", "TotalRecibo", "Acuenta", "Retencion", "APagar", "Euros",
                           "Cambio", "OtroImporte", "Pagado", "Facturado"});
        Escritor lineas(m_db, QStringLiteral("detalle.DB"),
                        {"NumFactura", "IDPorte", "IDReporte", "NumPorte", "Fecha", "Cantidad",
                         "Precio", "Importe", "Concepto"});
        for (const Factura &f : m_facturas) {
            double bruto = 0;
            for (const Partida &l : f.lineas) {
                // A report line takes its haul for the number, date and places, but keeps its own
                // price.
                const Porte &p =
                    l.esReporte ? m_portes[m_reportes[l.indice].porte] : m_portes[l.indice];
                const double precio = l.esReporte ? m_reportes[l.indice].precio : p.precio;
                const QString concepto =
                    QStringLiteral("PORTE DESDE %1 HASTA %2 - %3")
                        .arg(m_lugares[p.carga].nombre, m_lugares[p.descarga].nombre, p.remolque);
                // Exactly one of IDPorte and IDReporte is set. Quantity is 1 and amount equals
                // price. The text ends in " - " followed by nothing when the trip had no trailer,
                // and is cut to 255 characters.
                lineas.fila({f.numero, l.esReporte ? nulo() : QVariant(p.id),
                             l.esReporte ? QVariant(m_reportes[l.indice].id) : nulo(), p.numero,
                             p.fecha, 1.0, precio, precio, concepto.left(255)});
                bruto += precio;
            }
            // VAT is computed on the unrounded gross, and only the written totals are rounded:
            // 1000 gives 160 VAT and 1160 total.
            const double iva = bruto * kIva / 100.0;
            const double total = bruto + iva;
            // The 18 values follow the field list. "C" is "T" nine times in ten, and the amount
            // due equals the total.
            facturas.fila({f.numero, f.fecha,
                           m_azar.si(0.9) ? QStringLiteral("T") : QStringLiteral("FACTURA"),
                           m_clientes[f.cliente].cif, redondear2(bruto), nulo(), redondear2(bruto),
                           kIva, redondear2(iva), redondear2(total), nulo(), 0.0, redondear2(total),
                           redondear2(total), 0.0, nulo(), f.pagada, f.contabilizada});
        }
        tx.commit();
        avisar(QStringLiteral("facturas.DB"), facturas.filas());
        avisar(QStringLiteral("detalle.DB"), lineas.filas());
    }

    // Draws a tractor 80 % of the time, and always when there are no trailers. Callers check first
    // that tractors exist.
    const Vehiculo &vehiculoCualquiera() {
        if (m_remolques.isEmpty() || m_azar.si(0.8))
            return m_tractores[m_azar.entero(0, int(m_tractores.size()) - 1)];
        return m_remolques[m_azar.entero(0, int(m_remolques.size()) - 1)];
    }

    void escribirGastos() {
        if (m_tractores.isEmpty())
            return;
        // The column linking a line to its expense is the first field of this schema index, looked
        // up by name. Without it, generation stops with NoIndex.
        const TableDef *def = Schema::find(QStringLiteral("detagast.DB"));
        const IndexDef *enlace =
            def ? def->index(QStringLiteral("DetalleGastoNumeroGasto")) : nullptr;
        if (!enlace || enlace->fields.isEmpty())
            throw StoreError(
                StoreError::NoIndex,
                QStringLiteral("La tabla detagast.DB no tiene el índice DetalleGastoNumeroGasto."));
        Transaction tx(m_db);
        Escritor gastos(m_db, QStringLiteral("Gastos.DB"),
                        {"Numero", "Fecha", "Matricula", "Tipo", "Pagado", "Base", "PorcentajeIVA",
                         "ImporteIVA", "ImporteTotal", "Euros"});
        Escritor lineas(
            m_db, QStringLiteral("detagast.DB"),
            {enlace->fields.first(), "Fecha", "Concepto", "Cantidad", "Precio", "Importe"});
        const int nTipos = int(std::size(kTiposGasto));
        // Concepts grouped by type, so that a line can only use concepts of its expense's type.
        QVector<QVector<const ConceptoGasto *>> conceptos(nTipos);
        for (const ConceptoGasto &c : kConceptosGasto)
            conceptos[c.tipo] << &c;
        for (int numero = 1; numero <= m_t.gastos; ++numero) {
            const QDate fecha = m_azar.fecha(m_t.desde, m_t.hasta);
            const int tipo = m_azar.ponderado(kPesoTipoGasto, nTipos);
            const Vehiculo &v = vehiculoCualquiera();
            // Social security and phone expenses have one line, and the others one to three.
            const int n = tipo == 2 || tipo == 5 ? 1 : m_azar.entero(1, 3);
            double base = 0;
            for (int i = 0; i < n; ++i) {
                const ConceptoGasto *c =
                    conceptos[tipo][m_azar.entero(0, int(conceptos[tipo].size()) - 1)];
                // Only supplies and parts come by the unit.
                const bool porUnidades = tipo == 0 || tipo == 3;
                // Two to four units in one of five unit-priced lines.
                const double cantidad = porUnidades && m_azar.si(0.2) ? m_azar.entero(2, 4) : 1;
                const double precio = redondear2(m_azar.real(c->minimo, c->maximo));
                const double importe = redondear2(cantidad * precio);
                lineas.fila({numero, fecha, utf8(c->concepto), cantidad, precio, importe});
                base += importe;
            }
            // Social security and taxes carry no VAT.
            const double porcentaje = tipo == 1 || tipo == 2 ? 0.0 : kIva;
            const double iva = redondear2(base * porcentaje / 100.0);
            const double total = redondear2(base + iva);
            // Expenses more than 30 days before the end are paid, and newer ones half of the time.
            // Euros repeats the total.
            gastos.fila({numero, fecha, v.matricula, utf8(kTiposGasto[tipo]),
                         fecha.daysTo(m_t.hasta) > 30 || m_azar.si(0.5), redondear2(base),
                         porcentaje, iva, total, total});
        }
        tx.commit();
        avisar(QStringLiteral("Gastos.DB"), gastos.filas());
        avisar(QStringLiteral("detagast.DB"), lineas.filas());
    }

    void escribirSeguros() {
        if (m_tractores.isEmpty())
            return;
        Transaction tx(m_db);
        Escritor e(
            m_db, QStringLiteral("Seguros.DB"),
            {"Matricula", "Tipo", "Compañia", "Importe", "FechaPago", "Vencimiento", "Vencido"});
        for (int i = 0; i < m_t.seguros; ++i) {
            const Vehiculo &v = vehiculoCualquiera();
            const QDate pago = m_azar.fecha(m_t.desde, m_t.hasta);
            // The policy runs one year less a day from payment, and Vencido is "Sí" when it ends
            // before the period does.
            const QDate vence = pago.addYears(1).addDays(-1);
            QString tipo;
            double importe = 0;
            // Tractors get civil liability 70 % of the time. Otherwise, and always for trailers,
            // own damage or goods cover at even odds.
            if (v.tractor && m_azar.si(0.7)) {
                tipo = QStringLiteral("RESPONSABILIDAD CIVIL");
                importe = m_azar.real(1800, 3200);
            } else if (m_azar.si(0.5)) {
                tipo = QStringLiteral("DAÑOS PROPIOS");
                importe = m_azar.real(400, 900);
            } else {
                tipo = QStringLiteral("MERCANCÍAS");
                importe = m_azar.real(300, 700);
            }
            e.fila({v.matricula, tipo, utf8(m_azar.uno(kAseguradoras)), redondear2(importe), pago,
                    vence, siNo(vence < m_t.hasta)});
        }
        tx.commit();
        avisar(QStringLiteral("Seguros.DB"), e.filas());
    }

    void escribirTalleres() {
        if (m_tractores.isEmpty())
            return;
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("Taller.DB"), {"Fecha", "Matricula", "Importe"});
        for (int i = 0; i < m_t.talleres; ++i)
            e.fila({m_azar.fecha(m_t.desde, m_t.hasta), vehiculoCualquiera().matricula,
                    redondear2(m_azar.real(80, 2500))});
        tx.commit();
        avisar(QStringLiteral("Taller.DB"), e.filas());
    }

    void escribirNeumaticos() {
        if (m_tractores.isEmpty())
            return;
        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("Neumaticos.db"),
                   {"Matricula", "Marca", "Numeracion", "Posicion", "Motivo", "FechaInicio",
                    "FechaFin", "DiasTotales", "KmInicio", "KmFin", "KmTotales", "Importe",
                    "Cambiado", "Observacion"});
        for (int i = 0; i < m_t.neumaticos; ++i) {
            const Vehiculo &v = vehiculoCualquiera();
            // A tyre starts at least 60 days before the end and lasts 60 to 420 days.
            const QDate inicio = m_azar.fecha(m_t.desde, m_t.hasta.addDays(-60));
            const QDate fin = inicio.addDays(m_azar.entero(60, 420));
            // A tyre whose end falls after the period is still fitted: its motive, end, days and
            // km columns stay empty.
            const bool cambiado = fin <= m_t.hasta;
            const double kmInicio = m_azar.entero(150, 900) * 1000.0;
            // The km covered are the days times 250 to 450 km a day.
            const double kmTotales =
                cambiado ? double(inicio.daysTo(fin) * m_azar.entero(250, 450)) : 0;
            e.fila(
                {v.matricula, utf8(m_azar.uno(kMarcasNeumatico)),
                 utf8(m_azar.uno(kMedidasNeumatico)),
                 utf8(v.tractor ? m_azar.uno(kPosicionesTractor) : m_azar.uno(kPosicionesRemolque)),
                 cambiado ? QVariant(utf8(m_azar.uno(kMotivosNeumatico))) : nulo(), inicio,
                 cambiado ? QVariant(fin) : nulo(),
                 cambiado ? QVariant(double(inicio.daysTo(fin))) : nulo(), kmInicio,
                 cambiado ? QVariant(kmInicio + kmTotales) : nulo(),
                 cambiado ? QVariant(kmTotales) : nulo(), redondear2(m_azar.real(280, 520)),
                 cambiado, nulo()});
        }
        tx.commit();
        avisar(QStringLiteral("Neumaticos.db"), e.filas());
    }

    // The lines "Añadir total mensual" would store, read back from what was written above.
    void escribirResultadosMensuales() {
        if (m_t.mesesResultado <= 0 || m_tractores.isEmpty())
            return;
        // Returns the first row's columns as doubles. These queries aggregate without GROUP BY, so
        // a row always comes back, and TOTAL gives 0.0 over no rows, which makes [0] always valid.
        auto sumas = [this](const QString &sql, const QVariantList &valores) {
            Statement st(m_db.handle(), sql);
            st.bindAll(valores);
            QVector<double> out;
            if (st.step())
                for (int i = 0; i < st.columnCount(); ++i)
                    out << st.columnDouble(i);
            return out;
        };
        // Maps the first column's text to the second column's value, for grouped queries.
        auto porClave = [this](const QString &sql, const QVariantList &valores) {
            Statement st(m_db.handle(), sql);
            st.bindAll(valores);
            QMap<QString, double> out;
            while (st.step())
                out.insert(st.column(0).toString(), st.columnDouble(1));
            return out;
        };
        QHash<QString, Camionero> camioneros;
        for (const Camionero &c : m_camioneros)
            camioneros.insert(c.nif, c);
        // Only whole months: the one after the last is the month of the period's end, or the next
        // one when the period ends on its last day.
        QDate ultimoMes = QDate(m_t.hasta.year(), m_t.hasta.month(), 1);
        // With an end of 31 December, the next month's first day is taken, so with 12 months the
        // results cover January to December. With an end on 15 December, they cover the twelve
        // months up to November.
        if (m_t.hasta.day() == m_t.hasta.daysInMonth())
            ultimoMes = ultimoMes.addMonths(1);
        // First month of the toll query's range.
        const QDate primerMes = ultimoMes.addMonths(-m_t.mesesResultado);

        // Toll lines have no index by plate: one pass over them for every month wanted.
        QHash<QString, QMap<QString, double>> peajesPorMes;
        {
            // Keys are "plate|month|year" with the month unpadded. UPPER turns "A. Espana" into
            // "A. ESPANA" for the lookups below.
            Statement st(m_db.handle(),
                         QStringLiteral(
                             "SELECT Matricula, Mes, Ano, UPPER(Autopista), TOTAL(Importe) FROM "
                             "gasautop WHERE Ano * 100 + Mes BETWEEN ? AND ? GROUP BY 1, 2, 3, 4"));
            // Months are compared as year × 100 + month: January 2009 is 200901.
            st.bindAll({primerMes.year() * 100 + primerMes.month(),
                        ultimoMes.year() * 100 + ultimoMes.month()});
            while (st.step())
                peajesPorMes[QStringLiteral("%1|%2|%3")
                                 .arg(st.column(0).toString())
                                 .arg(st.columnInt64(1))
                                 .arg(st.columnInt64(2))]
                    .insert(st.column(3).toString(), st.columnDouble(4));
        }

        Transaction tx(m_db);
        Escritor e(m_db, QStringLiteral("gastomes.DB"),
                   {"Matricula",
                    "CIF",
                    "Mes",
                    "Ano",
                    "TotalIngresos",
                    "TotalGastos",
                    "Beneficio",
                    "BeneficioToal",
                    "Gasoil",
                    "TotalLitros",
                    "TotalKm",
                    "ConsumoMedio",
                    "TotalAutopistas",
                    "AEspaña",
                    "AFrancia",
                    "AITalia",
                    "APortugal",
                    "Tasas",
                    "OtrasAutopistas",
                    "OtrosGastos",
                    "Sueldo",
                    "CosteKm",
                    "Impuestos",
                    "Seguro",
                    "SeguridadSocial",
                    "Telefono",
                    "GastosTallerMantenimiento",
                    "GastosTallerRoturas"});
        // Oldest month first.
        for (int k = m_t.mesesResultado; k >= 1; --k) {
            const QDate desde = ultimoMes.addMonths(-k);
            const QDate hasta = desde.addMonths(1).addDays(-1);
            for (const Vehiculo &t : m_tractores) {
                // Trips are counted in the month they leave, while their tolls were filed under
                // the month of arrival.
                const QVector<double> v = sumas(
                    QStringLiteral(
                        "SELECT TOTAL(TotalCombustible), TOTAL(TotalLitros), TOTAL(TotalIngresos), "
                        "TOTAL(Beneficios), TOTAL(KmtTotales), TOTAL(TotalOtrosGastos) FROM viaje "
                        "WHERE MatricTractor = ? AND FechaSalida BETWEEN ? AND ?"),
                    {t.matricula, desde, hasta});
                const double gasoil = v[0], litros = v[1], ingresos = v[2], beneficio = v[3],
                             km = v[4];
                double otros = v[5];
                // Maintenance adds workshop visits to "Taller (Mantenimiento)" expenses. The other
                // costs add trip extras to "Gastos varios".
                double mantenimiento =
                    sumas(QStringLiteral("SELECT TOTAL(Importe) FROM Taller WHERE "
                                         "Matricula = ? AND Fecha BETWEEN ? AND ?"),
                          {t.matricula, desde, hasta})[0];
                const QMap<QString, double> gastos = porClave(
                    QStringLiteral(
                        "SELECT UPPER(Tipo), TOTAL(ImporteTotal) FROM Gastos WHERE Matricula = ? "
                        "AND Fecha BETWEEN ? AND ? GROUP BY UPPER(Tipo)"),
                    {t.matricula, desde, hasta});
                mantenimiento += gastos.value(QStringLiteral("TALLER (MANTENIMIENTO)"));
                otros += gastos.value(QStringLiteral("GASTOS VARIOS"));
                const double roturas = gastos.value(QStringLiteral("TALLER (ROTURAS)"));
                const double segSocial = gastos.value(QStringLiteral("SEGURIDAD SOCIAL"));
                const double telefono = gastos.value(QStringLiteral("TELEFONO"));
                const double impuestos = gastos.value(QStringLiteral("IMPUESTOS"));
                // Insurance counts in the month it was paid.
                const double seguro =
                    sumas(QStringLiteral("SELECT TOTAL(Importe) FROM Seguros WHERE "
                                         "Matricula = ? AND FechaPago BETWEEN ? AND ?"),
                          {t.matricula, desde, hasta})[0];
                const QMap<QString, double> peajes = peajesPorMes.value(QStringLiteral("%1|%2|%3")
                                                                            .arg(t.matricula)
                                                                            .arg(desde.month())
                                                                            .arg(desde.year()));
                const double espana = peajes.value(QStringLiteral("A. ESPANA"));
                const double francia = peajes.value(QStringLiteral("A. FRANCIA"));
                const double italia = peajes.value(QStringLiteral("A. ITALIA"));
                const double portugal = peajes.value(QStringLiteral("A. PORTUGAL"));
                const double tasas = peajes.value(QStringLiteral("TASAS"));
                double otrasAutopistas = 0;
                for (auto it = peajes.cbegin(); it != peajes.cend(); ++it)
                    otrasAutopistas += it.value();
                // Whatever is not one of the five named categories, such as "OTRAS AUTOPISTAS",
                // lands here, so the motorway total equals the sum of all the tractor's tolls that
                // month.
                otrasAutopistas -= espana + francia + italia + portugal + tasas;
                const double autopistas =
                    espana + francia + italia + portugal + tasas + otrasAutopistas;
                // Without a driver, pay and per-km cost are 0.
                const auto conductor = camioneros.constFind(t.conductor);
                const bool hay = conductor != camioneros.cend();
                const double sueldo = hay ? conductor->sueldo : 0;
                const double costeKm = hay ? km * conductor->ptsKm : 0;
                // BeneficioToal is income minus this total. Beneficio is the sum of the trips' own
                // results.
                const double total = gasoil + mantenimiento + roturas + otros + segSocial +
                                     costeKm + autopistas + seguro + sueldo + impuestos + telefono;
                // The 28 values follow the field list.
                e.fila({t.matricula,     t.conductor.isEmpty() ? nulo() : QVariant(t.conductor),
                        desde.month(),   desde.year(),
                        ingresos,        total,
                        beneficio,       ingresos - total,
                        gasoil,          redondear2(litros),
                        redondear2(km),  litros > 0 && km > 0 ? redondear2(litros * 100 / km) : 0.0,
                        autopistas,      espana,
                        francia,         italia,
                        portugal,        tasas,
                        otrasAutopistas, otros,
                        sueldo,          costeKm,
                        impuestos,       seguro,
                        segSocial,       telefono,
                        mantenimiento,   roturas});
            }
        }
        tx.commit();
        avisar(QStringLiteral("gastomes.DB"), e.filas());
    }

    Connection &m_db;
    const Tamano &m_t;
    Azar m_azar;
    Progreso m_progreso;

    QVector<Lugar> m_lugares;
    QVector<int> m_cerca; // places of the home region
    QVector<Cliente> m_clientes;
    QVector<Camionero> m_camioneros;
    QVector<Vehiculo> m_tractores;
    QVector<Vehiculo> m_remolques;
    QSet<QString> m_matriculas;
    QVector<Porte> m_portes;
    QVector<Reporte> m_reportes;
    QVector<Factura> m_facturas;
    QMap<QString, double> m_ultimoImporte;
};

} // namespace

// The period ends today, so the demo data changes with the day it is made.
Tamano Tamano::demo() {
    Tamano t;
    t.hasta = QDate::currentDate();
    // Starting the day after the same date two years back makes the period exactly two years long.
    t.desde = t.hasta.addYears(-2).addDays(1);
    t.clientes = 40;
    t.lugares = 60;
    t.tractores = 12;
    t.remolques = 12;
    t.camioneros = 12;
    t.portes = 1500;
    t.reportes = 600;
    t.viajes = 1400;
    t.lineasPorViajeMin = 2;
    t.lineasPorViajeMax = 6;
    t.facturas = 400;
    t.lineasFactura = 1600;
    t.gastos = 600;
    t.seguros = 60;
    t.talleres = 120;
    t.neumaticos = 80;
    t.mesesResultado = 3;
    return t;
}

// A fixed ten-year period and fixed sizes, so the large company is the same on every run with its
// seed.
Tamano Tamano::grande() {
    Tamano t;
    t.desde = QDate(2000, 1, 1);
    t.hasta = QDate(2009, 12, 31);
    t.clientes = 400;
    t.lugares = 600;
    t.tractores = 50;
    t.remolques = 50;
    t.camioneros = 50;
    t.portes = 200000;
    t.reportes = 100000;
    t.viajes = 200000;
    t.lineasPorViajeMin = 4; // five on average: a million cost lines
    t.lineasPorViajeMax = 6;
    t.facturas = 50000;
    t.lineasFactura = 200000;
    t.gastos = 50000;
    t.seguros = 2000;
    t.talleres = 2000;
    t.neumaticos = 3000;
    t.mesesResultado = 12;
    return t;
}

void generarEmpresa(const QString &carpetaEmpresa, const Tamano &tamano, quint32 semilla,
                    const Progreso &progreso) {
    const QString carpeta = QDir(carpetaEmpresa).absolutePath();
    QDir().mkpath(carpeta);
    const QString fichero = QDir(carpeta).filePath(QString::fromLatin1(Connection::kCompanyFile));
    // The old file and its journal are removed, so creation starts from an empty database with the
    // company schema.
    QFile::remove(fichero);
    QFile::remove(fichero + QStringLiteral("-journal"));
    Connection::createDatabase(fichero, Connection::companySchema());

    // Opened by folder path. A negative cache_size is in KiB, so −131072 asks for 128 MiB.
    Connection db(QStringLiteral("GENERADOR"));
    db.setPath(carpeta);
    db.open();
    // Bulk inserts into indexed tables: a larger page cache keeps the indexes in memory.
    db.exec(QStringLiteral("PRAGMA cache_size=-131072"));
    // The temporary Empresa lives only through generar. The connection is closed after all its
    // transactions have committed.
    Empresa(db, tamano, semilla, progreso).generar();
    db.close();
}

void prepararDemo(const QString &carpetaPrograma) {
    const QString programa = QDir(carpetaPrograma).absolutePath();
    QDir().mkpath(programa);
    StoreFiles::ensureTemplate(programa);
    StoreFiles::ensureRegistry(programa);
    // Program subfolders, created if missing.
    for (const char *carpeta : {"TEMP", "Exportados", "CARGAS DE GASTOS", "ayuda"})
        QDir(programa).mkpath(QString::fromLatin1(carpeta));
    // The spreadsheet exports refuse to run without their template.
    LibroExcel::crearPlantilla(
        GastosMensuales::plantillaExcel(QDir(programa).filePath(QStringLiteral("Tablas"))),
        GastosMensuales::cabecerasExcel());
    LibroExcel::crearPlantilla(
        GastosAnuales::plantillaExcel(QDir(programa).filePath(QStringLiteral("Tablas"))),
        GastosAnuales::cabecerasExcel());

    // The demo company lives in the "Emp1" folder of the program folder.
    const QString empresa = QDir(programa).filePath(QStringLiteral("Emp1"));
    generarEmpresa(empresa, Tamano::demo(), kSemillaDemo);

    const QString nombre = QStringLiteral("TRANSPORTES Y LOGÍSTICA DEL EBRO, S.L.");
    // The firm's own CIF, with its check digit computed as for the clients.
    const QString codigoFiscal = cif('B', 5073421);
    const QString domicilio = QStringLiteral("POL. IND. EL PORTAZGO, NAVE 14");
    const QString poblacion = QStringLiteral("ZARAGOZA");
    const QString provincia = QStringLiteral("ZARAGOZA");
    const int cp = 50011;
    const QString telefono = QStringLiteral("976523140");
    const QString inscripcion = QStringLiteral(
        "Inscrita en el Registro Mercantil de Zaragoza, Tomo 2.315, Folio 118, Hoja Z-24.681");
    const QDate hoy = QDate::currentDate();
    const QDate inicio(hoy.year(), 1, 1), fin(hoy.year(), 12, 31);

    Connection registro(QStringLiteral("EMPRESAS"));
    registro.setDatabaseFile(StoreFiles::registryFile(programa));
    registro.setTables({&Schema::registry()});
    registro.open();
    {
        // The old row with Id 1 is deleted before inserting in the same transaction, so rerunning
        // replaces the entry instead of adding a second one.
        Transaction tx(registro);
        Statement borrar(registro.handle(),
                         QStringLiteral("DELETE FROM %1 WHERE \"Id\" = 1")
                             .arg(Schema::quoteIdent(Schema::registry().sqlName)));
        borrar.exec();
        Escritor e(registro, Schema::registry().fileName,
                   {"Id", "NombreEmpresa", "Ruta", "Ficheros", "FechaAlta", "FechaBaja", "Moneda",
                    "Cambio", "CIF", "Domicilio", "Poblacion", "Provincia", "CP", "Telefono", "Fax",
                    "Email", "Inscripcion", "RutaLogotipo", "AjustarTamano"});
        // The registry row points at the generated folder and covers the current calendar year.
        e.fila({1, nombre, empresa, true, inicio, fin, QStringLiteral("Euros"), 1.0, codigoFiscal,
                domicilio, poblacion, provincia, double(cp), telefono, QStringLiteral("976523141"),
                QStringLiteral("administracion@tlebro.es"), inscripcion, QString(), false});
        tx.commit();
    }
    registro.close();

    IniFile ini(QDir(programa).filePath(QStringLiteral("Velmora.INI")));
    // Every write is tried, because &= does not short-circuit. One failure among them throws at
    // the end.
    bool ok = ini.writeString(Clave::Empresa, Clave::Ruta, empresa);
    ok &= ini.writeInteger(Clave::Empresa, Clave::Codigo, 1);
    ok &= ini.writeString(Clave::Empresa, Clave::Nombre, nombre);
    ok &= ini.writeString(Clave::Empresa, Clave::Moneda, QStringLiteral("Euros"));
    ok &= ini.writeFloat(Clave::Empresa, Clave::Cambio, 1.0);
    ok &= ini.writeDate(Clave::Empresa, Clave::Inicio, inicio);
    ok &= ini.writeDate(Clave::Empresa, Clave::Fin, fin);
    ok &= ini.writeString(Clave::Empresa, Clave::CIF, codigoFiscal);
    ok &= ini.writeString(Clave::Empresa, Clave::Domicilio, domicilio);
    ok &= ini.writeString(Clave::Empresa, Clave::Poblacion, poblacion);
    ok &= ini.writeString(Clave::Empresa, Clave::Provincia, provincia);
    ok &= ini.writeString(Clave::Empresa, Clave::CP, QString::number(cp));
    ok &= ini.writeString(Clave::Empresa, Clave::Telefono, telefono);
    ok &= ini.writeString(Clave::Empresa, Clave::Inscripcion, inscripcion);
    ok &= ini.writeString(Clave::Empresa, Clave::RutaLogotipo, QString());
    if (!ok)
        throw std::runtime_error("No se puede escribir el fichero de configuración " +
                                 ini.path().toStdString());
}

} // namespace Generador
