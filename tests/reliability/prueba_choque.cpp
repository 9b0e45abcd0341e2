// Runs one multi-record command of the program on the program folder given, through the same
// engine classes the windows call, so that a trial can kill it at any moment:
//
//   velmora_prueba_choque <orden> <carpeta de trabajo> [--referencia]
//
// The work folder holds the program folder "programa" (company 1 in "Emp1") and the backup
// folders "Copia" (of company 1) and "Copia3" (of a company the registry lacks). "EMPIEZA" is
// written when the command's work begins; with --referencia the fingerprint of the company database
// after each whole step ("PASO <huella>") and the time the work took without them ("DURACION <ms>")
// follow.

#include "Huella.h"
#include "common/Programa.h"
#include "companies/CopiaSeguridad.h"
#include "companies/Empresas.h"
#include "expenses/CalculoGasto.h"
#include "expenses/CargaGastos.h"
#include "expenses/GastosMensuales.h"
#include "invoicing/CalculoFactura.h"
#include "operations/EliminarViaje.h"
#include "operations/NuevoViaje.h"
#include "operations/ResultadoViaje.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// The moment the backups of the trials are made at, so that every run writes the same log.
const QDateTime kMomentoCopia(QDate(2026, 12, 13), QTime(10, 0));
const QDate kHoy(2026, 12, 13);
// How many records the one-by-one commands take, as a user would one after another.
constexpr int kRegistros = 40;

struct Contexto {
    QString trabajo;
    QString programa;
    QString empresa;
    bool referencia = false;
    QElapsedTimer reloj;
    qint64 ajeno = 0; // time spent on fingerprints, not on the command

    void decir(const QByteArray &linea) {
        std::fputs(linea.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void empezar() {
        decir("EMPIEZA");
        reloj.start();
    }
    // A whole step of the command is stored.
    void paso() {
        if (!referencia)
            return;
        QElapsedTimer t;
        t.start();
        decir("PASO " + Huella::deBase(QDir(empresa).filePath(QStringLiteral("datos.db"))));
        ajeno += t.elapsed();
    }
};

QStringList columna(Connection &db, const QString &sql) {
    Statement st(db.handle(), sql);
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

// Runs `accion` on each record of `tabla` (its first `kRegistros`), from the first one, as the
// window does on its current record.
void unoAUno(Contexto &c, TDatos &datos, Table &tabla, const std::function<void(Table &)> &accion) {
    tabla.open();
    tabla.first();
    c.empezar();
    for (int i = 0; i < kRegistros && !tabla.isEmpty() && !tabla.eof(); ++i) {
        accion(tabla);
        c.paso();
    }
    Q_UNUSED(datos);
}

void facturas(Contexto &c, TDatos &d, const QString &orden) {
    Table &t = *d.TFacturas;
    unoAUno(c, d, t, [&](Table &f) {
        const QString numero = f.value(QStringLiteral("NumFactura")).toString();
        if (orden == QLatin1String("facturas-calcular")) {
            CalculoFactura(*d.db).calcular(numero, QString(), kHoy);
            f.refresh();
            f.next();
        } else if (orden == QLatin1String("facturas-cobrar")) {
            cobrarFactura(*d.db, numero);
            f.refresh();
            f.next();
        } else {
            eliminarFactura(*d.db, f);
        }
    });
}

void nuevoViaje(Contexto &c, TDatos &d) {
    const QStringList matriculas =
        columna(*d.db, QStringLiteral("SELECT Matricula FROM camiones WHERE "
                                      "Matricula <> '' ORDER BY Matricula"));
    const QStringList lugares =
        columna(*d.db, QStringLiteral("SELECT Lugar FROM Lugar ORDER BY Lugar LIMIT 2"));
    Table &portes = *d.TPortes;
    Table &reportes = *d.TReportes;
    portes.open();
    reportes.open();
    NuevoViaje asistente(d);
    c.empezar();
    for (int i = 1; i <= 12; ++i) {
        asistente.empezarCiclo();
        portes.append();
        portes.setValue(QStringLiteral("Numero"),
                        QStringLiteral("9%1/26").arg(i, 5, 10, QLatin1Char('0')));
        portes.setValue(QStringLiteral("Fecha"), QDate(2026, 11, i));
        portes.setValue(QStringLiteral("Matricula"), matriculas.value(i % matriculas.size()));
        portes.setValue(QStringLiteral("Transportista"), QStringLiteral("TRANSPORTES PRUEBA"));
        portes.setValue(QStringLiteral("Carga"), lugares.value(0));
        portes.setValue(QStringLiteral("Descarga"), lugares.value(1));
        portes.setValue(QStringLiteral("Precio"), 100.0 * i);
        asistente.grabarPorte(portes);
        c.paso();
        asistente.prepararReporte(reportes);
        reportes.setValue(QStringLiteral("Precio"), 10.0 * i);
        asistente.grabarReporte(reportes);
        c.paso();
        LlegadaViaje llegada;
        llegada.fechaLlegada = QDate(2026, 11, i + 2);
        llegada.numDias = asistente.dias(llegada.fechaLlegada);
        llegada.kmSalida = 1000.0 * i;
        llegada.kmLlegada = 1000.0 * i + 750;
        llegada.kmTotales = NuevoViaje::kilometros(llegada.kmSalida, llegada.kmLlegada);
        llegada.remolque = matriculas.value((i + 1) % matriculas.size());
        asistente.grabarViaje(llegada);
        c.paso();
        // Every other cycle is cancelled once whole.
        if (i % 2 == 0) {
            asistente.deshacer();
            c.paso();
        }
    }
}

void conEmpresa(Contexto &c, const QString &orden) {
    TDatos d;
    d.db->setPath(c.empresa);
    d.db->open();
    if (orden.startsWith(QLatin1String("facturas-"))) {
        facturas(c, d, orden);
    } else if (orden == QLatin1String("viajes-eliminar")) {
        unoAUno(c, d, *d.TViajes, [&](Table &v) { EliminarViaje::ejecutar(*d.db, v); });
    } else if (orden == QLatin1String("gastos-eliminar")) {
        unoAUno(c, d, *d.TGastos, [&](Table &g) { eliminarGasto(*d.db, g); });
    } else if (orden == QLatin1String("viajes-recalcular")) {
        RecalcularViajes r(d);
        c.empezar();
        r.ejecutar();
        c.paso();
    } else if (orden == QLatin1String("nuevo-viaje")) {
        nuevoViaje(c, d);
    } else if (orden == QLatin1String("gastos-mensuales")) {
        const QStringList matriculas =
            columna(*d.db, QStringLiteral("SELECT Matricula FROM camiones ORDER BY Matricula"));
        CalculoGastosMensuales calculo(*d.db);
        c.empezar();
        calculo.anadirVarios(matriculas, kHoy.month(), kHoy.year());
        c.paso();
    } else if (orden == QLatin1String("carga-gastos")) {
        CargaGastos::Opciones o;
        o.ruta = CargaGastos::rutaPredeterminada(c.programa);
        o.clases = {CargaGastos::Clase::Varios, CargaGastos::Clase::Telefono,
                    CargaGastos::Clase::Taller, CargaGastos::Clase::SeguridadSocial,
                    CargaGastos::Clase::Itv,    CargaGastos::Clase::Sello,
                    CargaGastos::Clase::Seguros};
        o.desde = QDate(2001, 1, 1);
        o.hasta = QDate(2001, 12, 31);
        o.ejercicio = 2001;
        o.hoy = kHoy;
        c.empezar();
        CargaGastos::cargar(*d.db, o);
        c.paso();
    } else {
        throw StoreError(StoreError::NotFound, QStringLiteral("Orden desconocida: ") + orden);
    }
}

void crearEmpresa(Contexto &c) {
    using Empresas::Grupo;
    const QDate desde(1990, 1, 1), hasta(2040, 12, 31);
    QList<Empresas::Importado> grupos;
    for (Grupo g : {Grupo::Clientes, Grupo::Camiones, Grupo::Camioneros, Grupo::Lugares,
                    Grupo::Portes, Grupo::Reportes, Grupo::Viajes, Grupo::Facturas})
        grupos << Empresas::Importado{g, desde, hasta};
    Empresas::Avisos avisos;
    avisos.fallo = [](const QString &, const QString &) { return false; };
    c.empezar();
    const Empresas::Creacion r =
        Empresas::crear(c.programa, Empresas::carpetaNueva(c.programa, 2),
                        {1, QStringLiteral("EMPRESA DE PRUEBA"), c.empresa}, grupos, avisos);
    if (r.resultado != Empresas::Resultado::Creada)
        throw StoreError(StoreError::Database, r.error);
}

void copia(Contexto &c) {
    const QString destino = QDir(c.trabajo).filePath(QStringLiteral("Copia"));
    CopiaSeguridad::recuperar(destino);
    c.empezar();
    if (!CopiaSeguridad::escribirLog(
            {1, QStringLiteral("EMPRESA DE PRUEBA"), c.empresa, QStringLiteral("PRUEBA")},
            c.programa, kMomentoCopia) ||
        !CopiaSeguridad::copiarFicheros(c.empresa, destino, {}))
        throw StoreError(StoreError::Database, QStringLiteral("La copia ha fallado."));
}

// Restores the backup in `copia` of the work folder where its company belongs, registering the
// company when the registry lacks it.
void restaurar(Contexto &c, const QString &copia) {
    const QString origen = QDir(c.trabajo).filePath(copia);
    CopiaSeguridad::recuperar(origen);
    const CopiaSeguridad::Datos d = CopiaSeguridad::leerLog(origen);
    const QString destino = CopiaSeguridad::carpetaRestauracion(c.programa, d.id);
    c.empezar();
    if (!QFileInfo::exists(destino) && !CopiaSeguridad::crearDestino(c.programa, origen, destino))
        throw StoreError(StoreError::Database, QStringLiteral("No se ha creado la carpeta."));
    const auto bloqueo = Connection::holdFolder(destino);
    if (!CopiaSeguridad::restaurar(c.programa, origen, destino, {}, nullptr, kHoy))
        throw StoreError(StoreError::Database, QStringLiteral("La restauración ha fallado."));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("uso: velmora_prueba_choque <orden> <carpeta de trabajo> [--referencia]\n",
                   stderr);
        return 2;
    }
    Contexto c;
    const QString orden = args[1];
    c.trabajo = QDir(args[2]).absolutePath();
    c.programa = QDir(c.trabajo).filePath(QStringLiteral("programa"));
    c.empresa = QDir(c.programa).filePath(QStringLiteral("Emp1"));
    c.referencia = args.contains(QStringLiteral("--referencia"));
    Programa::fijarCarpeta(c.programa);
    Programa::fijarNombreEjecutable(QStringLiteral("Velmora"));
    // What a kill interrupted in a company folder is put right before its database opens, as
    // the program does.
    Connection::setFolderRecovery(&CopiaSeguridad::recuperar);
    try {
        if (orden == QLatin1String("empresa-crear"))
            crearEmpresa(c);
        else if (orden == QLatin1String("copia"))
            copia(c);
        else if (orden == QLatin1String("restaurar"))
            restaurar(c, QStringLiteral("Copia"));
        else if (orden == QLatin1String("restaurar-nueva"))
            restaurar(c, QStringLiteral("Copia3"));
        else
            conEmpresa(c, orden);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    if (c.referencia)
        c.decir("DURACION " + QByteArray::number(c.reloj.elapsed() - c.ajeno));
    c.decir("FIN");
    return 0;
}
