#include "operations/ResultadoViaje.h"

#include "common/Formato.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Transaction.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// What the result needs of one trip, with its driver's rates and its income.
struct Viaje {
    qint64 fila = 0;
    QString numViaje;
    QVariant tractor; // null when the trip has no tractor plate
    QDate salida;
    QDate llegada;
    int numDias = 0;
    double kmSalida = 0;
    double kmLlegada = 0;
    double kmtTotales = 0;
    double ptsKm = 0;
    double sueldoBase = 0;
    double ingresos = 0;
};

// One trip's lines of one cost table, summed in the store.
struct Lineas {
    double importe = 0;
    double litros = 0;
    int pendientes = 0; // lines to write: misaligned, or fuel lines still without amount
};

// The plate, month and year every cost line of a trip carries.
struct Destino {
    QVariant matricula;
    int mes = 0;
    int ano = 0;
};

// Both sides of a plate comparison treat an empty text as no plate.
const QString kDesalineada =
    QStringLiteral("(NULLIF(Matricula, '') IS DISTINCT FROM :matricula OR Mes IS DISTINCT FROM "
                   ":mes OR Ano IS DISTINCT FROM :ano)");
const QString kSinImporte =
    QStringLiteral("((Importe IS NULL OR Importe = 0) AND Precio <> 0 AND Litros <> 0)");

// The trip's driver is the one whose NIF has the key of the trip's, however either is written.
const QString kColumnasLeerViaje =
    QStringLiteral("v.NumViaje, v.MatricTractor, v.FechaSalida, v.FechaLlegada, v.NumDias, "
                   "v.Kmsalida, v.Kmllegada, v.KmtTotales, v.NumPorte, v.CondCIF, %1, %2, "
                   "(SELECT COALESCE(SUM(Precio), 0) FROM portes WHERE Numero = v.NumPorte), "
                   "(SELECT COALESCE(SUM(Precio), 0) FROM reportes WHERE Numero = v.NumPorte)");
const QString kConductor = QStringLiteral("LEFT JOIN Camioner c ON %1 = %2")
                               .arg(IdentityNumber::sqlKey(QStringLiteral("c.CIF")),
                                    IdentityNumber::sqlKey(QStringLiteral("v.CondCIF")));
const QString kLeerViaje =
    QStringLiteral("SELECT %1 FROM viaje v %2 WHERE v.rowid = :fila")
        .arg(kColumnasLeerViaje.arg(QStringLiteral("c.PtsKm"), QStringLiteral("c.SueldoBase")),
             kConductor);

// A number box left empty under the mask "000000/00" still holds its slash.
bool sinNumero(const QString &numero) {
    return QString(numero).remove(QLatin1Char('/')).remove(QLatin1Char('_')).trimmed().isEmpty();
}

constexpr int kColumnaCondCIF = 9; // among the trip's columns of kLeerViaje

// The trip's columns of kLeerViaje, read from column `c` on.
Viaje viajeDe(const Statement &st, int c) {
    Viaje v;
    v.numViaje = st.column(c).toString();
    const QString tractor = st.column(c + 1).toString();
    if (!tractor.isEmpty())
        v.tractor = tractor;
    v.salida = st.columnAs(c + 2, FieldType::Date).toDate();
    v.llegada = st.columnAs(c + 3, FieldType::Date).toDate();
    v.numDias = int(st.columnInt64(c + 4));
    v.kmSalida = st.columnDouble(c + 5);
    v.kmLlegada = st.columnDouble(c + 6);
    v.kmtTotales = st.columnDouble(c + 7);
    if (!sinNumero(st.column(c + 8).toString()))
        v.ingresos = st.columnDouble(c + 12) + st.columnDouble(c + 13);
    if (!st.column(c + kColumnaCondCIF).toString().isEmpty()) {
        v.ptsKm = st.columnDouble(c + 10);
        v.sueldoBase = st.columnDouble(c + 11);
    }
    return v;
}
constexpr int kColumnasViaje = 14;

Viaje leerViaje(Connection &db, qint64 fila) {
    Statement &st = db.cached(kLeerViaje);
    st.bind(QStringLiteral(":fila"), fila);
    if (!st.step())
        throw StoreError(StoreError::NotFound, QStringLiteral("No existe el viaje."));
    Viaje v = viajeDe(st, 0);
    v.fila = fila;
    st.reset();
    return v;
}

CalculoViaje comprobarFechas(const Viaje &v) {
    CalculoViaje r;
    if (!v.salida.isValid()) {
        r.fallo = CalculoViaje::SinFechaSalida;
        r.mensaje = QStringLiteral("Debe introducir la fecha de salida.");
        r.foco = QStringLiteral("FechaSalida");
    } else if (!v.llegada.isValid()) {
        r.fallo = CalculoViaje::SinFechaLlegada;
        r.mensaje = QStringLiteral("Debe introducir la fecha de llegada.");
        r.foco = QStringLiteral("FechaLlegada");
    } else if (v.salida > v.llegada) {
        r.fallo = CalculoViaje::SalidaPosterior;
        r.mensaje = QStringLiteral("La fecha de salida [") + Dates::shortText(v.salida) +
                    QStringLiteral("] debe ser menor que la fecha de llegada [") +
                    Dates::shortText(v.llegada) + QStringLiteral("].");
        r.foco = QStringLiteral("FechaSalida");
    }
    return r;
}

// A cost table and the statements that sum and align a trip's lines in it.
class Costes {
public:
    Costes(const QString &tabla, bool combustible) : m_tabla(tabla) {
        const QString pendiente = combustible
                                      ? QStringLiteral("(%1 OR %2)").arg(kSinImporte, kDesalineada)
                                      : kDesalineada;
        const QString importe =
            combustible ? QStringLiteral("CASE WHEN %1 THEN Litros * Precio ELSE Importe END")
                              .arg(kSinImporte)
                        : QStringLiteral("Importe");
        m_sumar = QStringLiteral("SELECT COALESCE(SUM(%1), 0), COALESCE(SUM(%2), 0), "
                                 "COALESCE(SUM(CASE WHEN %3 THEN 1 ELSE 0 END), 0) "
                                 "FROM %4 WHERE NumViaje = :viaje")
                      .arg(importe, combustible ? QStringLiteral("Litros") : QStringLiteral("0"),
                           pendiente, tabla);
        const QString rellenar =
            combustible ? QStringLiteral("Importe = %1, ").arg(importe) : QString();
        m_alinear = QStringLiteral("UPDATE %1 SET %2Matricula = :matricula, Mes = :mes, "
                                   "Ano = :ano WHERE NumViaje = :viaje AND %3")
                        .arg(tabla, rellenar, pendiente);
        m_agrupar =
            QStringLiteral(
                "SELECT NumViaje, COALESCE(SUM(%1), 0) AS importe, COALESCE(SUM(%2), 0) AS litros, "
                "COALESCE(SUM(%3), 0) AS sinimporte, COUNT(*) AS n, "
                "COUNT(NULLIF(Matricula, '')) AS nmat, MIN(NULLIF(Matricula, '')) AS minmat, "
                "MAX(NULLIF(Matricula, '')) AS maxmat, COUNT(Mes) AS nmes, MIN(Mes) AS minmes, "
                "MAX(Mes) AS maxmes, COUNT(Ano) AS nano, MIN(Ano) AS minano, MAX(Ano) AS maxano "
                "FROM %4 GROUP BY NumViaje")
                .arg(importe, combustible ? QStringLiteral("Litros") : QStringLiteral("0"),
                     combustible ? QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(kSinImporte)
                                 : QStringLiteral("0"),
                     tabla);
    }

    // Every trip's lines of this table in one row per trip, for a join with the trips: the
    // sums, and what tells whether any line may be misaligned.
    QString agrupadas() const { return m_agrupar; }
    static constexpr int kColumnasAgrupadas = 14; // NumViaje first

    // A trip's row of agrupadas() read from column `c` on: its sums, and a line count that is
    // not zero when some line may be misaligned or without amount (alinear() then writes only
    // those that are).
    static Lineas leerAgrupadas(const Statement &st, int c, const Destino &d) {
        ++c; // past NumViaje
        Lineas l;
        l.importe = st.columnDouble(c);
        l.litros = st.columnDouble(c + 1);
        const qint64 n = st.columnInt64(c + 3);
        if (n == 0)
            return l;
        const auto igual = [&](int desde, const QVariant &valor) {
            if (valor.isNull())
                return st.columnInt64(desde) == 0;
            return st.columnInt64(desde) == n && st.column(desde + 1) == valor &&
                   st.column(desde + 2) == valor;
        };
        const bool alineadas = st.columnInt64(c + 2) == 0 && igual(c + 4, d.matricula) &&
                               igual(c + 7, qint64(d.mes)) && igual(c + 10, qint64(d.ano));
        l.pendientes = alineadas ? 0 : int(n);
        return l;
    }

    QString tabla() const { return m_tabla; }

    // Sums as the lines will be once written: a fuel line without amount counts litres × price.
    Lineas sumar(Connection &db, const QString &viaje, const Destino &d) const {
        Statement &st = db.cached(m_sumar);
        enlazar(st, viaje, d);
        Lineas l;
        if (st.step()) {
            l.importe = st.columnDouble(0);
            l.litros = st.columnDouble(1);
            l.pendientes = int(st.columnInt64(2));
        }
        st.reset();
        return l;
    }

    void alinear(Connection &db, const QString &viaje, const Destino &d) const {
        Statement &st = db.cached(m_alinear);
        enlazar(st, viaje, d);
        st.exec();
        st.reset();
    }

private:
    static void enlazar(Statement &st, const QString &viaje, const Destino &d) {
        st.bind(QStringLiteral(":viaje"), viaje);
        st.bind(QStringLiteral(":matricula"), d.matricula);
        st.bind(QStringLiteral(":mes"), d.mes);
        st.bind(QStringLiteral(":ano"), d.ano);
    }

    QString m_tabla;
    QString m_sumar;
    QString m_alinear;
    QString m_agrupar;
};

const Costes &autopistas() {
    static const Costes c(QStringLiteral("gasautop"), false);
    return c;
}
const Costes &combustible() {
    static const Costes c(QStringLiteral("gascombu"), true);
    return c;
}
const Costes &otrosGastos() {
    static const Costes c(QStringLiteral("gasviaje"), false);
    return c;
}

// The trip's toll, fuel and other-cost lines, in the order of a result's arguments.
std::array<const Costes *, 3> tablasDeLineas() {
    return {&autopistas(), &combustible(), &otrosGastos()};
}

CalculoViaje resultado(const Viaje &v, const Lineas &autopista, const Lineas &gasoil,
                       const Lineas &otros) {
    const double a = autopista.importe;
    const double c = gasoil.importe;
    const double l = gasoil.litros;
    const double o = otros.importe;
    const double p = v.ptsKm;
    const double s = v.sueldoBase;

    int d = v.numDias;
    if (d == 0) {
        d = int(v.salida.daysTo(v.llegada));
        if (d == 0)
            d = 1;
    }
    const double k = v.kmtTotales != 0 ? v.kmtTotales : std::fabs(v.kmLlegada - v.kmSalida);

    CalculoViaje r;
    r.numDias = d;
    r.kmtTotales = k;
    r.totalGastos = p * k + a + o + d * s / 30 + c;
    r.totalIngresos = v.ingresos;
    r.beneficios = r.totalIngresos - r.totalGastos;
    r.totalOtrosGastos = o;
    r.totalAutopista = a;
    r.totalCombustible = c;
    r.totalCosteCamionero = Formato::round2(p * k + d * s / 30);
    r.consumo = Formato::round2(l != 0 && k != 0 ? l * 100 / k : 0);
    r.ptaLitro = Formato::round2(l != 0 && c != 0 ? c / l : 0);
    r.totalLitros = Formato::round2(l);
    r.porcentajeBeneficio =
        Formato::round2(r.totalIngresos != 0 ? r.beneficios * 100 / r.totalIngresos : 0);
    r.precioKm = Formato::round2(k > 0 && r.totalIngresos > 0 ? r.totalIngresos / k : 0);
    return r;
}

// Stores the results of trips, many of them per statement: on a database server every statement
// waits for the server once, and "Recalcular todos" writes every trip.
class GuardadoViajes {
public:
    explicit GuardadoViajes(Connection &db) : m_db(db) {}
    void anadir(qint64 fila, const CalculoViaje &r) {
        m_valores << fila << r.numDias << r.kmtTotales << r.beneficios << r.totalGastos
                  << r.totalOtrosGastos << r.totalIngresos << r.totalAutopista << r.totalCombustible
                  << r.totalCosteCamionero << r.consumo << r.ptaLitro << r.totalLitros
                  << r.porcentajeBeneficio << r.precioKm;
        if (++m_filas == kLote)
            escribir();
    }

    void terminar() {
        if (m_filas > 0)
            escribir();
    }

private:
    static constexpr int kLote = 256;

    // The first row's casts give the server the columns' types; the others follow them.
    static QString sql(int filas) {
        static const char *const campos[] = {"NumDias",
                                             "KmtTotales",
                                             "Beneficios",
                                             "TotalGastos",
                                             "TotalOtrosGastos",
                                             "TotalIngresos",
                                             "TotalAutopista",
                                             "TotalCombustible",
                                             "TotalCosteCamionero",
                                             "Consumo",
                                             "PtaLitro",
                                             "TotalLitros",
                                             "PorcentajeBeneficio",
                                             "PrecioKm"};
        QString asignaciones;
        QString primera = QStringLiteral("(CAST(? AS BIGINT), CAST(? AS INTEGER)");
        for (int i = 0; i < 14; ++i) {
            asignaciones += QStringLiteral("%1%2 = w.column%3")
                                .arg(i ? QStringLiteral(", ") : QString(), QLatin1String(campos[i]))
                                .arg(i + 2);
            if (i > 0)
                primera += QStringLiteral(", CAST(? AS DOUBLE PRECISION)");
        }
        primera += QLatin1Char(')');
        const QString otra =
            QStringLiteral("(") + QStringLiteral("?, ").repeated(14) + QStringLiteral("?)");
        QStringList filasSql{primera};
        for (int i = 1; i < filas; ++i)
            filasSql << otra;
        return QStringLiteral("UPDATE viaje SET %1 FROM (VALUES %2) AS w WHERE viaje.rowid = "
                              "w.column1")
            .arg(asignaciones, filasSql.join(QStringLiteral(", ")));
    }

    void escribir() {
        const QString texto = sql(m_filas);
        std::unique_ptr<Statement> propia;
        Statement *st = nullptr;
        if (m_filas == kLote || m_filas == 1) {
            st = &m_db.cached(texto);
        } else {
            propia = std::make_unique<Statement>(m_db, texto);
            st = propia.get();
        }
        st->bindAll(m_valores);
        m_valores.clear();
        m_filas = 0;
        st->exec();
        st->reset();
    }

    Connection &m_db;
    QVariantList m_valores;
    int m_filas = 0;
};

Destino destinoDe(const Viaje &v) {
    return {v.tractor, v.llegada.month(), v.llegada.year()};
}

// A trip whose dates passed the checks, with its lines summed: the lines that need it are
// aligned with the trip and its results go to `guardado`, inside the caller's transaction.
CalculoViaje alinearYGuardar(Connection &db, const Viaje &v, const Lineas (&lineas)[3],
                             GuardadoViajes &guardado) {
    const auto tablas = tablasDeLineas();
    for (int i = 0; i < 3; ++i)
        if (lineas[i].pendientes > 0)
            tablas[size_t(i)]->alinear(db, v.numViaje, destinoDe(v));
    const CalculoViaje r = resultado(v, lineas[0], lineas[1], lineas[2]);
    guardado.anadir(v.fila, r);
    return r;
}

// A trip whose dates passed the checks: its lines and its results, written inside the caller's
// transaction.
CalculoViaje calcularYGuardar(Connection &db, const Viaje &v) {
    const auto tablas = tablasDeLineas();
    Lineas lineas[3];
    for (int i = 0; i < 3; ++i)
        lineas[i] = tablas[size_t(i)]->sumar(db, v.numViaje, destinoDe(v));
    GuardadoViajes guardado(db);
    const CalculoViaje r = alinearYGuardar(db, v, lineas, guardado);
    guardado.terminar();
    return r;
}

} // namespace

ResultadoViaje::ResultadoViaje(TDatos &datos) : m_db(*datos.db) {}

CalculoViaje ResultadoViaje::calcular(const QString &numViaje) {
    Statement &st = m_db.cached(QStringLiteral("SELECT rowid FROM viaje WHERE NumViaje = ?"));
    st.bind(1, numViaje);
    if (!st.step())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No existe el viaje %1.").arg(numViaje));
    const qint64 fila = st.columnInt64(0);
    st.reset();
    return calcularFila(fila);
}

CalculoViaje ResultadoViaje::calcularFila(qint64 rowid) {
    const Viaje v = leerViaje(m_db, rowid);
    CalculoViaje r = comprobarFechas(v);
    if (!r.correcto())
        return r;
    Transaction::run(m_db, [&] { r = calcularYGuardar(m_db, v); });
    return r;
}

RecalcularViajes::RecalcularViajes(TDatos &datos) : m_db(*datos.db) {}

namespace {

// Every trip with what its result needs, its lines summed table by table, in one read.
QString leerTodos() {
    // The drivers' rates are joined by the caller: a join on the identity key would compare
    // every trip with every driver.
    QString columnas = QStringLiteral("v.rowid, ") +
                       kColumnasLeerViaje.arg(QStringLiteral("0"), QStringLiteral("0"));
    QString uniones;
    const auto tablas = tablasDeLineas();
    for (size_t i = 0; i < tablas.size(); ++i) {
        const QString alias = QStringLiteral("l%1").arg(i);
        columnas += QStringLiteral(", %1.*").arg(alias);
        uniones += QStringLiteral(" LEFT JOIN (%1) %2 ON %2.NumViaje = v.NumViaje")
                       .arg(tablas[i]->agrupadas(), alias);
    }
    return QStringLiteral("SELECT %1 FROM viaje v%2 ORDER BY v.NumViaje, v.rowid")
        .arg(columnas, uniones);
}

struct Tarifas {
    double ptsKm = 0;
    double sueldoBase = 0;
};

// Each driver's rates by the key of his NIF; the first driver stored wins, as in a trip's own
// read.
QHash<QString, Tarifas> leerTarifas(Connection &db) {
    QHash<QString, Tarifas> tarifas;
    Statement &st =
        db.cached(QStringLiteral("SELECT CIF, PtsKm, SueldoBase FROM Camioner ORDER BY rowid"));
    while (st.step()) {
        const QString clave = IdentityNumber::key(st.column(0).toString());
        if (!clave.isEmpty() && !tarifas.contains(clave))
            tarifas.insert(clave, {st.columnDouble(1), st.columnDouble(2)});
    }
    st.reset();
    return tarifas;
}

struct ViajeConLineas {
    Viaje viaje;
    Lineas lineas[3];
};

} // namespace

RecalcularViajes::Resumen RecalcularViajes::ejecutar() {
    Resumen resumen;
    // Run again from the start when another computer's work conflicts with it: nothing of the
    // failed attempt is kept, and a trip that cannot be calculated is told only once.
    QSet<QString> contados;
    Transaction::run(m_db, [&] {
        resumen = Resumen();
        // One read for every trip: on a database server a read per trip would wait for the
        // server as many times as there are trips.
        const QHash<QString, Tarifas> tarifas = leerTarifas(m_db);
        std::vector<ViajeConLineas> viajes;
        Statement &st = m_db.cached(leerTodos());
        while (st.step()) {
            ViajeConLineas t;
            t.viaje = viajeDe(st, 1);
            t.viaje.fila = st.columnInt64(0);
            const QString cif = st.column(1 + kColumnaCondCIF).toString();
            const auto conductor = tarifas.constFind(IdentityNumber::key(cif));
            if (!cif.isEmpty() && conductor != tarifas.cend()) {
                t.viaje.ptsKm = conductor->ptsKm;
                t.viaje.sueldoBase = conductor->sueldoBase;
            }
            if (comprobarFechas(t.viaje).correcto())
                for (int i = 0; i < 3; ++i)
                    t.lineas[i] = Costes::leerAgrupadas(
                        st, 1 + kColumnasViaje + i * Costes::kColumnasAgrupadas,
                        destinoDe(t.viaje));
            viajes.push_back(std::move(t));
        }
        st.reset();
        resumen.total = int(viajes.size());
        GuardadoViajes guardado(m_db);
        for (int i = 0; i < resumen.total; ++i) {
            if (progreso)
                progreso(i + 1, resumen.total);
            const ViajeConLineas &t = viajes[size_t(i)];
            const Viaje &v = t.viaje;
            const CalculoViaje fechas = comprobarFechas(v);
            if (!fechas.correcto()) {
                resumen.fallos.append({v.numViaje, fechas.mensaje});
                if (alFallar && !contados.contains(v.numViaje)) {
                    contados.insert(v.numViaje);
                    alFallar(v.numViaje, fechas.mensaje);
                }
                continue;
            }
            alinearYGuardar(m_db, v, t.lineas, guardado);
            ++resumen.calculados;
        }
        guardado.terminar();
    });
    return resumen;
}
